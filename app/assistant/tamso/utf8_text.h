#pragma once

// UTF-8 conversions of the model engine. The engine works on UTF-16 text but feeds the model
// bytes, and the model may emit any byte sequence, so both directions must be total: neither
// ever fails.

#include <string>
#include <string_view>

namespace corvel::tamso {

// The UTF-8 bytes of UTF-16 text; an unpaired surrogate becomes U+FFFD.
std::string utf8FromUtf16(std::u16string_view text);

// Decodes UTF-8 leniently: every maximal ill-formed subsequence becomes one U+FFFD, the way
// the WHATWG decoder and the Unicode standard's recommended practice do it.
std::u16string utf16FromUtf8Lossy(std::string_view bytes);

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or values above
// U+10FFFF). Returns the offset of the first bad byte, or npos when all are good.
std::size_t firstInvalidUtf8(std::string_view bytes);

} // namespace corvel::tamso
