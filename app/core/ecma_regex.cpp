#include "app/core/ecma_regex.h"

#include "app/core/ascii.h"

#include <QChar>

namespace corvel {

namespace {

// The ECMAScript white-space set (WhiteSpace and LineTerminator) as the inside of a class.
const QString kWhiteSpaceSet =
    QStringLiteral("\\x{09}-\\x{0d}\\x{20}\\x{a0}\\x{1680}\\x{2000}-\\x{200a}\\x{2028}"
                   "\\x{2029}\\x{202f}\\x{205f}\\x{3000}\\x{feff}");
const QString kLineTerminatorSet = QStringLiteral("\\x{0a}\\x{0d}\\x{2028}\\x{2029}");

QString codePointEscape(char32_t cp)
{
    return QStringLiteral("\\x{%1}").arg(static_cast<uint>(cp), 0, 16);
}

// A character of the pattern written so that PCRE2 reads it as that character, whatever
// its meaning there.
QString literal(char32_t cp)
{
    if (cp < 0x80 && !ascii::isAlnum(static_cast<char16_t>(cp)))
        return codePointEscape(cp);
    if (cp >= 0xd800 && cp <= 0xdfff)
        return codePointEscape(0xfffd);
    return QString::fromUcs4(&cp, 1);
}

class Translator
{
public:
    Translator(QStringView pattern, EcmaRegex::Flags flags)
        : m_pattern(pattern), m_unicode(flags.testFlag(EcmaRegex::Flag::Unicode)),
          m_multiline(flags.testFlag(EcmaRegex::Flag::Multiline)),
          m_dotAll(flags.testFlag(EcmaRegex::Flag::DotAll))
    {
        countGroups();
    }

    QString run()
    {
        QString out;
        while (m_pos < m_pattern.size()) {
            const char16_t c = m_pattern[m_pos].unicode();
            switch (c) {
            case u'\\':
                ++m_pos;
                out += escapeOutsideClass();
                break;
            case u'[':
                ++m_pos;
                out += characterClass();
                break;
            case u'.':
                ++m_pos;
                out += m_dotAll ? QStringLiteral("(?s:.)")
                                : QStringLiteral("[^") + kLineTerminatorSet + u']';
                break;
            case u'^':
                ++m_pos;
                out += m_multiline ? QStringLiteral("(?:^|(?<=[") + kLineTerminatorSet +
                                         QStringLiteral("]))")
                                   : QStringLiteral("^");
                break;
            case u'$':
                ++m_pos;
                out += m_multiline
                           ? QStringLiteral("(?=[") + kLineTerminatorSet + QStringLiteral("]|\\z)")
                           : QStringLiteral("\\z");
                break;
            default:
                out += takeCodePointVerbatim();
                break;
            }
        }
        return out;
    }

private:
    void countGroups()
    {
        bool inClass = false;
        for (qsizetype i = 0; i < m_pattern.size(); ++i) {
            const QChar c = m_pattern[i];
            if (c == u'\\') {
                ++i;
            } else if (inClass) {
                inClass = c != u']';
            } else if (c == u'[') {
                inClass = true;
            } else if (c == u'(') {
                const QStringView rest = m_pattern.mid(i + 1);
                if (!rest.startsWith(u'?')) {
                    ++m_groupCount;
                } else if (rest.startsWith(u"?<") && !rest.startsWith(u"?<=") &&
                           !rest.startsWith(u"?<!")) {
                    ++m_groupCount;
                    m_hasNamedGroups = true;
                }
            }
        }
    }

    bool atEnd() const { return m_pos >= m_pattern.size(); }
    char16_t peek(qsizetype ahead = 0) const
    {
        return m_pos + ahead < m_pattern.size() ? m_pattern[m_pos + ahead].unicode() : u'\0';
    }

    // One code point copied as it stands; a lone surrogate becomes U+FFFD, as it does in
    // the subject.
    QString takeCodePointVerbatim()
    {
        const QChar c = m_pattern[m_pos++];
        if (c.isHighSurrogate() && !atEnd() && m_pattern[m_pos].isLowSurrogate()) {
            const QChar low = m_pattern[m_pos++];
            return QString{c} + low;
        }
        if (c.isSurrogate())
            return QString(QChar(0xfffd));
        return QString(c);
    }

