#include "app/core/ecma_regex.h"

#include "app/core/ascii.h"

#include <QChar>

#include <algorithm>
#include <iterator>
#include <vector>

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

// Without the Unicode flag a script engine sees a text as UTF-16 code units, while PCRE2
// always sees code points. So both the pattern and the subject are matched with each
// surrogate code unit replaced by a private-use character of its own, which PCRE2 takes as
// one character like any other; positions and lengths stay as they were.
constexpr char16_t kFirstSurrogate = 0xd800;
constexpr char16_t kLastSurrogate = 0xdfff;
constexpr char16_t kSurrogateStandIns = 0xe000; // 0xe000..0xe7ff

// Case-insensitive matching without the Unicode flag compares characters by their upper
// case, except that a character keeps itself when its upper case is longer than one unit, or
// is ASCII while the character is not. So these characters match only themselves there,
// while PCRE2's case folding joins them to others: the long s and the Kelvin sign to "s" and
// "k", the capital sharp s to "ß", the Ohm and Angstrom signs, a few Greek letters.
// Case-insensitive patterns and their subjects take a private-use character for each, which
// folds onto nothing. Sorted.
constexpr char16_t kLoneCaseCharacters[] = {
    0x017f, 0x03f4, 0x1e9e, 0x1f80, 0x1f81, 0x1f82, 0x1f83, 0x1f84, 0x1f85, 0x1f86, 0x1f87, 0x1f88,
    0x1f89, 0x1f8a, 0x1f8b, 0x1f8c, 0x1f8d, 0x1f8e, 0x1f8f, 0x1f90, 0x1f91, 0x1f92, 0x1f93, 0x1f94,
    0x1f95, 0x1f96, 0x1f97, 0x1f98, 0x1f99, 0x1f9a, 0x1f9b, 0x1f9c, 0x1f9d, 0x1f9e, 0x1f9f, 0x1fa0,
    0x1fa1, 0x1fa2, 0x1fa3, 0x1fa4, 0x1fa5, 0x1fa6, 0x1fa7, 0x1fa8, 0x1fa9, 0x1faa, 0x1fab, 0x1fac,
    0x1fad, 0x1fae, 0x1faf, 0x1fb3, 0x1fbc, 0x1fc3, 0x1fcc, 0x1ff3, 0x1ffc, 0x2126, 0x212a, 0x212b,
};
constexpr char16_t kLoneCaseStandIns = 0xe800; // one per entry above, in order

bool isSurrogate(char32_t c)
{
    return c >= kFirstSurrogate && c <= kLastSurrogate;
}

// The index of c in kLoneCaseCharacters, or -1.
int loneCaseIndex(char32_t c)
{
    if (c < kLoneCaseCharacters[0] || c > 0xffff)
        return -1;
    const auto *end = std::end(kLoneCaseCharacters);
    const auto *it = std::lower_bound(std::begin(kLoneCaseCharacters), end, char16_t(c));
    return it != end && *it == c ? int(it - std::begin(kLoneCaseCharacters)) : -1;
}

// What PCRE2 is given for the code unit c of a pattern or subject that is matched without
// the Unicode flag.
char16_t standIn(char16_t c, bool caseless)
{
    if (isSurrogate(c))
        return char16_t(kSurrogateStandIns + (c - kFirstSurrogate));
    if (caseless) {
        if (const int i = loneCaseIndex(c); i >= 0)
            return char16_t(kLoneCaseStandIns + i);
    }
    return c;
}

// Whether standIn changes c.
bool needsStandIn(char16_t c, bool caseless)
{
    return isSurrogate(c) || (caseless && loneCaseIndex(c) >= 0);
}

class Translator
{
public:
    Translator(QStringView pattern, EcmaRegex::Flags flags)
        : m_pattern(pattern), m_unicode(flags.testFlag(EcmaRegex::Flag::Unicode)),
          m_caseless(flags.testFlag(EcmaRegex::Flag::CaseInsensitive)),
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
            default: {
                const char32_t cp = takeCharacter();
                // Pattern syntax passes through as it stands; everything else is a character.
                out += cp < 0x80 ? QString(QChar(char16_t(cp))) : character(cp);
                break;
            }
            }
        }
        return out;
    }

