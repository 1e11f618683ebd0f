/*
 * Turns a tree of EncodableValue into tagged bytes and reads such bytes back. Writing appends to
 * one growing vector and recurses through writeValueAt for lists and maps; reading moves a Reader
 * forward over a borrowed span, and its readValue mirrors the writer case by case. Both sides
 * count padding from the start of the whole buffer, so a value encoded alone cannot simply be
 * copied to another offset. Each read passes through need before it touches a byte.
 */
#include "platform/engine/standard_message_codec.h"

#include "base/errors.h"

#include <bit>
#include <cstring>
#include <type_traits>

namespace corvel::engine {

namespace {

// The numbers are the wire format, so they must match the other end. There is no 5, and readValue
// refuses it like other unknown tags.
enum Tag : std::uint8_t
{
    tagNull = 0,
    tagTrue = 1,
    tagFalse = 2,
    tagInt32 = 3,
    tagInt64 = 4,
    tagFloat64 = 6,
    tagString = 7,
    tagBytes = 8,
    tagInt32List = 9,
    tagInt64List = 10,
    tagFloat64List = 11,
    tagList = 12,
    tagMap = 13,
    tagFloat32List = 14,
};

[[noreturn]] void fail(const char *message)
{
    throw FormatError(message);
}

// Takes the value's bits as an unsigned integer of the same width and emits the lowest byte first,
// which gives little-endian output on a host of either byte order. The int32 258 becomes 02 01 00
// 00.
template <typename T> void writeScalar(std::vector<std::uint8_t> &out, T value)
{
    using Bits =
        std::conditional_t<sizeof(T) == 8, std::uint64_t,
                           std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint16_t>>;
    const auto bits = std::bit_cast<Bits>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i)
        out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

// The first byte is either the size or a marker, so 254 and 255 cannot stand for themselves: 253
// is FD, 254 is FE FE 00, 300 is FE 2C 01 and 65536 is FF 00 00 01 00.
void writeSize(std::vector<std::uint8_t> &out, std::size_t size)
{
    if (size < 254) {
        out.push_back(static_cast<std::uint8_t>(size));
    } else if (size <= 0xFFFF) {
        out.push_back(254);
        writeScalar(out, static_cast<std::uint16_t>(size));
    } else if (size <= 0xFFFFFFFFu) {
        out.push_back(255);
        writeScalar(out, static_cast<std::uint32_t>(size));
    } else {
        fail("Value too large");
    }
}

// Works from out.size(), so out must hold the message from its first byte. At size 2 with
// alignment 8 it adds six zeros; at size 8 it adds none.
void writeAlignment(std::vector<std::uint8_t> &out, std::size_t alignment)
{
    while (out.size() % alignment != 0)
        out.push_back(0);
}

template <typename T>
void writeTypedList(std::vector<std::uint8_t> &out, const std::vector<T> &values)
{
    // Size first, then padding, as readTypedList expects. Two int64 values at the start of a
    // message take 24 bytes: tag, size, six zeros and 16 bytes of elements. An empty list gets the
    // padding too.
    writeSize(out, values.size());
    writeAlignment(out, sizeof(T));
    for (const T value : values)
        writeScalar(out, value);
}

// Depth is the number of containers around the value. A container at depth 64 is refused, so 64
// can nest and the innermost may still hold scalars. When a nested value fails, out keeps the
// bytes already appended.
void writeValueAt(std::vector<std::uint8_t> &out, const EncodableValue &value, int depth)
{
    switch (value.type()) {
    case ValueType::null:
        out.push_back(tagNull);
        return;
    case ValueType::boolean:
        out.push_back(*value.getIf<bool>() ? tagTrue : tagFalse);
        return;
    case ValueType::int32:
        out.push_back(tagInt32);
        writeScalar(out, *value.getIf<std::int32_t>());
        return;
    case ValueType::int64:
        out.push_back(tagInt64);
        writeScalar(out, *value.getIf<std::int64_t>());
        return;
    case ValueType::float64:
        out.push_back(tagFloat64);
        writeAlignment(out, 8);
        writeScalar(out, *value.getIf<double>());
        return;
    case ValueType::string: {
        const auto &text = *value.getIf<std::string>();
        const std::span bytes(reinterpret_cast<const std::uint8_t *>(text.data()), text.size());
        // Checked before the tag is written, so the encoder does not produce a string its own
        // decoder would refuse.
        if (!isValidUtf8(bytes))
            fail("Invalid UTF-8");
        out.push_back(tagString);
        writeSize(out, bytes.size());
        out.insert(out.end(), bytes.begin(), bytes.end());
        return;
    }
    case ValueType::bytes: {
        const auto &bytes = *value.getIf<std::vector<std::uint8_t>>();
        out.push_back(tagBytes);
        writeSize(out, bytes.size());
        out.insert(out.end(), bytes.begin(), bytes.end());
        return;
    }
    case ValueType::int32List:
        out.push_back(tagInt32List);
        writeTypedList(out, *value.getIf<std::vector<std::int32_t>>());
        return;
    case ValueType::int64List:
        out.push_back(tagInt64List);
        writeTypedList(out, *value.getIf<std::vector<std::int64_t>>());
        return;
    case ValueType::float64List:
        out.push_back(tagFloat64List);
        writeTypedList(out, *value.getIf<std::vector<double>>());
        return;
    case ValueType::float32List:
        out.push_back(tagFloat32List);
        writeTypedList(out, *value.getIf<std::vector<float>>());
        return;
    case ValueType::list: {
        if (depth >= StandardMessageCodec::maxNesting)
            fail("Nesting too deep");
        const auto &list = *value.getIf<EncodableList>();
        out.push_back(tagList);
        writeSize(out, list.size());
        for (const auto &element : list)
            writeValueAt(out, element, depth + 1);
        return;
    }
    case ValueType::map: {
        if (depth >= StandardMessageCodec::maxNesting)
            fail("Nesting too deep");
        const auto &map = *value.getIf<EncodableMap>();
        out.push_back(tagMap);
        writeSize(out, map.size());
        for (const auto &[key, element] : map) {
            writeValueAt(out, key, depth + 1);
            writeValueAt(out, element, depth + 1);
        }
        return;
    }
    }
}

} // namespace

// Walks the bytes one sequence at a time: the lead byte gives the length and the top bits, and
// each continuation byte adds six more. E2 82 AC goes 2, 0x82, 0x20AC. Empty input is valid.
bool isValidUtf8(std::span<const std::uint8_t> bytes)
{
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::uint8_t lead = bytes[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length;
        std::uint32_t codePoint;
        // C0 and C1 are left out because they could encode only values below 0x80, so two-byte
        // sequences need no overlong test further down.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            codePoint = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            codePoint = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            codePoint = lead & 0x07;
        } else {
            return false; // continuation byte, overlong two-byte lead, or beyond U+10FFFF
        }
        if (bytes.size() - i < length)
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const std::uint8_t next = bytes[i + k];
            if ((next & 0xC0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        // These pass the lead byte test and show only in the full value: E0 80 80 gives 0, ED A0
        // 80 gives the surrogate 0xD800, F4 90 80 80 gives 0x110000.
        if ((length == 3 && codePoint < 0x800) || (length == 4 && codePoint < 0x10000) ||
            codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

std::vector<std::uint8_t> StandardMessageCodec::encode(const EncodableValue &value)
{
    std::vector<std::uint8_t> out;
    writeValue(out, value);
    return out;
}

EncodableValue StandardMessageCodec::decode(std::span<const std::uint8_t> message)
{
    Reader reader(message);
    EncodableValue value = reader.readValue();
    reader.expectEnd();
    return value;
}

void StandardMessageCodec::writeValue(std::vector<std::uint8_t> &out, const EncodableValue &value)
{
    writeValueAt(out, value, 0);
}

EncodableValue StandardMessageCodec::Reader::readValue()
{
    return readValue(0);
}

std::uint8_t StandardMessageCodec::Reader::readByte()
{
    need(1);
    return m_data[m_position++];
}

void StandardMessageCodec::Reader::expectEnd() const
{
    if (!atEnd())
        fail("Trailing bytes");
}

void StandardMessageCodec::Reader::need(std::uint64_t count) const
{
    // m_position never passes the end, so the difference cannot wrap; comparing it with count
    // avoids a sum that could overflow.
    if (count > m_data.size() - m_position)
        fail("Truncated message");
}

void StandardMessageCodec::Reader::align(std::size_t alignment)
{
    const std::size_t remainder = m_position % alignment;
    if (remainder != 0)
        take(alignment - remainder);
}

// Returns a view into the message, not a copy, so callers copy what they keep. A failed check
// leaves the position where it was.
std::span<const std::uint8_t> StandardMessageCodec::Reader::take(std::size_t count)
{
    need(count);
    const auto part = m_data.subspan(m_position, count);
    m_position += count;
    return part;
}

template <typename T> T StandardMessageCodec::Reader::readScalar()
{
    using Bits =
        std::conditional_t<sizeof(T) == 8, std::uint64_t,
                           std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint16_t>>;
    const auto bytes = take(sizeof(T));
    Bits bits = 0;
    // Each byte is widened before the shift, because a byte promoted to int could not be shifted
    // by 32 or more for the 8-byte types.
    for (std::size_t i = 0; i < sizeof(T); ++i)
        bits |= static_cast<Bits>(static_cast<Bits>(bytes[i]) << (8 * i));
    return std::bit_cast<T>(bits);
}

std::size_t StandardMessageCodec::Reader::readSize()
{
    const std::uint8_t first = readByte();
    if (first < 254)
        return first;
    if (first == 254)
        return readScalar<std::uint16_t>();
    return readScalar<std::uint32_t>();
}

template <typename T>
std::vector<T> StandardMessageCodec::Reader::readTypedList(std::size_t elementSize)
{
    const std::size_t count = readSize();
    align(elementSize);
    // Runs before reserve, so a made-up count cannot cause a huge allocation: 4,000,000,000 int64
    // elements would need 32,000,000,000 bytes in the message. The product is formed in 64 bits so
    // that it does not wrap where size_t has 32.
    need(static_cast<std::uint64_t>(count) * elementSize);
    std::vector<T> values;
    values.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        values.push_back(readScalar<T>());
    return values;
}

// Reads one tag and then the payload that writeValueAt puts after it. Depth has the same meaning
// as there, so a message cannot drive the recursion past the limit.
EncodableValue StandardMessageCodec::Reader::readValue(int depth)
{
    switch (readByte()) {
    case tagNull:
        return EncodableValue();
    case tagTrue:
        return EncodableValue(true);
    case tagFalse:
        return EncodableValue(false);
    case tagInt32:
        return EncodableValue(readScalar<std::int32_t>());
    case tagInt64:
        return EncodableValue(readScalar<std::int64_t>());
    case tagFloat64:
        align(8);
        return EncodableValue(readScalar<double>());
    case tagString: {
        const auto bytes = take(readSize());
        if (!isValidUtf8(bytes))
            fail("Invalid UTF-8");
        return EncodableValue(std::string(bytes.begin(), bytes.end()));
    }
    case tagBytes: {
        const auto bytes = take(readSize());
        return EncodableValue(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    }
    case tagInt32List:
        return EncodableValue(readTypedList<std::int32_t>(4));
    case tagInt64List:
        return EncodableValue(readTypedList<std::int64_t>(8));
    case tagFloat64List:
        return EncodableValue(readTypedList<double>(8));
    case tagFloat32List:
        return EncodableValue(readTypedList<float>(4));
    case tagList: {
        if (depth >= maxNesting)
            fail("Nesting too deep");
        const std::size_t count = readSize();
        need(count); // every element takes at least its tag byte
        EncodableList list;
        list.reserve(count);
        for (std::size_t i = 0; i < count; ++i)
            list.push_back(readValue(depth + 1));
        return EncodableValue(std::move(list));
    }
    case tagMap: {
        if (depth >= maxNesting)
            fail("Nesting too deep");
        const std::size_t count = readSize();
        // A pair takes at least two tag bytes, one for the key and one for the element.
        need(static_cast<std::uint64_t>(count) * 2);
        EncodableMap map;
        for (std::size_t i = 0; i < count; ++i) {
            // Key and element are read in separate statements because C++ does not fix the order
            // in which function arguments are evaluated, and the key comes first in the message.
            EncodableValue key = readValue(depth + 1);
            EncodableValue element = readValue(depth + 1);
            map.append(std::move(key), std::move(element));
        }
        return EncodableValue(std::move(map));
    }
    default:
        fail("Unknown type tag");
    }
}

} // namespace corvel::engine