    // Reads n hexadecimal digits; -1 (and nothing consumed) when they are not there.
    long hexDigits(int n)
    {
        long value = 0;
        for (int i = 0; i < n; ++i) {
            const int d = ascii::hexValue(peek(i));
            if (d < 0)
                return -1;
            value = value * 16 + d;
        }
        m_pos += n;
        return value;
    }

    // The code point of a "\u" escape (the "u" already consumed), or nullopt when the text
    // after it is not one (then it is the letter u).
    std::optional<char32_t> unicodeEscape()
    {
        if (m_unicode && peek() == u'{') {
            qsizetype end = m_pos + 1;
            char32_t value = 0;
            while (end < m_pattern.size() && ascii::hexValue(m_pattern[end].unicode()) >= 0) {
                value = value * 16 + ascii::hexValue(m_pattern[end].unicode());
                if (value > 0x10ffff)
                    return std::nullopt;
                ++end;
            }
            if (end == m_pos + 1 || end >= m_pattern.size() || m_pattern[end] != u'}')
                return std::nullopt;
            m_pos = end + 1;
            return value;
        }
        const long unit = hexDigits(4);
        if (unit < 0)
            return std::nullopt;
        if (unit >= 0xd800 && unit <= 0xdbff && peek() == u'\\' && peek(1) == u'u') {
            const qsizetype save = m_pos;
            m_pos += 2;
            const long low = hexDigits(4);
            if (low >= 0xdc00 && low <= 0xdfff)
                return 0x10000 + ((unit - 0xd800) << 10) + (low - 0xdc00);
            m_pos = save;
        }
        return static_cast<char32_t>(unit);
    }

    // A legacy octal escape (the first digit not yet consumed): up to three digits, at most
    // 0377.
    char32_t legacyOctal()
    {
        char32_t value = 0;
        for (int i = 0; i < 3; ++i) {
            const char16_t d = peek();
            if (d < u'0' || d > u'7')
                break;
            const char32_t next = value * 8 + (d - u'0');
            if (next > 0377)
                break;
            value = next;
            ++m_pos;
        }
        return value;
    }

    // The escapes that mean the same in and outside a class; nullopt when c is not one.
    std::optional<QString> commonEscape(char16_t c)
    {
        switch (c) {
        case u'd':
        case u'D':
        case u'w':
        case u'W':
            // Without Unicode properties PCRE2 keeps these ASCII, as ECMAScript does.
            return QString(u'\\') + QChar(c);
        case u't':
            return codePointEscape(0x09);
        case u'n':
            return codePointEscape(0x0a);
        case u'v':
            return codePointEscape(0x0b);
        case u'f':
            return codePointEscape(0x0c);
        case u'r':
            return codePointEscape(0x0d);
        case u'c': {
            const char16_t letter = peek();
            if ((letter >= u'a' && letter <= u'z') || (letter >= u'A' && letter <= u'Z')) {
                ++m_pos;
                return codePointEscape(letter % 32);
            }
            return literal(u'\\') + u'c'; // a backslash and the letter c
        }
        case u'x': {
            const long value = hexDigits(2);
            if (value < 0)
                return QStringLiteral("x");
            return literal(static_cast<char32_t>(value));
        }
        case u'u': {
            const auto cp = unicodeEscape();
            if (!cp)
                return QStringLiteral("u");
            return literal(*cp);
        }
        case u'p':
        case u'P':
            if (m_unicode && peek() == u'{') {
                const qsizetype close = m_pattern.indexOf(u'}', m_pos);
                if (close > m_pos) {
                    const QString body = m_pattern.mid(m_pos, close - m_pos + 1).toString();
                    m_pos = close + 1;
                    return QString(u'\\') + QChar(c) + body;
                }
            }
            return QString(QChar(c));
        default:
            return std::nullopt;
        }
    }

