#pragma once

// The values that travel over method channels. Free of Qt so that the native plug-in and the
// application share one definition; strings are UTF-8 because that is what goes on the wire.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace corvel::engine {

class EncodableValue;

using EncodableList = std::vector<EncodableValue>;

// A map that keeps its pairs in the order they were written, because the wire format and the
// peers that read it are order-sensitive. Lookups are linear: channel maps hold a dozen keys.
class EncodableMap
{
public:
    using Entry = std::pair<EncodableValue, EncodableValue>;

    EncodableMap() = default;
    EncodableMap(std::initializer_list<Entry> entries);

    // Replaces the value of an existing key in place, else appends the pair.
    void set(EncodableValue key, EncodableValue value);
    void append(EncodableValue key, EncodableValue value);

    const EncodableValue *find(const EncodableValue &key) const;
    const EncodableValue *find(std::string_view key) const;
    const EncodableValue *find(const char *key) const { return find(std::string_view(key)); }

    const std::vector<Entry> &entries() const { return m_entries; }
    std::size_t size() const;
    bool empty() const;
    std::vector<Entry>::const_iterator begin() const;
    std::vector<Entry>::const_iterator end() const;

    bool operator==(const EncodableMap &other) const;

private:
    std::vector<Entry> m_entries;
};

// The wire types, in the order of the variant's alternatives.
enum class ValueType
{
    null,
    boolean,
    int32,
    int64,
    float64,
    string,
    bytes,
    int32List,
    int64List,
    float64List,
    list,
    map,
    float32List,
};

const char *valueTypeName(ValueType type);

using EncodableVariant =
    std::variant<std::monostate, bool, std::int32_t, std::int64_t, double, std::string,
                 std::vector<std::uint8_t>, std::vector<std::int32_t>, std::vector<std::int64_t>,
                 std::vector<double>, EncodableList, EncodableMap, std::vector<float>>;

class EncodableValue : public EncodableVariant
{
public:
    using EncodableVariant::EncodableVariant;
    using EncodableVariant::operator=;

    EncodableValue() = default;
    // A string literal would otherwise pick the bool alternative.
    EncodableValue(const char *text) : EncodableVariant(std::string(text)) {}
    EncodableValue(std::string_view text) : EncodableVariant(std::string(text)) {}

    // An integer as the peers expect it: 32 bits when it fits, else 64.
    static EncodableValue integer(std::int64_t value);

    ValueType type() const { return static_cast<ValueType>(index()); }
    bool isNull() const { return std::holds_alternative<std::monostate>(*this); }
    bool isInteger() const
    {
        return std::holds_alternative<std::int32_t>(*this) ||
               std::holds_alternative<std::int64_t>(*this);
    }
    // The value of an int32 or int64, widened.
    std::int64_t integerValue() const;

    template <typename T> const T *getIf() const { return std::get_if<T>(this); }

    bool operator==(const EncodableValue &other) const
    {
        return static_cast<const EncodableVariant &>(*this) ==
               static_cast<const EncodableVariant &>(other);
    }
};

} // namespace corvel::engine
