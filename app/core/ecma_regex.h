#pragma once

// Regular expressions with ECMAScript meaning, run on QRegularExpression (PCRE2).
//
// Patterns are written in ECMAScript syntax and translated once, when the expression is
// built, so that they behave as they would in a script engine:
// - "^" and "$" are the start and end of input ("$" never matches before a final line
//   break); with Multiline they also match at line terminators;
// - "." excludes the four line terminators (LF, CR, U+2028, U+2029) unless DotAll is set;
// - "\s" is the ECMAScript white-space set of white_space.h (U+00A0, U+FEFF, the Zs spaces);
// - "\b", "\w" and "\d" stay ASCII;
// - "\p{..}" is a Unicode property only with Unicode; without it "\p" is the letter p;
// - case-insensitive matching folds non-ASCII letters too (Cyrillic included).
// - without Unicode a text is a sequence of UTF-16 code units, as in a script engine: ".",
//   a class and a repeat count take each half of a surrogate pair as one character;
// - case-insensitive matching without Unicode leaves alone the few characters that a script
//   engine matches only with themselves (the long s, the Kelvin sign, the capital sharp s,
//   the Ohm and Angstrom signs, some Greek letters), where PCRE2 would fold them onto others.
// PCRE2 sees code points, so both are done by stand-ins: the pattern and the subject are
// matched with each surrogate code unit, and in case-insensitive patterns each of those
// characters, replaced by a private-use character of its own (U+E000..U+E83B). With Unicode,
// a surrogate pair is one character and a lone surrogate is matched as U+FFFD. Lengths never
// change, so every position refers to the original text and captured texts are cut from it.
// A pattern must not name those private-use characters itself.

#include <QFlags>
#include <QList>
#include <QRegularExpression>
#include <QRegularExpressionMatch>
#include <QString>
#include <QStringView>

#include <optional>

namespace corvel {

class EcmaMatch
{
public:
    EcmaMatch() = default;

    bool hasMatch() const { return m_match.hasMatch(); }
    explicit operator bool() const { return hasMatch(); }

    // The text of group n (0 is the whole match); empty when the group did not take part.
    QString captured(int n = 0) const;
    // The text of group n, or nullopt when the group did not take part in the match.
    std::optional<QString> group(int n) const;
    qsizetype capturedStart(int n = 0) const { return m_match.capturedStart(n); }
    qsizetype capturedEnd(int n = 0) const { return m_match.capturedEnd(n); }
    qsizetype capturedLength(int n = 0) const { return m_match.capturedLength(n); }

private:
    friend class EcmaRegex;
    EcmaMatch(QString subject, QRegularExpressionMatch match)
        : m_subject(std::move(subject)), m_match(std::move(match))
    {}

    QString m_subject; // the original text, not the one handed to PCRE2
    QRegularExpressionMatch m_match;
};

class EcmaRegex
{
public:
    enum class Flag
    {
        CaseInsensitive = 0x1,
        Unicode = 0x2,
        Multiline = 0x4,
        DotAll = 0x8,
    };
    Q_DECLARE_FLAGS(Flags, Flag)

    // The pattern in ECMAScript syntax. An invalid pattern gives an expression that never
    // matches; isValid() tells it apart.
    explicit EcmaRegex(QStringView pattern, Flags flags = {});

    bool isValid() const { return m_regex.isValid(); }
    QString errorString() const { return m_regex.errorString(); }
    // The PCRE2 pattern the ECMAScript pattern was translated to.
    QString translatedPattern() const { return m_regex.pattern(); }

    // Whether the pattern matches anywhere in subject.
    bool test(QStringView subject) const { return match(subject).hasMatch(); }
    bool test(const QString &subject) const { return match(subject).hasMatch(); }
    // The first match that starts at or after from. The QString forms share the subject
    // instead of copying it.
    EcmaMatch match(QStringView subject, qsizetype from = 0) const;
    EcmaMatch match(const QString &subject, qsizetype from = 0) const;
    // A match that starts exactly at position (a sticky match).
    EcmaMatch matchAt(QStringView subject, qsizetype position) const;
    EcmaMatch matchAt(const QString &subject, qsizetype position) const;
    // Every match from left to right, without overlaps; after an empty match the search goes
    // on one character further.
    QList<EcmaMatch> matchAll(QStringView subject) const;

    // subject with its first match replaced by the literal text replacement.
    QString replaceFirst(QStringView subject, QStringView replacement = {}) const;
    // subject with every match replaced by the literal text replacement.
    QString replaceAll(QStringView subject, QStringView replacement) const;
    // The pieces of subject between the matches (an empty subject gives one empty piece).
    QList<QString> split(QStringView subject) const;

    // The ECMAScript pattern translated to PCRE2 syntax; exposed for tests and diagnostics.
    static QString translate(QStringView pattern, Flags flags);

private:
    // The text PCRE2 is given for a subject (same length, with the stand-ins).
    QString subjectFor(const QString &text) const;
    // original is the text as given, prepared the text from subjectFor.
    EcmaMatch run(const QString &original, const QString &prepared, qsizetype from,
                  bool anchored) const;
    EcmaMatch run(const QString &subject, qsizetype from, bool anchored) const;

    Flags m_flags;
    QRegularExpression m_regex;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(EcmaRegex::Flags)

// text with every lone surrogate replaced by U+FFFD; same length.
QString withoutLoneSurrogates(QStringView text);

} // namespace corvel
