/*
 * Implements the ordered map, the choice of integer width and the type names for channel values.
 * The map is a vector of pairs searched from the front, so iteration and comparison follow the
 * order of insertion.
 */
#include "platform/engine/encodable_value.h"

#include <limits>

namespace corvel::engine {

EncodableMap::EncodableMap(std::initializer_list<Entry> entries) : m_entries(entries) {}

void EncodableMap::set(EncodableValue key, EncodableValue value)
{
    for (auto &entry : m_entries) {
        if (entry.first == key) {
            entry.second = std::move(value);
            return;
        }
    }
    m_entries.emplace_back(std::move(key), std::move(value));
}

// Does not look for an existing key, so it can create duplicates; find and set then reach only the
// first of them.
void EncodableMap::append(EncodableValue key, EncodableValue value)
{
    m_entries.emplace_back(std::move(key), std::move(value));
}

// The result points into the vector, so adding an entry afterwards may leave it dangling.
const EncodableValue *EncodableMap::find(const EncodableValue &key) const
{
    for (const auto &entry : m_entries) {
        if (entry.first == key)
            return &entry.second;
    }
    return nullptr;
}

// Compares the text directly, without building an EncodableValue for the key; keys that are not
// strings are passed over.
const EncodableValue *EncodableMap::find(std::string_view key) const
{
    for (const auto &entry : m_entries) {
        if (const auto *text = std::get_if<std::string>(&entry.first); text && *text == key)
            return &entry.second;
    }
    return nullptr;
}

std::size_t EncodableMap::size() const
{
    return m_entries.size();
}

bool EncodableMap::empty() const
{
    return m_entries.empty();
}

std::vector<EncodableMap::Entry>::const_iterator EncodableMap::begin() const
{
    return m_entries.begin();
}

std::vector<EncodableMap::Entry>::const_iterator EncodableMap::end() const
{
    return m_entries.end();
}

// Order counts: the pairs (a, 1), (b, 2) differ from (b, 2), (a, 1).
bool EncodableMap::operator==(const EncodableMap &other) const
{
    return m_entries == other.m_entries;
}

const char *valueTypeName(ValueType type)
{
    switch (type) {
    case ValueType::null:
        return "null";
    case ValueType::boolean:
        return "bool";
    case ValueType::int32:
        return "int32";
    case ValueType::int64:
        return "int64";
    case ValueType::float64:
        return "float64";
    case ValueType::string:
        return "string";
    case ValueType::bytes:
        return "bytes";
    case ValueType::int32List:
        return "int32List";
    case ValueType::int64List:
        return "int64List";
    case ValueType::float64List:
        return "float64List";
    case ValueType::list:
        return "list";
    case ValueType::map:
        return "map";
    case ValueType::float32List:
        return "float32List";
    }
    return "?";
}

// 2147483647 becomes an int32 and 2147483648 an int64. The width matters in comparisons, since an
// int32 1 and an int64 1 are different alternatives and so unequal.
EncodableValue EncodableValue::integer(std::int64_t value)
{
    if (value >= std::numeric_limits<std::int32_t>::min() &&
        value <= std::numeric_limits<std::int32_t>::max())
        return EncodableValue(static_cast<std::int32_t>(value));
    return EncodableValue(value);
}

// Any other type gives 0, which looks the same as a stored 0; isInteger tells them apart.
std::int64_t EncodableValue::integerValue() const
{
    if (const auto *small = std::get_if<std::int32_t>(this))
        return *small;
    if (const auto *large = std::get_if<std::int64_t>(this))
        return *large;
    return 0;
}

} // namespace corvel::engine
