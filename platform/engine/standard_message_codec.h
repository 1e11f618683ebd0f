#pragma once

// The standard binary message codec: one tag byte, then the payload, little-endian.
//
//   0 null   1 true   2 false   3 int32   4 int64   6 float64   7 UTF-8 string   8 bytes
//   9 int32 list   10 int64 list   11 float64 list   12 list   13 map   14 float32 list
//
// Sizes take one byte for 0-253, else 254 and a uint16, else 255 and a uint32. A float64 and
// the elements of the typed lists are aligned to their element size with zero bytes, counted
// from the start of the whole message (the typed lists write their size before the padding).
// Maps keep their pairs in write order.
//
// The decoder treats its input as hostile: every size is checked against the bytes that are
// left before anything is allocated, containers nest at most 64 deep, strings must be valid
// UTF-8, and a message must be used up exactly. Every failure is a FormatError.

#include "platform/engine/encodable_value.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace corvel::engine {

class StandardMessageCodec
{
public:
    static constexpr int maxNesting = 64;

    static std::vector<std::uint8_t> encode(const EncodableValue &value);
    // Throws FormatError for malformed input, including bytes after the value.
    static EncodableValue decode(std::span<const std::uint8_t> message);

    // Appends one value to a message under construction; alignment counts from out's start.
    static void writeValue(std::vector<std::uint8_t> &out, const EncodableValue &value);

    // Reads values one after the other from a message, for codecs built on this one.
    class Reader
    {
    public:
        explicit Reader(std::span<const std::uint8_t> message) : m_data(message) {}

        EncodableValue readValue();
        std::uint8_t readByte();
        bool atEnd() const { return m_position == m_data.size(); }
        // Throws when bytes are left over.
        void expectEnd() const;

    private:
        EncodableValue readValue(int depth);
        std::size_t readSize();
        void need(std::uint64_t count) const;
        void align(std::size_t alignment);
        std::span<const std::uint8_t> take(std::size_t count);
        template <typename T> T readScalar();
        template <typename T> std::vector<T> readTypedList(std::size_t elementSize);

        std::span<const std::uint8_t> m_data;
        std::size_t m_position = 0;
    };
};

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool isValidUtf8(std::span<const std::uint8_t> bytes);

} // namespace corvel::engine