private:
    // An escape or class member: one character, or a set written out for PCRE2.
    struct Atom
    {
        std::optional<char32_t> character;
        QString set;
    };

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

    // The next character of the pattern as it stands: a code point in Unicode mode (a lone
    // surrogate stays what it is), otherwise one code unit.
    char32_t takeCharacter()
    {
        const QChar c = m_pattern[m_pos++];
        if (m_unicode && c.isHighSurrogate() && !atEnd() && m_pattern[m_pos].isLowSurrogate())
            return QChar::surrogateToUcs4(c, m_pattern[m_pos++]);
        return c.unicode();
    }

    // The character c as PCRE2 must see it, written so that it means that character
    // whatever its place in the pattern.
    QString character(char32_t c) const
    {
        if (!m_unicode && c <= 0xffff)
            c = standIn(char16_t(c), m_caseless);
        if (c < 0x80 && !ascii::isAlnum(static_cast<char16_t>(c)))
            return codePointEscape(c);
        if (isSurrogate(c))
            return codePointEscape(0xfffd); // Unicode mode: as in the subject
        return QString::fromUcs4(&c, 1);
    }

    // The inclusive range lo..hi of a class. Without the Unicode flag it is split around the
    // characters that are matched through stand-ins, and takes their stand-ins instead.
    QString range(char32_t lo, char32_t hi) const
    {
        const auto plain = [this](char32_t a, char32_t b) {
            return a == b ? character(a) : character(a) + u'-' + character(b);
        };
        if (lo > hi) // out of order, which PCRE2 refuses as a script engine does
            return codePointEscape(lo) + u'-' + codePointEscape(hi);
        if (m_unicode)
            return plain(lo, hi);
        std::vector<std::pair<char32_t, char32_t>> special{{kFirstSurrogate, kLastSurrogate}};
        if (m_caseless) {
            for (const char16_t c : kLoneCaseCharacters)
                special.emplace_back(c, c);
            std::sort(special.begin(), special.end());
        }
        QString out;
        char32_t next = lo;
        for (const auto &[a, b] : special) {
            if (b < next || a > hi)
                continue;
            if (next < a)
                out += plain(next, a - 1);
            const char32_t from = std::max(a, next);
            const char32_t to = std::min(b, hi);
            const char32_t first = standIn(char16_t(from), m_caseless);
            const char32_t last = standIn(char16_t(to), m_caseless);
            out += first == last ? codePointEscape(first)
                                 : codePointEscape(first) + u'-' + codePointEscape(last);
            next = to + 1;
        }
        if (next <= hi)
            out += plain(next, hi);
        return out;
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
    // after it is not one (then it is the letter u). Only in Unicode mode do two escapes of
    // a surrogate pair make one character.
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
        if (m_unicode && unit >= 0xd800 && unit <= 0xdbff && peek() == u'\\' && peek(1) == u'u') {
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
    std::optional<Atom> commonEscape(char16_t c)
    {
        switch (c) {
        case u'd':
        case u'D':
        case u'w':
        case u'W':
            // Without Unicode properties PCRE2 keeps these ASCII, as ECMAScript does.
            return Atom{std::nullopt, QString(u'\\') + QChar(c)};
        case u't':
            return Atom{0x09, {}};
        case u'n':
            return Atom{0x0a, {}};
        case u'v':
            return Atom{0x0b, {}};
        case u'f':
            return Atom{0x0c, {}};
        case u'r':
            return Atom{0x0d, {}};
        case u'c': {
            const char16_t letter = peek();
            if ((letter >= u'a' && letter <= u'z') || (letter >= u'A' && letter <= u'Z')) {
                ++m_pos;
                return Atom{char32_t(letter % 32), {}};
            }
            // A backslash and the letter c.
            return Atom{std::nullopt, character(u'\\') + u'c'};
        }
        case u'x': {
            const long value = hexDigits(2);
            return Atom{value < 0 ? char32_t(u'x') : static_cast<char32_t>(value), {}};
        }
        case u'u': {
            const auto cp = unicodeEscape();
            return Atom{cp ? *cp : char32_t(u'u'), {}};
        }
        case u'p':
        case u'P':
            if (m_unicode && peek() == u'{') {
                const qsizetype close = m_pattern.indexOf(u'}', m_pos);
                if (close > m_pos) {
                    const QString body = m_pattern.mid(m_pos, close - m_pos + 1).toString();
                    m_pos = close + 1;
                    return Atom{std::nullopt, QString(u'\\') + QChar(c) + body};
                }
            }
            return Atom{char32_t(c), {}};
        default:
            return std::nullopt;
        }
    }

    QString written(const Atom &atom) const
    {
        return atom.character ? character(*atom.character) : atom.set;
    }

    QString escapeOutsideClass()
    {
        if (atEnd())
            return character(u'\\');
        const char16_t c = m_pattern[m_pos++].unicode();
        if (auto common = commonEscape(c))
            return written(*common);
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
            return character(legacyOctal());
        }
        // An escaped character that stands for itself.
        --m_pos;
        return character(takeCharacter());
    }

    // One member of a class (the opening "[" and a leading "^" already consumed); nullopt at
    // the closing "]" or the end of the pattern. dash tells an unescaped "-" apart.
    std::optional<Atom> classAtom(bool &dash, bool &nonSpace)
    {
        dash = false;
        if (atEnd() || peek() == u']')
            return std::nullopt;
        const char16_t c = m_pattern[m_pos].unicode();
        if (c != u'\\') {
            dash = c == u'-';
            return Atom{takeCharacter(), {}};
        }
        ++m_pos;
        if (atEnd())
            return Atom{char32_t(u'\\'), {}};
        const char16_t e = m_pattern[m_pos++].unicode();
        if (auto common = commonEscape(e))
            return common;
        if (e == u's')
            return Atom{std::nullopt, kWhiteSpaceSet};
        if (e == u'S') {
            nonSpace = true;
            return Atom{std::nullopt, {}};
        }
        if (e == u'b')
            return Atom{0x08, {}};
        --m_pos;
        if (e >= u'0' && e <= u'7')
            return Atom{legacyOctal(), {}};
        return Atom{takeCharacter(), {}};
    }

    QString characterClass()
    {
        bool negated = false;
        if (peek() == u'^') {
            negated = true;
            ++m_pos;
        }
        std::vector<Atom> atoms;
        std::vector<bool> dashes;
        bool nonSpace = false;
        bool dash = false;
        while (auto atom = classAtom(dash, nonSpace)) {
            atoms.push_back(std::move(*atom));
            dashes.push_back(dash);
        }
        const bool closed = !atEnd();
        if (!closed)
            return QStringLiteral("(?!)[");
        ++m_pos; // the closing "]"

        // An unescaped "-" between two characters makes a range; next to a set, at either
        // end or after a range it is the character itself.
        QString inner;
        for (std::size_t i = 0; i < atoms.size();) {
            if (i + 2 < atoms.size() && dashes[i + 1] && atoms[i].character &&
                atoms[i + 2].character) {
                inner += range(*atoms[i].character, *atoms[i + 2].character);
                i += 3;
            } else {
                inner += written(atoms[i]);
                ++i;
            }
        }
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
    bool m_caseless;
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

EcmaRegex::EcmaRegex(QStringView pattern, Flags flags) : m_flags(flags)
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

} // namespace

QString EcmaRegex::subjectFor(const QString &text) const
{
    if (m_flags.testFlag(Flag::Unicode))
        return hasLoneSurrogate(text) ? withoutLoneSurrogates(text) : text;
    // Code units, with the stand-ins the pattern was translated with; the text itself
    // (shared, not copied) when none is needed.
    const bool caseless = m_flags.testFlag(Flag::CaseInsensitive);
    const auto needed = [caseless](QChar c) { return needsStandIn(c.unicode(), caseless); };
    if (std::none_of(text.begin(), text.end(), needed))
        return text;
    QString out = text;
    for (QChar &c : out)
        c = QChar(standIn(c.unicode(), caseless));
    return out;
}

EcmaMatch EcmaRegex::run(const QString &original, const QString &prepared, qsizetype from,
                         bool anchored) const
{
    if (!m_regex.isValid() || from < 0 || from > prepared.size())
        return {};
    // The prepared text is valid UTF-16, so PCRE2 need not check it again.
    QRegularExpression::MatchOptions options =
        QRegularExpression::DontCheckSubjectStringMatchOption;
    if (anchored)
        options |= QRegularExpression::AnchorAtOffsetMatchOption;
    // In Unicode mode a surrogate pair is one character, never entered from its middle.
    if (from > 0 && from < prepared.size() && prepared[from].isLowSurrogate() &&
        prepared[from - 1].isHighSurrogate())
        ++from;
    return EcmaMatch(original,
                     m_regex.match(prepared, from, QRegularExpression::NormalMatch, options));
}

EcmaMatch EcmaRegex::run(const QString &subject, qsizetype from, bool anchored) const
{
    return run(subject, subjectFor(subject), from, anchored);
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
    const QString prepared = subjectFor(subject);
    QList<EcmaMatch> matches;
    qsizetype from = 0;
    while (from <= subject.size()) {
        EcmaMatch m = run(subject, prepared, from, false);
        if (!m)
            break;
        const qsizetype end = m.capturedEnd();
        if (end == m.capturedStart()) {
            // One character on: a code point in Unicode mode, otherwise a code unit.
            from = end + 1;
            if (m_flags.testFlag(Flag::Unicode) && from < subject.size() &&
                subject[from - 1].isHighSurrogate() && subject[from].isLowSurrogate())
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
