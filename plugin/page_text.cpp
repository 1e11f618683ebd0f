/*
 * Converts page content, script results, file paths and channel messages between the forms the
 * page and the application use. The functions keep no state, and malformed input gives a fallback
 * value or an empty optional. parseScriptResult decodes JSON strings through decodeQuoted, and
 * readScrollPosition builds on it. channelScript and parseChannelMessage are the two ends of one
 * message format, so a change to the prefix or the line feed must be made in both.
 */
#include "plugin/page_text.h"

#include <QUrl>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace corvel::plugin {

namespace {

// Changes A to Z and leaves other bytes alone, so the length stays the same. insertBaseTag depends
// on that: it uses offsets found in the lowered copy on the original.
std::string lowerAscii(std::string text)
{
    for (char &c : text) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return text;
}

std::string escapeAttribute(const std::string &text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '"':
            out += "&quot;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// U+20AC takes the third branch and gives E2 82 AC. Surrogates are not checked here; decodeQuoted
// replaces them beforehand.
void appendUtf8(std::string &out, char32_t code)
{
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

std::optional<char32_t> hex4(std::string_view text, std::size_t at)
{
    if (at + 4 > text.size())
        return std::nullopt;
    char32_t value = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
        const char c = text[i];
        value <<= 4;
        if (c >= '0' && c <= '9')
            value |= char32_t(c - '0');
        else if (c >= 'a' && c <= 'f')
            value |= char32_t(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            value |= char32_t(c - 'A' + 10);
        else
            return std::nullopt;
    }
    return value;
}

// The string between the quotes of a JSON string literal, escapes decoded.
std::string decodeQuoted(std::string_view body)
{
    std::string out;
    for (std::size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (c != '\\' || i + 1 >= body.size()) {
            out += c;
            continue;
        }
        const char next = body[++i];
        switch (next) {
        case 'b':
            out += '\b';
            break;
        case 'f':
            out += '\f';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'u': {
            const std::optional<char32_t> unit = hex4(body, i + 1);
            if (!unit) {
                out += 'u';
                break;
            }
            // Moves to the last hex digit, since the loop's own increment steps past it. A
            // following escape then has its backslash at i + 1 and its digits from i + 3.
            i += 4;
            char32_t code = *unit;
            if (code >= 0xD800 && code <= 0xDBFF) {
                const std::optional<char32_t> low =
                    i + 2 < body.size() && body[i + 1] == '\\' && body[i + 2] == 'u'
                        ? hex4(body, i + 3)
                        : std::nullopt;
                // A high surrogate counts only with a low one right after it: D83D DE00 gives
                // 0x10000 + 0xF400 + 0x200 = 0x1F600. With any other follower i stays put, so the
                // next escape is decoded on its own after the replacement character.
                if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
                    code = 0x10000 + ((code - 0xD800) << 10) + (*low - 0xDC00);
                    i += 6;
                } else {
                    code = 0xFFFD;
                }
            } else if (code >= 0xDC00 && code <= 0xDFFF) {
                code = 0xFFFD;
            }
            appendUtf8(out, code);
            break;
        }
        default: // \" \\ \/ and any other character stand for themselves
            out += next;
        }
    }
    return out;
}

// Matches what strtoll reads in base 10: leading white space, one optional sign, then digits to
// the end. A sign alone or empty text is refused.
bool isIntegerText(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        ++i;
    if (i == text.size())
        return false;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
    }
    return true;
}

} // namespace

std::string insertBaseTag(const std::string &html, const std::string &baseUrl)
{
    if (baseUrl.empty())
        return html;
    const std::string lower = lowerAscii(html);
    if (lower.find("<base ") != std::string::npos || lower.find("<base>") != std::string::npos)
        return html;
    const std::string tag = "<base href=\"" + escapeAttribute(baseUrl) + "\">";
    // Tried in order: the first marker with a closing '>' decides the place. The html and doctype
    // markers come without a head, so the tag brings its own. Going after the doctype matters,
    // because browsers fall back to quirks mode when something precedes it.
    const struct
    {
        const char *marker;
        bool wrap;
    } anchors[] = {{"<head", false}, {"<html", true}, {"<!doctype", true}};
    for (const auto &anchor : anchors) {
        const std::size_t at = lower.find(anchor.marker);
        if (at == std::string::npos)
            continue;
        const std::size_t close = lower.find('>', at);
        if (close == std::string::npos)
            continue;
        std::string out = html;
        out.insert(close + 1, anchor.wrap ? "<head>" + tag + "</head>" : tag);
        return out;
    }
    return tag + html;
}

