/*
 * Both directions go through UTF-8 bytes. The query lookup splits the raw query first and decodes
 * each name and value afterwards, so an escaped "&" or "=" is taken as data and not as a
 * separator.
 */
#include "app/core/form_encoding.h"

#include "app/core/ascii.h"

#include "app/core/utf8_text.h"

#include <string>

namespace corvel {

namespace {

bool isUnreserved(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

} // namespace

QString formEncode(QStringView value)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    const std::string bytes = utf8::encode(value);
    QString out;
    out.reserve(qsizetype(bytes.size()));
    for (char ch : bytes) {
        // A plain char may be signed, so a byte of 0x80 or more must become unsigned before it is
        // shifted to index kHex.
        const auto c = static_cast<unsigned char>(ch);
        if (isUnreserved(c)) {
            out += QChar(char16_t(c));
        } else if (c == ' ') {
            out += u'+';
        } else {
            // "é" is the bytes C3 A9 and comes out as "%C3%A9".
            out += u'%';
            out += QChar(char16_t(kHex[c >> 4]));
            out += QChar(char16_t(kHex[c & 0xF]));
        }
    }
    return out;
}

QString formDecode(QStringView encoded)
{
    // Collect bytes first so that escapes of one multi-byte character join up; text that is
    // not escaped contributes its own UTF-8 bytes.
    std::string bytes;
    bytes.reserve(size_t(encoded.size()));
    // Start of the current run of unescaped text, or -1 when none is open. Whole runs are encoded,
    // so both halves of a surrogate pair reach the encoder together.
    qsizetype plainStart = -1;
    const auto flushPlain = [&](qsizetype end) {
        if (plainStart >= 0) {
            bytes += utf8::encode(encoded.sliced(plainStart, end - plainStart));
            plainStart = -1;
        }
    };
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        const char16_t c = encoded[i].unicode();
        if (c == u'+') {
            flushPlain(i);
            bytes += ' ';
        } else if (c == u'%' && i + 2 < encoded.size() &&
                   ascii::hexValue(encoded[i + 1].unicode()) >= 0 &&
                   ascii::hexValue(encoded[i + 2].unicode()) >= 0) {
            flushPlain(i);
            bytes += char(ascii::hexValue(encoded[i + 1].unicode()) * 16 +
                          ascii::hexValue(encoded[i + 2].unicode()));
            // With the loop's ++i this passes the whole escape: for "%41" at 0, i goes on to 3.
            i += 2;
        } else if (plainStart < 0) {
            plainStart = i;
        }
    }
    flushPlain(encoded.size());
    return utf8::decode(bytes);
}

std::optional<QString> formQueryValue(QStringView query, QStringView name)
{
    for (QStringView pair : query.tokenize(u'&')) {
        if (pair.isEmpty())
            continue;
        // The first "=" separates, so "a=b=c" has the name "a" and the value "b=c".
        const qsizetype equals = pair.indexOf(u'=');
        const QStringView key = equals < 0 ? pair : pair.first(equals);
        if (formDecode(key) != name)
            continue;
        return equals < 0 ? QString() : formDecode(pair.sliced(equals + 1));
    }
    return std::nullopt;
}

} // namespace corvel