    QString escapeOutsideClass()
    {
        if (atEnd())
            return literal(u'\\');
        const char16_t c = m_pattern[m_pos++].unicode();
        if (auto common = commonEscape(c))
            return *common;
        switch (c) {
        case u's':
            return QStringLiteral("[") + kWhiteSpaceSet + u']';
        case u'S':
            return QStringLiteral("[^") + kWhiteSpaceSet + u']';
        case u'b':
        case u'B':
            return QString(u'\\') + QChar(c);
        case u'k':
            if (m_hasNamedGroups && peek() == u'<') {
                const qsizetype close = m_pattern.indexOf(u'>', m_pos);
                if (close > m_pos) {
                    const QString name = m_pattern.mid(m_pos, close - m_pos + 1).toString();
                    m_pos = close + 1;
                    return QStringLiteral("\\k") + name;
                }
            }
            return QStringLiteral("k");
        default:
            break;
        }
        if (c == u'0' && !(peek() >= u'0' && peek() <= u'9'))
            return codePointEscape(0);
        if (c >= u'1' && c <= u'9') {
            qsizetype end = m_pos;
            while (end < m_pattern.size() && m_pattern[end].isDigit() &&
                   m_pattern[end].unicode() < 0x80)
                ++end;
            const int number = m_pattern.mid(m_pos - 1, end - m_pos + 1).toInt();
            if (number > 0 && number <= m_groupCount) {
                m_pos = end;
                return QStringLiteral("(?:\\g{%1})").arg(number);
            }
        }
        if (c >= u'0' && c <= u'7') {
            --m_pos;
            return literal(legacyOctal());
        }
        --m_pos;
        return identity();
    }

    // An escaped character that stands for itself.
    QString identity()
    {
        const QString verbatim = takeCodePointVerbatim();
        if (verbatim.size() == 1 && verbatim[0].unicode() < 0x80)
            return literal(verbatim[0].unicode());
        return verbatim;
    }

    QString characterClass()
    {
        bool negated = false;
        if (peek() == u'^') {
            negated = true;
            ++m_pos;
        }
        QString inner;
        bool nonSpace = false;
        bool closed = false;
        while (!atEnd()) {
            const char16_t c = m_pattern[m_pos].unicode();
            if (c == u']') {
                ++m_pos;
                closed = true;
                break;
            }
            if (c == u'\\') {
                ++m_pos;
                if (atEnd()) {
                    inner += literal(u'\\');
                    break;
                }
                const char16_t e = m_pattern[m_pos++].unicode();
                if (auto common = commonEscape(e)) {
                    inner += *common;
                } else if (e == u's') {
                    inner += kWhiteSpaceSet;
                } else if (e == u'S') {
                    nonSpace = true;
                } else if (e == u'b') {
                    inner += codePointEscape(0x08);
                } else if (e >= u'0' && e <= u'7') {
                    --m_pos;
                    inner += literal(legacyOctal());
                } else {
                    --m_pos;
                    inner += identity();
                }
                continue;
            }
            if (c == u'-') {
                // A hyphen stays a range operator between two characters.
                ++m_pos;
                inner += u'-';
                continue;
            }
            if (c == u'[') {
                // Literal in ECMAScript; PCRE2 would read "[:" as a POSIX class.
                ++m_pos;
                inner += literal(u'[');
                continue;
            }
            const QString verbatim = takeCodePointVerbatim();
            inner += verbatim.size() == 1 && verbatim[0].unicode() < 0x80
                         ? literal(verbatim[0].unicode())
                         : verbatim;
        }
        if (!closed)
            return QStringLiteral("(?!)[");
        if (nonSpace) {
            const QString space = QStringLiteral("[") + kWhiteSpaceSet + u']';
            const QString other = QStringLiteral("[^") + kWhiteSpaceSet + u']';
            if (inner.isEmpty())
                return negated ? space : other;
            if (negated)
                return QStringLiteral("(?:(?![") + inner + QStringLiteral("])") + space + u')';
            return QStringLiteral("(?:[") + inner + QStringLiteral("]|") + other + u')';
        }
        if (inner.isEmpty())
            return negated ? QStringLiteral("(?s:.)") : QStringLiteral("(?!)");
        return (negated ? QStringLiteral("[^") : QStringLiteral("[")) + inner + u']';
    }

    QStringView m_pattern;
    qsizetype m_pos = 0;
    int m_groupCount = 0;
    bool m_hasNamedGroups = false;
    bool m_unicode;
    bool m_multiline;
    bool m_dotAll;
};

} // namespace

QString EcmaMatch::captured(int n) const
{
    if (!m_match.hasMatch() || m_match.capturedStart(n) < 0)
        return {};
    return m_subject.mid(m_match.capturedStart(n), m_match.capturedLength(n));
}

std::optional<QString> EcmaMatch::group(int n) const
{
    if (!m_match.hasMatch() || m_match.capturedStart(n) < 0)
        return std::nullopt;
    return m_subject.mid(m_match.capturedStart(n), m_match.capturedLength(n));
}

EcmaRegex::EcmaRegex(QStringView pattern, Flags flags)
{
    QRegularExpression::PatternOptions options = QRegularExpression::NoPatternOption;
    if (flags.testFlag(Flag::CaseInsensitive))
        options |= QRegularExpression::CaseInsensitiveOption;
    m_regex = QRegularExpression(translate(pattern, flags), options);
    m_regex.optimize();
}

QString EcmaRegex::translate(QStringView pattern, Flags flags)
{
    return Translator(pattern, flags).run();
}

namespace {

bool hasLoneSurrogate(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return true;
    }
    return false;
}

// The subject PCRE2 can take: the text itself (shared, not copied) when it is valid UTF-16.
QString cleanSubject(const QString &text)
{
    return hasLoneSurrogate(text) ? withoutLoneSurrogates(text) : text;
}

} // namespace

