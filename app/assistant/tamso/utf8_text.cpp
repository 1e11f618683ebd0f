/*
 * Converts text between UTF-16 and UTF-8 and finds the first ill-formed byte of a UTF-8 string.
 * Encoding pairs up surrogates and writes each code point as one to four bytes. Lossy decoding and
 * validation both step through the bytes with decodeOne, so they agree on what is ill-formed; one
 * substitutes U+FFFD and goes on, the other stops. No state is kept between calls.
 */
#include "app/assistant/tamso/utf8_text.h"

namespace corvel::tamso {

namespace {

void appendUtf8(std::string &out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Expects a code point up to U+10FFFF that is not a surrogate, which decodeOne guarantees on
// success.
void appendUtf16(std::u16string &out, char32_t c)
{
    if (c < 0x10000) {
        out.push_back(static_cast<char16_t>(c));
    } else {
        c -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    }
}

constexpr char32_t replacement = 0xFFFD;

// One step of a strict UTF-8 decoder. Reads the sequence at bytes[i]; on success stores the
// code point and the sequence length, otherwise the length of the maximal ill-formed
// subsequence (at least 1) and returns false.
bool decodeOne(std::string_view bytes, std::size_t i, char32_t &cp, std::size_t &length)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char b0 = byte(i);
    if (b0 < 0x80) {
        cp = b0;
        length = 1;
        return true;
    }
    int needed = 0;
    // These bounds apply to the second byte only. The narrowed cases below reject overlong forms
    // (E0, F0), surrogates (ED) and values above U+10FFFF (F4) before any code point is built.
    unsigned char lower = 0x80, upper = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        needed = 1;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        needed = 2;
        cp = b0 & 0x0F;
        if (b0 == 0xE0)
            lower = 0xA0;
        if (b0 == 0xED)
            upper = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        needed = 3;
        cp = b0 & 0x07;
        if (b0 == 0xF0)
            lower = 0x90;
        if (b0 == 0xF4)
            upper = 0x8F;
    } else {
        // Covers stray continuation bytes, C0 and C1, which could only start overlong forms, and
        // F5 to FF.
        length = 1;
        return false;
    }
    std::size_t k = i + 1;
    for (int n = 0; n < needed; ++n, ++k) {
        if (k >= bytes.size() || byte(k) < lower || byte(k) > upper) {
            // The offending byte is not counted, so decoding resumes at it: E2 82 41 gives length
            // 2, then 41 is read as "A". cp may hold a partial value here.
            length = k - i;
            return false;
        }
        cp = (cp << 6) | (byte(k) & 0x3F);
        lower = 0x80;
        upper = 0xBF;
    }
    length = k - i;
    return true;
}

} // namespace

std::string utf8FromUtf16(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size() * 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        // The bounds test comes before text[i + 1] is read, so a high surrogate at the very end
        // falls through to the replacement branch.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
            appendUtf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            appendUtf8(out, replacement);
        } else {
            appendUtf8(out, u);
        }
    }
    return out;
}

std::u16string utf16FromUtf8Lossy(std::string_view bytes)
{
    std::u16string out;
    // Enough for any input: each step consumes at least one byte per UTF-16 unit it appends, and a
    // surrogate pair comes from four bytes.
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        char32_t cp = 0;
        std::size_t length = 0;
        if (decodeOne(bytes, i, cp, length))
            appendUtf16(out, cp);
        else
            appendUtf16(out, replacement);
        // length is at least 1 even on failure, so the loop always ends.
        i += length;
    }
    return out;
}

std::size_t firstInvalidUtf8(std::string_view bytes)
{
    std::size_t i = 0;
    while (i < bytes.size()) {
        char32_t cp = 0;
        std::size_t length = 0;
        if (!decodeOne(bytes, i, cp, length))
            return i;
        i += length;
    }
    return std::string_view::npos;
}

} // namespace corvel::tamso
