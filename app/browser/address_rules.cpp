/*
 * Turns typed text into an address to open, a search results page or a refusal. Small scanners
 * sort the text by how it begins, then WebAddress parses it and its scheme, host and user
 * information are checked. browserDestination sits on top: it guesses whether the text is an
 * address, asks browserAddress if so, and otherwise searches unless the text names a scheme it
 * must refuse. Nothing here keeps state.
 */
#include "app/browser/address_rules.h"

#include "app/core/ascii.h"

#include "app/core/white_space.h"

namespace corvel {

namespace {

// ^[a-zA-Z0-9.-]+:\d+(?:[/?#]|$) — a host and a port, which a URI parser would otherwise read
// as a scheme ("localhost:3000").
bool hasPortForm(QStringView text)
{
    // In "localhost:3000" the name ends at 9 and the port runs from 10 to 14, which is the size,
    // so it matches; "localhost:" and "localhost:30x" do not.
    qsizetype i = 0;
    while (i < text.size() && (ascii::isAlpha(text[i]) || ascii::isDigit(text[i]) ||
                               text[i] == u'.' || text[i] == u'-'))
        ++i;
    if (i == 0 || i >= text.size() || text[i] != u':')
        return false;
    const qsizetype digits = ++i;
    while (i < text.size() && ascii::isDigit(text[i]))
        ++i;
    if (i == digits)
        return false;
    return i == text.size() || text[i] == u'/' || text[i] == u'?' || text[i] == u'#';
}

// ^[a-zA-Z][a-zA-Z0-9+.-]*:
bool startsWithScheme(QStringView text)
{
    if (text.isEmpty() || !ascii::isAlpha(text[0]))
        return false;
    qsizetype i = 1;
    while (i < text.size() && (ascii::isAlpha(text[i]) || ascii::isDigit(text[i]) ||
                               text[i] == u'+' || text[i] == u'.' || text[i] == u'-'))
        ++i;
    return i < text.size() && text[i] == u':';
}

bool asciiEqualsIgnoringCase(QStringView text, QStringView ascii)
{
    if (text.size() != ascii.size())
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char16_t a = text[i].unicode(), b = ascii[i].unicode();
        if (a >= u'A' && a <= u'Z')
            a = char16_t(a + 32);
        if (b >= u'A' && b <= u'Z')
            b = char16_t(b + 32);
        if (a != b)
            return false;
    }
    return true;
}

// ^(file|javascript|data|content|intent): ignoring case the way a non-Unicode pattern does:
// ASCII letters only, so look-alikes such as U+017F are not folded onto them.
bool startsWithLocalOrScriptScheme(QStringView text)
{
    // The size is checked first because first(n) needs at least n characters. "JavaScript:x"
    // matches through its first 11.
    for (QStringView scheme : {u"file:", u"javascript:", u"data:", u"content:", u"intent:"})
        if (text.size() >= scheme.size() &&
            asciiEqualsIgnoringCase(text.first(scheme.size()), scheme))
            return true;
    return false;
}

} // namespace

std::optional<WebAddress> browserAddress(QStringView text, bool inferScheme)
{
    const QStringView trimmed = trimWhiteSpace(text);
    if (trimmed.isEmpty())
        return std::nullopt;
    if (containsWhiteSpace(trimmed) || trimmed.contains(u'\\'))
        return std::nullopt;
    const bool hasScheme = !hasPortForm(trimmed) && startsWithScheme(trimmed);
    const QString candidate = inferScheme && !hasScheme
                                  ? QStringLiteral("https://") + trimmed.toString()
                                  : trimmed.toString();
    std::optional<WebAddress> uri = WebAddress::parse(candidate);
    if (!uri)
        return std::nullopt;
    if (uri->scheme() != u"https" && uri->scheme() != u"http")
        return std::nullopt;
    if (uri->host().isEmpty() || !uri->userInfo().isEmpty())
        return std::nullopt;
    return uri;
}

std::optional<WebAddress> browserDestination(QStringView text, SearchProvider provider)
{
    const QStringView trimmed = trimWhiteSpace(text);
    if (trimmed.isEmpty())
        return std::nullopt;

    // Cuts the text down to what would be its host: "example.com:8080/a" becomes
    // "example.com:8080", then "example.com". In "docs/a.txt" the dot lies behind the slash, so
    // head is "docs" and the text is searched for.
    QStringView head = trimmed;
    if (const qsizetype slash = head.indexOf(u'/'); slash >= 0)
        head = head.first(slash);
    if (const qsizetype colon = head.indexOf(u':'); colon >= 0)
        head = head.first(colon);

    const bool explicitScheme = trimmed.contains(u"://");
    // The bracket is looked for in the whole text, since the colon cut leaves only "[" of "[::1]".
    // A dot is just a hint: "node.js guide" passes here, is refused for its space and ends as a
    // search.
    const bool looksLikeAddress =
        explicitScheme || head.contains(u'.') || head == u"localhost" || trimmed.startsWith(u'[');
    if (looksLikeAddress) {
        if (std::optional<WebAddress> address = browserAddress(trimmed, true))
            return address;
        // An explicit scheme other than http(s) is refused, never searched for.
        if (explicitScheme)
            return std::nullopt;
    }
    if (startsWithLocalOrScriptScheme(trimmed))
        return std::nullopt;
    return searchResults(provider, trimmed);
}

} // namespace corvel
