/*
 * Converts between UTF-16 text and UTF-8 bytes one code point at a time. Encoding joins surrogate
 * pairs and hands each code point to a helper that writes one to four bytes. Decoding takes the
 * length from the lead byte, checks the bytes after it and writes one or two UTF-16 units. No
 * state is kept between calls.
 */
#include "app/core/utf8_text.h"

namespace corvel::utf8 {

namespace {

// Expects a code point that is neither a surrogate nor above U+10FFFF, and does not check;
// encode() sees to that. U+20AC takes the three-byte branch and becomes E2 82 AC.
void append(std::string &out, char32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

constexpr char16_t kReplacement = 0xFFFD;

} // namespace

std::string encode(QStringView text)
{
    std::string out;
    out.reserve(size_t(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // The bounds test comes before the read of the next unit, so a high surrogate at the very
        // end falls through to the replacement branch.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() &&
            QChar::isLowSurrogate(text[i + 1].unicode())) {
            append(out, QChar::surrogateToUcs4(c, text[i + 1].unicode()));
            // Skips the low half, which would otherwise be encoded again as an unpaired surrogate.
            ++i;
        } else if (QChar::isSurrogate(c)) {
            append(out, kReplacement);
        } else {
            append(out, c);
        }
    }
    return out;
}

QString decode(std::string_view bytes)
{
    QString out;
    out.reserve(qsizetype(bytes.size()));
    size_t i = 0;
    while (i < bytes.size()) {
        const unsigned char lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            out += QChar(lead);
            ++i;
            continue;
        }
        int length = 0;
        char32_t cp = 0;
        // Narrowing the second byte for certain leads rejects bad values early, so the finished
        // code point needs no range check.
        unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            cp = lead & 0x0F;
            if (lead == 0xE0)
                low = 0xA0; // no overlong forms
            if (lead == 0xED)
                high = 0x9F; // no surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            cp = lead & 0x07;
            if (lead == 0xF0)
                low = 0x90;
            if (lead == 0xF4)
                high = 0x8F; // nothing past U+10FFFF
        } else {
            // Stray continuation bytes, C0, C1 and F5 to FF can start no sequence, so each one
            // gets its own replacement.
            out += QChar(kReplacement);
            ++i;
            continue;
        }
        size_t j = i + 1;
        bool complete = true;
        for (int k = 1; k < length; ++k, ++j) {
            if (j >= bytes.size()) {
                complete = false;
                break;
            }
            const unsigned char b = static_cast<unsigned char>(bytes[j]);
            const unsigned char min = k == 1 ? low : 0x80, max = k == 1 ? high : 0xBF;
            if (b < min || b > max) {
                complete = false;
                break;
            }
            cp = (cp << 6) | (b & 0x3F);
        }
        if (!complete) {
            // The valid prefix read so far is one malformed sequence.
            out += QChar(kReplacement);
            // Resumes at the byte that broke the sequence, since it may start a new one: E2 82 41
            // gives U+FFFD and then "A". As j is at least i + 1, the loop still moves forward.
            i = j;
            continue;
        }
        if (cp >= 0x10000) {
            out += QChar(QChar::highSurrogate(cp));
            out += QChar(QChar::lowSurrogate(cp));
        } else {
            out += QChar(char16_t(cp));
        }
        i = j;
    }
    return out;
}

} // namespace corvel::utf8
