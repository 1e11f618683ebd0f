/*
 * Splits a URI reference into its parts from left to right and can join them again. Parsing takes
 * off the scheme, then the authority after "//", then the fragment and the query, and what is left
 * is the path. Each step shortens the same view, so the order of the steps decides the result.
 * Bracketed hosts go through the IP literal checks, other hosts through a character test, and only
 * a bad authority makes parsing fail.
 */
#include "app/core/web_address.h"

#include "app/core/ascii.h"

namespace corvel {

namespace {

// Changes A to Z alone; other letters stay as they are, so no Unicode case mapping can turn one
// host into another.
QString asciiLower(QStringView text)
{
    QString out = text.toString();
    for (QChar &c : out)
        if (c.unicode() >= u'A' && c.unicode() <= u'Z')
            c = QChar(char16_t(c.unicode() + 32));
    return out;
}

// A registered name may hold unreserved characters, sub-delimiters and escapes; we also let
// through non-ASCII text (internationalised names) and a stray "%", as browsers do. Anything
// else would change where the request goes or cannot be sent at all.
bool isRegNameChar(char16_t c)
{
    if (c >= 0x80)
        return true;
    if (ascii::isAlpha(c) || ascii::isDigit(c))
        return true;
    switch (c) {
    case u'-':
    case u'.':
    case u'_':
    case u'~':
    case u'%':
    case u'!':
    case u'$':
    case u'&':
    case u'\'':
    case u'(':
    case u')':
    case u'*':
    case u'+':
    case u',':
    case u';':
    case u'=':
        return true;
    default:
        return false;
    }
}

bool isDecOctet(QStringView part)
{
    // The three-digit limit also keeps toInt() far from overflow.
    if (part.isEmpty() || part.size() > 3)
        return false;
    for (QChar c : part)
        if (!ascii::isDigit(c.unicode()))
            return false;
    // "0" passes but "01" does not, since some readers take a leading zero as octal.
    if (part.size() > 1 && part[0] == u'0')
        return false;
    return part.toInt() <= 255;
}

bool isIpv4Address(QStringView text)
{
    int parts = 0;
    // Empty parts are kept by the split, so "1..2.3" fails on its empty second part.
    for (QStringView part : text.tokenize(u'.')) {
        if (!isDecOctet(part))
            return false;
        ++parts;
    }
    return parts == 4;
}

bool isH16(QStringView part)
{
    if (part.isEmpty() || part.size() > 4)
        return false;
    for (QChar c : part)
        if (!ascii::isHexDigit(c.unicode()))
            return false;
    return true;
}

// Counts the 16-bit groups of one side of "::" (or the whole address); -1 when malformed.
// Only the last group of the right-hand side may be a dotted IPv4 address (two groups).
int ipv6Groups(QStringView side, bool mayEndInIpv4)
{
    // Nothing on one side of "::" is valid and counts as zero groups. An empty whole address also
    // gives 0, which the caller refuses because it wants 8.
    if (side.isEmpty())
        return 0;
    // The split keeps empty parts, so this equals the number of parts and tells which one is last.
    // A stray colon, as in "1:", leaves an empty part that isH16() rejects.
    const qsizetype count = side.count(u':') + 1;
    int groups = 0;
    qsizetype index = 0;
    for (QStringView part : side.tokenize(u':')) {
        const bool last = ++index == count;
        if (last && mayEndInIpv4 && part.contains(u'.')) {
            if (!isIpv4Address(part))
                return -1;
            groups += 2;
        } else if (isH16(part)) {
            groups += 1;
        } else {
            return -1;
        }
    }
    return groups;
}

// "v" 1*HEXDIG "." 1*( unreserved / sub-delims / ":" )
bool isIpFuture(QStringView text)
{
    // The shortest valid form has four characters, such as "v1.a".
    if (text.size() < 4 || (text[0] != u'v' && text[0] != u'V'))
        return false;
    qsizetype i = 1;
    while (i < text.size() && ascii::isHexDigit(text[i].unicode()))
        ++i;
    // Fails when no hex digit follows the "v", when the dot is missing, or when nothing comes
    // after the dot.
    if (i == 1 || i >= text.size() || text[i] != u'.' || i + 1 == text.size())
        return false;
    for (++i; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // Non-ASCII and "%" must be ruled out here because isRegNameChar() accepts both.
        if (c >= 0x80 || c == u'%' || (!isRegNameChar(c) && c != u':'))
            return false;
    }
    return true;
}

} // namespace

bool isIpv6Address(QStringView text)
{
    const qsizetype gap = text.indexOf(u"::");
    if (gap < 0) {
        return ipv6Groups(text, true) == 8;
    }
    // Searching from gap + 1 rather than gap + 2 also catches ":::", where the two matches
    // overlap.
    if (text.indexOf(u"::", gap + 1) >= 0)
        return false;
    const QStringView left = text.first(gap);
    const QStringView right = text.sliced(gap + 2);
    const int leftGroups = ipv6Groups(left, false);
    const int rightGroups = ipv6Groups(right, true);
    // "::" stands for at least one group of zeros.
    return leftGroups >= 0 && rightGroups >= 0 && leftGroups + rightGroups <= 7;
}

std::optional<WebAddress> WebAddress::parse(QStringView text)
{
    WebAddress address;
    // Equality compares this member too, so two addresses that differ only in the case of the host
    // are not equal.
    address.m_text = text.toString();

    QStringView rest = text;
    // scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":"
    if (!rest.isEmpty() && ascii::isAlpha(rest[0].unicode())) {
        qsizetype i = 1;
        while (i < rest.size() &&
               (ascii::isAlpha(rest[i].unicode()) || ascii::isDigit(rest[i].unicode()) ||
                rest[i] == u'+' || rest[i] == u'-' || rest[i] == u'.'))
            ++i;
        // The scheme is taken only if the run of characters ends at a colon. "example.com/a"
        // therefore stays whole and becomes the path, while "localhost:80" reads as scheme
        // "localhost" with path "80".
        if (i < rest.size() && rest[i] == u':') {
            address.m_scheme = asciiLower(rest.first(i));
            rest = rest.sliced(i + 1);
        }
    }

    if (rest.startsWith(u"//")) {
        address.m_hasAuthority = true;
        rest = rest.sliced(2);
        qsizetype end = 0;
        // The authority is cut off before the search for "@", so "//a.com/x@b" keeps the host
        // "a.com".
        while (end < rest.size() && rest[end] != u'/' && rest[end] != u'?' && rest[end] != u'#')
            ++end;
        QStringView authority = rest.first(end);
        rest = rest.sliced(end);

        // The last "@" divides, so "//a@b@c" has user information "a@b" and host "c".
        const qsizetype at = authority.lastIndexOf(u'@');
        if (at >= 0) {
            address.m_hasUserInfo = true;
            address.m_userInfo = authority.first(at).toString();
            authority = authority.sliced(at + 1);
        }

        QStringView portText;
        bool hasPort = false;
        if (authority.startsWith(u'[')) {
            const qsizetype close = authority.indexOf(u']');
            if (close < 0)
                return std::nullopt;
            // "[]" gives an empty literal, which both checks refuse.
            const QStringView literal = authority.sliced(1, close - 1);
            if (!isIpv6Address(literal) && !isIpFuture(literal))
                return std::nullopt;
            address.m_host = asciiLower(literal);
            address.m_ipLiteral = true;
            const QStringView after = authority.sliced(close + 1);
            if (!after.isEmpty()) {
                // Only a port may follow the closing bracket; "[::1]x" is refused.
                if (after[0] != u':')
                    return std::nullopt;
                hasPort = true;
                portText = after.sliced(1);
            }
        } else {
            const qsizetype colon = authority.indexOf(u':');
            const QStringView host = colon < 0 ? authority : authority.first(colon);
            for (QChar c : host)
                if (!isRegNameChar(c.unicode()))
                    return std::nullopt;
            address.m_host = asciiLower(host);
            if (colon >= 0) {
                hasPort = true;
                portText = authority.sliced(colon + 1);
            }
        }
        // An empty port is allowed and means the scheme's default.
        if (hasPort && !portText.isEmpty()) {
            // Five digits at most keep the sum within an int before the range test below. Leading
            // zeros count, so "00080" is port 80 but "000080" is refused.
            if (portText.size() > 5)
                return std::nullopt;
            int port = 0;
            for (QChar c : portText) {
                if (!ascii::isDigit(c.unicode()))
                    return std::nullopt;
                port = port * 10 + (c.unicode() - u'0');
            }
            if (port > 65535)
                return std::nullopt;
            address.m_port = port;
        }
    }

    // The fragment goes first because it may itself hold a "?": "/a#b?c" has the fragment "b?c"
    // and no query.
    const qsizetype hash = rest.indexOf(u'#');
    if (hash >= 0) {
        address.m_fragment = rest.sliced(hash + 1).toString();
        rest = rest.first(hash);
    }
    const qsizetype question = rest.indexOf(u'?');
    if (question >= 0) {
        // "/a?" stores an empty query rather than none, which lets toString() write the "?" back.
        address.m_query = rest.sliced(question + 1).toString();
        rest = rest.first(question);
    }
    address.m_path = rest.toString();
    return address;
}

QString WebAddress::toString() const
{
    QString out;
    if (!m_scheme.isEmpty())
        out += m_scheme + u':';
    if (m_hasAuthority) {
        out += QStringLiteral("//");
        if (m_hasUserInfo)
            out += m_userInfo + u'@';
        out += m_ipLiteral ? u'[' + m_host + u']' : m_host;
        if (m_port)
            out += u':' + QString::number(*m_port);
    }
    out += m_path;
    if (m_query)
        out += u'?' + *m_query;
    if (m_fragment)
        out += u'#' + *m_fragment;
    return out;
}

} // namespace corvel