EcmaMatch EcmaRegex::run(const QString &original, const QString &clean, qsizetype from,
                         bool anchored) const
{
    if (!m_regex.isValid() || from < 0 || from > clean.size())
        return {};
    // The cleaned text is valid UTF-16, so PCRE2 need not check it again.
    QRegularExpression::MatchOptions options =
        QRegularExpression::DontCheckSubjectStringMatchOption;
    if (anchored)
        options |= QRegularExpression::AnchorAtOffsetMatchOption;
    if (from > 0 && from < clean.size() && clean[from].isLowSurrogate() &&
        clean[from - 1].isHighSurrogate())
        ++from; // never start inside a surrogate pair
    return EcmaMatch(original,
                     m_regex.match(clean, from, QRegularExpression::NormalMatch, options));
}

EcmaMatch EcmaRegex::run(const QString &subject, qsizetype from, bool anchored) const
{
    return run(subject, cleanSubject(subject), from, anchored);
}

EcmaMatch EcmaRegex::match(QStringView subject, qsizetype from) const
{
    return run(subject.toString(), from, false);
}

EcmaMatch EcmaRegex::match(const QString &subject, qsizetype from) const
{
    return run(subject, from, false);
}

EcmaMatch EcmaRegex::matchAt(QStringView subject, qsizetype position) const
{
    return run(subject.toString(), position, true);
}

EcmaMatch EcmaRegex::matchAt(const QString &subject, qsizetype position) const
{
    return run(subject, position, true);
}

QList<EcmaMatch> EcmaRegex::matchAll(QStringView subjectView) const
{
    const QString subject = subjectView.toString();
    const QString clean = cleanSubject(subject);
    QList<EcmaMatch> matches;
    qsizetype from = 0;
    while (from <= subject.size()) {
        EcmaMatch m = run(subject, clean, from, false);
        if (!m)
            break;
        const qsizetype end = m.capturedEnd();
        if (end == m.capturedStart()) {
            from = end + 1;
            if (from < subject.size() && subject[from - 1].isHighSurrogate() &&
                subject[from].isLowSurrogate())
                ++from;
        } else {
            from = end;
        }
        matches.append(std::move(m));
    }
    return matches;
}

QString EcmaRegex::replaceFirst(QStringView subject, QStringView replacement) const
{
    const EcmaMatch m = match(subject);
    if (!m)
        return subject.toString();
    return subject.left(m.capturedStart()).toString() + replacement.toString() +
           subject.mid(m.capturedEnd()).toString();
}

QString EcmaRegex::replaceAll(QStringView subject, QStringView replacement) const
{
    QString out;
    qsizetype last = 0;
    for (const EcmaMatch &m : matchAll(subject)) {
        out += subject.mid(last, m.capturedStart() - last);
        out += replacement;
        last = m.capturedEnd();
    }
    out += subject.mid(last);
    return out;
}

QList<QString> EcmaRegex::split(QStringView subject) const
{
    QList<QString> pieces;
    qsizetype last = 0;
    for (const EcmaMatch &m : matchAll(subject)) {
        // An empty match right after the previous piece or at the very end splits nothing off.
        if (m.capturedLength() == 0 &&
            (m.capturedStart() == last || m.capturedStart() == subject.size()))
            continue;
        pieces.append(subject.mid(last, m.capturedStart() - last).toString());
        last = m.capturedEnd();
    }
    pieces.append(subject.mid(last).toString());
    return pieces;
}

QString withoutLoneSurrogates(QStringView text)
{
    QString out = text.toString();
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out[i];
        if (c.isHighSurrogate() && i + 1 < out.size() && out[i + 1].isLowSurrogate()) {
            ++i;
        } else if (c.isSurrogate()) {
            out[i] = QChar(0xfffd);
        }
    }
    return out;
}

} // namespace corvel
