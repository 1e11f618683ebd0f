/*
 * Checks that EcmaRegex finds what a script engine's regular expressions would find. A table of
 * pattern, flags, subject and expected whole match drives one parameterized test, which builds the
 * regex, requires it to be valid and compares the first match. The separate tests after it look at
 * what the table has no column for: groups and their offsets, sticky matching, stepping over empty
 * matches, replacing, splitting and the replacement of lone surrogates. Many cases turn on the
 * unit of matching, which is a UTF-16 code unit by default and a code point with the Unicode flag.
 */
#include "app/core/ecma_regex.h"

#include <gtest/gtest.h>

#include <optional>

namespace corvel {
namespace {

using namespace Qt::StringLiterals;

using Flag = EcmaRegex::Flag;
using Flags = EcmaRegex::Flags;

// One row of the table. It stays an aggregate because the rows are brace-initialized in field
// order, with {} standing for no flags.
struct MatchCase
{
    // Appears only in failure output. The suite is instantiated without a name generator, so
    // GoogleTest numbers the tests and this text may hold spaces and punctuation.
    const char *name;
    QString pattern;
    Flags flags;
    QString subject;
    std::optional<QString> expected; // the whole match, or nullopt for no match
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// MatchCase. Without it a failing row would be shown by the generic printer and not by its name.
void PrintTo(const MatchCase &c, std::ostream *os)
{
    *os << c.name;
}

class EcmaRegexMatch : public ::testing::TestWithParam<MatchCase>
{};

// Compares the whole match only. For example, three copies of kGrin are six code units, so
// ^[^,]{2,5}$ must not match them, while in Unicode mode they are three code points and fit {2,3}.
TEST_P(EcmaRegexMatch, findsTheFirstMatchAsAScriptEngineWould)
{
    const MatchCase &c = GetParam();
    const EcmaRegex re(c.pattern, c.flags);
    // An invalid pattern matches nothing, so without this check a row that expects no match would
    // pass for the wrong reason. The translated pattern is printed because that is where a mistake
    // in translation shows.
    ASSERT_TRUE(re.isValid()) << re.errorString().toStdString() << " in "
                              << re.translatedPattern().toStdString();
    const EcmaMatch m = re.match(c.subject);
    if (!c.expected) {
        // On failure the printed capture tells what was matched by mistake.
        EXPECT_FALSE(m.hasMatch()) << m.captured().toStdString();
        return;
    }
    ASSERT_TRUE(m.hasMatch());
    // Rows without an expected text have returned above, so the optional holds a value here.
    EXPECT_EQ(m.captured(), *c.expected);
}

// Built from its code number because it cannot be told from a plain space in the source. It is not
// ASCII, yet \s has to take it.
const QString kNbsp = QString(QChar(0x00a0));
// U+1F600 less 0x10000 is 0xF600. Its upper ten bits, 0x3D, give the high half 0xD83D and its
// lower ten bits, 0x200, give the low half 0xDE00. Cases that split the pair rely on these two
// values.
const QString kGrin = QString(QChar(0xd83d)) + QChar(0xde00); // U+1F600
// ECMAScript counts this as a line terminator beside LF, CR and U+2029, so the dot must stop at
// it.
const QString kLineSeparator = QString(QChar(0x2028));

// clang-format off
INSTANTIATE_TEST_SUITE_P(Semantics, EcmaRegexMatch, ::testing::Values(
    MatchCase{"dollar is end of input, not before a final newline", uR"(a$)"_s, {}, u"a\n"_s, std::nullopt},
    MatchCase{"dollar at the real end", uR"(a$)"_s, {}, u"xa"_s, u"a"_s},
    MatchCase{"multiline dollar before a line break", uR"(a$)"_s, Flag::Multiline, u"a\nb"_s, u"a"_s},
    MatchCase{"multiline caret after a carriage return", uR"(^b)"_s, Flag::Multiline, u"a\rb"_s, u"b"_s},
    MatchCase{"caret is start of input without multiline", uR"(^b)"_s, {}, u"a\nb"_s, std::nullopt},
    MatchCase{"dot excludes LF", uR"(a.b)"_s, {}, u"a\nb"_s, std::nullopt},
    MatchCase{"dot excludes CR", uR"(a.b)"_s, {}, u"a\rb"_s, std::nullopt},
    MatchCase{"dot excludes U+2028", uR"(a.b)"_s, {}, u"a"_s + kLineSeparator + u"b"_s, std::nullopt},
    MatchCase{"dot takes U+0085", uR"(a.b)"_s, {}, u"a\u0085b"_s, u"a\u0085b"_s},
    MatchCase{"dotAll takes line breaks", uR"(a.b)"_s, Flag::DotAll, u"a\nb"_s, u"a\nb"_s},
    MatchCase{"s takes no-break space", uR"(1\s2)"_s, {}, u"1"_s + kNbsp + u"2"_s, u"1"_s + kNbsp + u"2"_s},
    MatchCase{"s takes the byte-order mark", uR"(\s)"_s, {}, u"x\ufeff"_s, u"\ufeff"_s},
    MatchCase{"s takes the ideographic space", uR"(\s+)"_s, {}, u"x\u3000\u2003y"_s, u"\u3000\u2003"_s},
    MatchCase{"s does not take U+0085", uR"(\s)"_s, {}, u"\u0085"_s, std::nullopt},
    MatchCase{"S skips no-break space", uR"(\S+)"_s, {}, kNbsp + u"ab"_s, u"ab"_s},
    MatchCase{"s inside a class", uR"([\s,]+)"_s, {}, u"a"_s + kNbsp + u", b"_s, kNbsp + u", "_s},
    MatchCase{"S inside a class", uR"([\S]+)"_s, {}, kNbsp + u"ab "_s, u"ab"_s},
    MatchCase{"negated class holding S", uR"([^\S\n]+)"_s, {}, u"a \u00a0\nb"_s, u" \u00a0"_s},
    MatchCase{"w is ASCII", uR"(\w+)"_s, {}, u"привет hi"_s, u"hi"_s},
    MatchCase{"d is ASCII", uR"(\d+)"_s, {}, u"\u0663\u0664 42"_s, u"42"_s},
    MatchCase{"b is an ASCII boundary", uR"(\bкот\b)"_s, {}, u"кот"_s, std::nullopt},
    MatchCase{"b between ASCII word and space", uR"(\bmy\b)"_s, {}, u"is my key"_s, u"my"_s},
    MatchCase{"b inside a class is backspace", uR"([\b])"_s, {}, u"a\bb"_s, u"\b"_s},
    MatchCase{"Cyrillic folds case-insensitively", uR"(квазар)"_s, Flag::CaseInsensitive, u"КВАЗАР"_s, u"КВАЗАР"_s},
    MatchCase{"Cyrillic range folds", uR"(^[а-яё]+$)"_s, Flag::CaseInsensitive, u"ЁЖИК"_s, u"ЁЖИК"_s},
    MatchCase{"case-sensitive keeps Cyrillic apart", uR"(квазар)"_s, {}, u"КВАЗАР"_s, std::nullopt},
    MatchCase{"property class in Unicode mode", uR"([\p{L}\p{N}]+)"_s, Flag::Unicode, u"—ёж42—"_s, u"ёж42"_s},
    MatchCase{"p is a letter without Unicode mode", uR"(\p{L})"_s, {}, u"p{L}"_s, u"p{L}"_s},
    MatchCase{"v is vertical tab only", uR"(\v)"_s, {}, u"\n\u000b"_s, u"\u000b"_s},
    MatchCase{"u escape", uR"(\u0416)"_s, {}, u"аЖ"_s, u"Ж"_s},
    MatchCase{"x escape", uR"(\x41)"_s, {}, u"zA"_s, u"A"_s},
    MatchCase{"identity escape of a letter", uR"(\h)"_s, {}, u" h"_s, u"h"_s},
    MatchCase{"open bracket inside a class is literal", uR"([[:a]+)"_s, {}, u"x[:a"_s, u"[:a"_s},
    MatchCase{"empty class never matches", uR"(a[]b)"_s, {}, u"ab"_s, std::nullopt},
    MatchCase{"negated empty class takes anything", uR"(a[^]b)"_s, {}, u"a\nb"_s, u"a\nb"_s},
    MatchCase{"look-behind", uR"((?<=[.!?…])\s+(?=[А-ЯЁA-Z«]))"_s, {}, u"Раз… Два"_s, u" "_s},
    MatchCase{"lazy quantifier", uR"(^a(.+?)b?$)"_s, {}, u"axxb"_s, u"axxb"_s},
    MatchCase{"quote escape inside a class", uR"([\x27,]+)"_s, {}, u"a',"_s, u"',"_s},
    MatchCase{"subject with a lone surrogate", uR"(b+)"_s, {}, u"a"_s + QChar(0xd800) + u"bb"_s, u"bb"_s},
    MatchCase{"dot over a lone surrogate", uR"(a.b)"_s, {}, u"a"_s + QChar(0xdc00) + u"b"_s, u"a"_s + QChar(0xdc00) + u"b"_s},
    MatchCase{"backreference", uR"((ab)\1)"_s, {}, u"xabab"_s, u"abab"_s},
    MatchCase{"named group and k escape", uR"((?<q>["«])x\k<q>)"_s, {}, u"«x« "_s, u"«x«"_s},
    MatchCase{"k is a letter without named groups", uR"(\k)"_s, {}, u"k"_s, u"k"_s},
    // Without the Unicode flag a text is UTF-16 code units.
    MatchCase{"dot takes half a surrogate pair", uR"(^.$)"_s, {}, kGrin, std::nullopt},
    MatchCase{"two dots take a surrogate pair", uR"(^.{2}$)"_s, {}, kGrin, kGrin},
    MatchCase{"repeat counts count code units", uR"(^[^,]{2,5}$)"_s, {}, kGrin + kGrin + kGrin, std::nullopt},
    MatchCase{"five code units fit five", uR"(^[^,]{2,5}$)"_s, {}, kGrin + kGrin + u"a"_s, kGrin + kGrin + u"a"_s},
    MatchCase{"a quantifier after a pair repeats its second half", u"^x"_s + kGrin + u"+$"_s, {}, u"x"_s + kGrin + QChar(0xde00) + QChar(0xde00), u"x"_s + kGrin + QChar(0xde00) + QChar(0xde00)},
    MatchCase{"escaped halves in classes", uR"([\ud83d][\ude00])"_s, {}, u"a"_s + kGrin, kGrin},
    MatchCase{"a range of high surrogates", uR"([\ud800-\udbff]+)"_s, {}, u"a"_s + kGrin, QString(QChar(0xd83d))},
    MatchCase{"a range across the surrogates", uR"([\u00ff-\ue000]{2})"_s, {}, u"a"_s + kGrin, kGrin},
    MatchCase{"a range below the surrogates", uR"([\u0000-\ud7ff]+)"_s, {}, u"ab"_s + kGrin, u"ab"_s},
    MatchCase{"a lone surrogate in the pattern", u"a"_s + QChar(0xdc00), {}, u"a"_s + QChar(0xdc00), u"a"_s + QChar(0xdc00)},
    MatchCase{"Unicode mode takes a pair as one character", uR"(^.$)"_s, Flag::Unicode, kGrin, kGrin},
    MatchCase{"Unicode mode counts code points", uR"(^[^,]{2,3}$)"_s, Flag::Unicode, kGrin + kGrin + kGrin, kGrin + kGrin + kGrin},
    // Case-insensitive matching without Unicode leaves these characters to themselves.
    MatchCase{"long s is not an s", uR"(pa(ss)word)"_s, Flag::CaseInsensitive, u"pa\u017fsword"_s, std::nullopt},
    MatchCase{"Kelvin sign is not a k", uR"(ke(y))"_s, Flag::CaseInsensitive, u"\u212aey"_s, std::nullopt},
    MatchCase{"a letter range does not take the long s", uR"(^[a-z]+$)"_s, Flag::CaseInsensitive, u"\u017f"_s, std::nullopt},
    MatchCase{"long s matches itself", u"x\u017f"_s, Flag::CaseInsensitive, u"X\u017f"_s, u"X\u017f"_s},
    MatchCase{"a range holding the long s takes it", uR"([\u0100-\u017f])"_s, Flag::CaseInsensitive, u"s\u017f"_s, u"\u017f"_s},
    MatchCase{"a range holding the long s does not take s", uR"(^[\u0100-\u017f]$)"_s, Flag::CaseInsensitive, u"s"_s, std::nullopt},
    MatchCase{"a negated class takes the Kelvin sign", uR"([^a-z])"_s, Flag::CaseInsensitive, u"k\u212a"_s, u"\u212a"_s},
    MatchCase{"capital sharp s is not sharp s", uR"(\u00df)"_s, Flag::CaseInsensitive, u"\u1e9e"_s, std::nullopt},
    MatchCase{"Ohm sign is not omega", uR"(ω)"_s, Flag::CaseInsensitive, u"\u2126"_s, std::nullopt},
    MatchCase{"capital omega is omega", uR"(ω)"_s, Flag::CaseInsensitive, u"\u03a9"_s, u"\u03a9"_s},
    MatchCase{"case-sensitive long s still matches itself", u"\u017f"_s, {}, u"s\u017f"_s, u"\u017f"_s},
    MatchCase{"Unicode mode folds the long s", uR"(s)"_s, Flag::CaseInsensitive | Flag::Unicode, u"\u017f"_s, u"\u017f"_s}
));
// clang-format on

TEST(EcmaRegex, capturedTextsComeFromTheOriginalSubject)
{
    // A high surrogate with no low half after it, at index 1 between x and y.
    const QString subject = u"x"_s + QChar(0xd83d) + u"y"_s;
    // The regex is a temporary that is gone after this statement, so the match has to remain
    // usable without it.
    const EcmaMatch m = EcmaRegex(uR"(x(.)y)").match(subject);
    ASSERT_TRUE(m.hasMatch());
    // The group must return the surrogate itself. A U+FFFD put in its place for matching would
    // fail here.
    EXPECT_EQ(m.captured(1), QString(QChar(0xd83d)));
    EXPECT_EQ(m.capturedStart(1), 1);
}

// With c as the subject, (a)? is skipped and has no value, while (b*) takes part and matches
// nothing at offset 0.
TEST(EcmaRegex, groupTellsANonParticipatingGroupApartFromAnEmptyOne)
{
    const EcmaMatch m = EcmaRegex(uR"((a)?(b*)c)").match(u"c");
    ASSERT_TRUE(m.hasMatch());
    EXPECT_EQ(m.group(1), std::nullopt);
    // A null QString equals an empty one, so this checks that the group has a value and that its
    // text is empty, not which of the two kinds of string it is.
    EXPECT_EQ(m.group(2), std::optional<QString>(QString()));
}

TEST(EcmaRegex, matchAtIsStickyAndMatchSearchesOn)
{
    // Takes digits with an optional fraction, or a fraction that starts with the point.
    const EcmaRegex number(uR"((?:\d+(?:\.\d*)?|\.\d+))");
    // The digits start at index 1, so a sticky attempt at 0 meets the letter and must fail without
    // moving on.
    EXPECT_FALSE(number.matchAt(u"a12", 0).hasMatch());
    // From index 1, \d+ takes 12 and \.\d* takes .5, and the plus sign ends the match.
    const EcmaMatch at = number.matchAt(u"a12.5+", 1);
    ASSERT_TRUE(at.hasMatch());
    EXPECT_EQ(at.captured(), u"12.5"_s);
    // The same regex may search forward here, and the start it reports counts from the beginning
    // of the subject.
    EXPECT_EQ(number.match(u"a12", 0).capturedStart(), 1);
}

// A broken pattern still gives an object. The error is read through isValid, and matching answers
// false.
TEST(EcmaRegex, invalidPatternNeverMatches)
{
    const EcmaRegex re(uR"((unclosed)");
    EXPECT_FALSE(re.isValid());
    // The subject contains the pattern's letters, so a fallback to literal matching would be
    // noticed.
    EXPECT_FALSE(re.test(u"unclosed"));
}

TEST(EcmaRegex, matchAllStepsOverEmptyMatchesByCharacter)
{
    // One code unit on without the Unicode flag, one code point on with it.
    const QString subject = u"a"_s + kGrin + u"b"_s;
    // The subject is a, D83D, DE00, b, which makes four code units and five positions with the end
    // included. Unicode mode leaves out position 2 because it lies inside the pair.
    for (const auto &[flags, expected] :
         {std::pair{Flags{}, QList<qsizetype>{0, 1, 2, 3, 4}},
          std::pair{Flags{Flag::Unicode}, QList<qsizetype>{0, 1, 3, 4}}}) {
        QList<qsizetype> starts;
        // There is no x in the subject, so every match is empty. The iteration has to move forward
        // by itself after each one, or it would stay at position 0.
        for (const EcmaMatch &m : EcmaRegex(uR"(x*)", flags).matchAll(subject))
            starts.append(m.capturedStart());
        EXPECT_EQ(starts, expected);
    }
}

TEST(EcmaRegex, capturesOfTextOutsideTheBasicPlaneAreCutFromTheOriginal)
{
    // This character shares its high half, D83D, with kGrin and differs only in the low half.
    const QString rocket = u"\U0001F680"_s;
    // In code units the first pair is at 0 and 1, the second at 2 and 3, the spaces at 4 and 6,
    // the third pair at 7 and 8, and the last two letters at 9 and 10.
    const QString subject = kGrin + rocket + u" и "_s + kGrin + u"ſK"_s;
    const EcmaMatch m = EcmaRegex(uR"(^(.+?) и (.{2})(ſk)$)", Flag::CaseInsensitive).match(subject);
    ASSERT_TRUE(m.hasMatch());
    EXPECT_EQ(m.captured(1), kGrin + rocket);
    EXPECT_EQ(m.capturedStart(1), 0);
    // Two characters outside the basic plane make four code units; a count of code points would
    // give 2.
    EXPECT_EQ(m.capturedLength(1), 4);
    // Without the Unicode flag .{2} takes two code units, which here are the two halves of one
    // pair.
    EXPECT_EQ(m.captured(2), kGrin);
    // The pattern spells the second letter in lower case, but the capture keeps the subject's
    // capital.
    EXPECT_EQ(m.captured(3), u"ſK"_s);
    // Without the Unicode flag the Kelvin sign in the pattern does not fold to the letter K, and
    // the next check shows that it still matches itself.
    EXPECT_FALSE(EcmaRegex(uR"(ſ\u212a)", Flag::CaseInsensitive).test(u"ſK"_s));
    EXPECT_TRUE(EcmaRegex(uR"(ſ\u212a)", Flag::CaseInsensitive).test(u"ſ\u212a"_s));

    // A group may end between the halves of a pair; the halves are the original code units.
    const EcmaMatch half = EcmaRegex(uR"(^(.)(.*)$)").match(kGrin + u"a"_s);
    ASSERT_TRUE(half.hasMatch());
    EXPECT_EQ(half.captured(1), QString(QChar(0xd83d)));
    // The second group starts at index 1, in the middle of the pair, so its text begins with a low
    // half.
    EXPECT_EQ(half.captured(2), QString(QChar(0xde00)) + u"a"_s);
    // The space is at code unit 2 but code point 1. An offset in the wrong unit would cut the
    // first pair apart.
    EXPECT_EQ(EcmaRegex(uR"(\s+)").replaceAll(kGrin + u" "_s + rocket, u"-"),
              kGrin + u"-"_s + rocket);
    // The same holds for split, where the comma is at code unit 2 and both neighbours must come
    // back whole.
    EXPECT_EQ(EcmaRegex(uR"(,)").split(kGrin + u","_s + rocket), (QList<QString>{kGrin, rocket}));
}

TEST(EcmaRegex, replaceAndSplit)
{
    const EcmaRegex spaces(uR"(\s+)");
    // Only the first run of blanks is replaced, and as a whole; the second run keeps its two
    // spaces.
    EXPECT_EQ(spaces.replaceFirst(u"a  b  c", u"_"), u"a_b  c"_s);
    // The no-break space is whitespace to \s, so it becomes a plain space too.
    EXPECT_EQ(spaces.replaceAll(u"a  b\u00a0c", u" "), u"a b c"_s);
    // With no match the text comes back unchanged.
    EXPECT_EQ(spaces.replaceFirst(u"abc", u"_"), u"abc"_s);
    // The blank after the first comma belongs to the separator, so it does not appear in the
    // second piece.
    EXPECT_EQ(EcmaRegex(uR"(,\s*)").split(u"a, b,c"), (QList<QString>{u"a"_s, u"b"_s, u"c"_s}));
    // A separator at the end leaves an empty last piece, which must not be dropped.
    EXPECT_EQ(EcmaRegex(uR"(,)").split(u"a,"), (QList<QString>{u"a"_s, QString()}));
}

TEST(EcmaRegex, loneSurrogatesAreReplacedWithoutChangingLength)
{
    const QString pair = QString(QChar(0xd83d)) + QChar(0xde00);
    // Four code units: a low half with nothing before it, a whole pair, and a high half with
    // nothing after it.
    const QString text = QString(QChar(0xde00)) + pair + QChar(0xd83d);
    const QString clean = withoutLoneSurrogates(text);
    // Each lone half is one code unit and so is U+FFFD. Equal length means that an offset found in
    // the result also fits the original text.
    ASSERT_EQ(clean.size(), text.size());
    // The pair in the middle must survive, so a half may only be judged together with its
    // neighbour.
    EXPECT_EQ(clean, QString(QChar(0xfffd)) + pair + QChar(0xfffd));
}

} // namespace
} // namespace corvel