// Tries the fixed words, then a quoted string, an integer and a real. The integer test must come
// before the real one, or 5 would turn into a double. What fits none of them comes back as its own
// text, such as [1,2] or 1e999.
engine::EncodableValue parseScriptResult(std::string_view json)
{
    if (json.empty() || json == "null" || json == "undefined")
        return {};
    if (json == "true")
        return true;
    if (json == "false")
        return false;
    if (json.size() >= 2 && json.front() == '"' && json.back() == '"')
        return decodeQuoted(json.substr(1, json.size() - 2));
    const std::string text(json);
    if (isIntegerText(text)) {
        // strtoll reports overflow through errno but does not reset it on success, so an older
        // ERANGE would be taken for this call's. 9223372036854775808 overflows and becomes a
        // double.
        errno = 0;
        char *end = nullptr;
        const long long value = std::strtoll(text.c_str(), &end, 10);
        if (errno != ERANGE && end == text.c_str() + text.size())
            return engine::EncodableValue(std::int64_t(value));
        // Too large for 64 bits: read as a real below.
    }
    {
        char *end = nullptr;
        const double value = std::strtod(text.c_str(), &end);
        // strtod also takes hexadecimal, inf and nan, which are not JSON numbers; the letters x
        // and n give them away, so 0x10 stays text.
        const bool hexOrWord = text.find_first_of("xXnN") != std::string::npos;
        if (!text.empty() && end == text.c_str() + text.size() && !hexOrWord &&
            std::isfinite(value))
            return value;
    }
    return text;
}

std::string jsonQuote(std::string_view text)
{
    std::string out = "\"";
    // Unsigned, so that UTF-8 bytes from 0x80 up are not negative and taken for control
    // characters.
    for (unsigned char c : text) {
        switch (c) {
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            if (c < 0x20) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", unsigned(c));
                out += buffer;
            } else {
                out += char(c);
            }
        }
    }
    out += '"';
    return out;
}

// C:\docs\a#1.html becomes /C:/docs/a#1.html, and its # ends up as %23. Text that already starts
// with the file scheme gets its slashes turned but no escaping, so existing escapes are not
// encoded twice.
std::string fileUrlForPath(const std::string &path)
{
    std::string slashed = path;
    for (char &c : slashed) {
        if (c == '\\')
            c = '/';
    }
    if (slashed.size() >= 7 && slashed.compare(0, 7, "file://") == 0)
        return slashed;
    // A drive path such as C:/docs gets the leading slash of an absolute path; the local-file
    // conversion then escapes '#', '?' and '%' so they stay part of the file name.
    if (slashed.empty() || slashed.front() != '/')
        slashed.insert(0, "/");
    return QUrl::fromLocalFile(QString::fromUtf8(slashed))
        .toString(QUrl::FullyEncoded)
        .toStdString();
}

ScrollPosition readScrollPosition(bool ok, std::string_view json)
{
    ScrollPosition position;
    if (!ok || json.empty())
        return position;
    const engine::EncodableValue value = parseScriptResult(json);
    // parseScriptResult gives an array back as its own text and unwraps a quoted string that holds
    // one, so both forms are read here.
    const std::string *text = value.getIf<std::string>();
    if (!text || text->size() < 3 || text->front() != '[')
        return position;
    const std::size_t comma = text->find(',');
    if (comma == std::string::npos)
        return position;
    // strtod stops by itself at the comma or the bracket: [12,340.5] gives 12 and 340.5. A part
    // that starts with no number counts as 0.
    position.x = std::strtod(text->c_str() + 1, nullptr);
    position.y = std::strtod(text->c_str() + comma + 1, nullptr);
    return position;
}

std::optional<ChannelMessage> parseChannelMessage(std::string_view text)
{
    constexpr std::string_view prefix = "\x01__veltan__:";
    if (text.substr(0, prefix.size()) != prefix)
        return std::nullopt;
    // The first line feed ends the channel name; later ones belong to the message, which may be
    // empty.
    const std::size_t lineFeed = text.find('\n', prefix.size());
    if (lineFeed == std::string_view::npos)
        return std::nullopt;
    return ChannelMessage{std::string(text.substr(prefix.size(), lineFeed - prefix.size())),
                          std::string(text.substr(lineFeed + 1))};
}

bool isCookieTextSafe(std::string_view text)
{
    for (unsigned char c : text) {
        if (c == ';' || c == ',' || c < 0x20 || c == 0x7F)
            return false;
    }
    return true;
}

// jsonQuote keeps a quote or backslash in a name from ending the string literal in the script.
// String(m) turns whatever the page posts into text before it is joined to the prefix and name.
std::string channelScript(const std::vector<std::string> &names)
{
    std::string script;
    for (const std::string &name : names) {
        const std::string quoted = jsonQuote(name);
        script += "window[" + quoted +
                  "]={postMessage:function(m){window.chrome.webview.postMessage(" +
                  "\"\\x01__veltan__:\"+" + quoted + "+\"\\n\"+String(m));}};";
    }
    return script;
}

} // namespace corvel::plugin
