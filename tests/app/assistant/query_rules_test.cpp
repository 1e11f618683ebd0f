/*
 * Pins the text rules that turn a user's message into a search topic, or decide that there is
 * none. Each rule has its own parameterized suite over a table of RuleCase rows, and each test
 * body is a single call compared with the expected result. Many rows come in pairs on either side
 * of a limit, or show a near miss that must come back unchanged, so a loosened pattern fails as
 * surely as a broken one.
 */
#include "app/assistant/query_rules.h"

#include <gtest/gtest.h>

#include <QString>

#include <optional>

namespace corvel {
namespace {

using namespace Qt::StringLiterals;

// Result is whatever the rule under test returns: a QString, a bool or an optional QString. One
// row type and one PrintTo() thus serve all the suites.
template <typename Result> struct RuleCase
{
    const char *why;
    QString input;
    Result expected;
};

// Deduces Result from the row, so GoogleTest names a failing row by its reason whatever the rule
// returns.
template <typename Result> void PrintTo(const RuleCase<Result> &c, std::ostream *os)
{
    *os << c.why;
}

// count characters outside the Basic Multilingual Plane: two UTF-16 code units each.
QString emoji(int count)
{
    QString text;
    // Lets the tables show that limits count UTF-16 code units and not visible characters:
    // emoji(32) has 64 units and emoji(33) has 66, on either side of the 65-unit name limit,
    // though both are far below 65 characters.
    for (int i = 0; i < count; ++i)
        text += u"\U0001F600"_s;
    return text;
}

// Makes an optional result readable in a failure message; "(none)" keeps a missing value apart
// from an empty string.
std::string show(const std::optional<QString> &text)
{
    return text ? text->toStdString() : "(none)";
}

// ---- restoreRussianLayout ----

class RestoreRussianLayout : public ::testing::TestWithParam<RuleCase<QString>>
{};

// Text typed with the wrong keyboard layout is mapped key by key, so in "j,]trn" the comma becomes
// "б" and the bracket "ъ". That happens only after a known opening followed by a space and more
// text: "ghbdtn" and a bare "xnj nfrjt" stay as typed, and so does text holding a digit. Trimming
// and lower case also apply to repaired text alone.
TEST_P(RestoreRussianLayout, retypesOnlyTheRepairedOpenings)
{
    EXPECT_EQ(restoreRussianLayout(GetParam().input), GetParam().expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Examples, RestoreRussianLayout, ::testing::Values(
    RuleCase<QString>{"what is", u"xnj nfrjt rdfpfh"_s, u"что такое квазар"_s},
    RuleCase<QString>{"what is my name", u"rfr vtyz pjden?"_s, u"как меня зовут?"_s},
    RuleCase<QString>{"not a repaired opening", u"ghbdtn"_s, u"ghbdtn"_s},
    RuleCase<QString>{"text holding a digit", u"xnj nfrjt 2"_s, u"xnj nfrjt 2"_s},
    RuleCase<QString>{"capitals are retyped in lower case", u"XNJ NFRJT rdfpfh"_s, u"что такое квазар"_s},
    RuleCase<QString>{"brackets and quote keys", u"j xtv vs ujdjhbkb"_s, u"о чем мы говорили"_s},
    RuleCase<QString>{"surrounding white space is trimmed when repaired", u"  rnj nfrjq gtkt\t"_s, u"кто такой пеле"_s},
    RuleCase<QString>{"untouched text keeps its white space", u"  hello there  "_s, u"  hello there  "_s},
    RuleCase<QString>{"ordinary English is left alone", u"what is a quasar"_s, u"what is a quasar"_s},
    RuleCase<QString>{"Cyrillic text is left alone", u"что такое квазар"_s, u"что такое квазар"_s},
    RuleCase<QString>{"the opening alone without a following space", u"xnj nfrjt"_s, u"xnj nfrjt"_s},
    RuleCase<QString>{"hard sign key", u"xnj nfrjt j,]trn"_s, u"что такое объект"_s}
));
// clang-format on

// ---- referenceQuestion ----

class ReferenceQuestion : public ::testing::TestWithParam<RuleCase<QString>>
{};

// A name placed before its question is moved behind it: "Эйнштейн, кто такой?" becomes "Кто такой
// Эйнштейн?". The name keeps its capitals while the question words get a fixed spelling, so "КЮРИ
// КТО ТАКАЯ" gives "Кто такая КЮРИ?". With a name over 65 code units the text is left in its old
// order.
TEST_P(ReferenceQuestion, rewritesTheQuestion)
{
    EXPECT_EQ(referenceQuestion(GetParam().input), GetParam().expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Examples, ReferenceQuestion, ::testing::Values(
    RuleCase<QString>{"who is, after the name", u"Эйнштейн, кто такой?"_s, u"Кто такой Эйнштейн?"_s},
    RuleCase<QString>{"what is it, after the name", u"Квазар это что?"_s, u"Что такое Квазар?"_s},
    RuleCase<QString>{"can you tell me", u"А ты можешь рассказать про Луну"_s, u"про Луну"_s},
    RuleCase<QString>{"upper-case who is", u"  КЮРИ КТО ТАКАЯ  "_s, u"Кто такая КЮРИ?"_s},
    RuleCase<QString>{"tell me about it", u"Квазар, расскажи об этом"_s, u"Что такое Квазар?"_s},
    RuleCase<QString>{"tell me about this object", u"Пульсар, расскажите об этой звезде."_s, u"Что такое Пульсар?"_s},
    RuleCase<QString>{"can you tell me with a colon", u"можете мне рассказать: о Марсе"_s, u"о Марсе"_s},
    RuleCase<QString>{"a name over 65 characters stays", QString(66, u'ж') + u" кто такой"_s, QString(66, u'ж') + u" кто такой"_s},
    RuleCase<QString>{"a name of 65 characters", QString(65, u'ж') + u" кто такой"_s, u"Кто такой "_s + QString(65, u'ж') + u"?"_s},
    RuleCase<QString>{"plain text is trimmed only", u" что такое квазар "_s, u"что такое квазар"_s},
    RuleCase<QString>{"a name of 66 code units in 33 emoji stays", emoji(33) + u" это что?"_s, emoji(33) + u" это что?"_s},
    RuleCase<QString>{"a name of 64 code units in 32 emoji", emoji(32) + u" это что?"_s, u"Что такое "_s + emoji(32) + u"?"_s}
));
// clang-format on

// ---- wikipediaQuery ----

class WikipediaQuery : public ::testing::TestWithParam<RuleCase<QString>>
{};

// Strips the question's opening, its closing punctuation and a known tail such as "и кто его
// изобрёл". "открыл" is not among the tail verbs, so that row keeps the whole phrase. A name that
// stands before the question is found too. When stripping would leave nothing, as with "что такое
// ?", the input comes back whole.
TEST_P(WikipediaQuery, extractsTheTopic)
{
    EXPECT_EQ(wikipediaQuery(GetParam().input), GetParam().expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Examples, WikipediaQuery, ::testing::Values(
    RuleCase<QString>{"a verb outside the tail list stays", u"Что такое квазар и кто его открыл?"_s, u"квазар и кто его открыл"_s},
    RuleCase<QString>{"creator tail", u"Что такое радио и кто его изобрёл?"_s, u"радио"_s},
    RuleCase<QString>{"as a planet", u"кто такой Юпитер как планета"_s, u"Юпитер"_s},
    RuleCase<QString>{"bank name", u"сбер банк"_s, u"Сбербанк"_s},
    RuleCase<QString>{"nothing would remain", u"что такое ?"_s, u"что такое ?"_s},
    RuleCase<QString>{"upper-case opening and tail", u"ЧТО ТАКОЕ ЛАЗЕР, И КОГДА ЕГО ПРИДУМАЛИ?"_s, u"ЛАЗЕР"_s},
    RuleCase<QString>{"date tail", u"Что такое интернет и когда появился"_s, u"интернет"_s},
    RuleCase<QString>{"tail verb with Cyrillic ending", u"телефон, кто и когда его разработал"_s, u"телефон"_s},
    RuleCase<QString>{"English opening", u"Who invented the telephone?!"_s, u"the telephone"_s},
    RuleCase<QString>{"rewritten question", u"Эйнштейн, кто такой?"_s, u"Эйнштейн"_s},
    RuleCase<QString>{"upper-case bank name", u"СБЕРА БАНК"_s, u"Сбербанк"_s},
    RuleCase<QString>{"as a planet, accusative", u"расскажи о Марсе как планету"_s, u"Марсе"_s}
));
// clang-format on

// ---- hasSearchTopic ----

class HasSearchTopic : public ::testing::TestWithParam<RuleCase<bool>>
{};

// A follow-up phrase counts as bare only when it is the entire message: "А если?" has no topic,
// but "а если завтра дождь" has one. Case, punctuation and outer spaces make no difference.
TEST_P(HasSearchTopic, refusesBareFollowUps)
{
    EXPECT_EQ(hasSearchTopic(GetParam().input), GetParam().expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Examples, HasSearchTopic, ::testing::Values(
    RuleCase<bool>{"what if", u"А если?"_s, false},
    RuleCase<bool>{"what is it, with an ellipsis", u"что же это такое…"_s, false},
    RuleCase<bool>{"go ahead", u"go ahead!"_s, false},
    RuleCase<bool>{"a topic", u"что такое квазар"_s, true},
    RuleCase<bool>{"upper case follow-up", u"  ДАВАЙ!!  "_s, false},
    RuleCase<bool>{"so what is it", u"Так что это такое?"_s, false},
    RuleCase<bool>{"what, if", u"что, если"_s, false},
    RuleCase<bool>{"a follow-up with more words", u"а если завтра дождь"_s, true}
));
// clang-format on

// ---- canAutoSearch ----

class CanAutoSearch : public ::testing::TestWithParam<RuleCase<bool>>
{};

// A reference opening is required, and then the topic alone is judged: 80 characters pass and 81
// do not, with the opening left out of the count. Personal and secret words refuse the search as
// whole words, so "key" blocks and "keyboard" does not. The long s and the Kelvin sign are here
// because Unicode case folding equates them with "s" and "k"; the rule must fold ordinary capitals
// such as "KEY" without doing that.
TEST_P(CanAutoSearch, allowsOnlySafeReferenceQuestions)
{
    EXPECT_EQ(canAutoSearch(GetParam().input), GetParam().expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Examples, CanAutoSearch, ::testing::Values(
    RuleCase<bool>{"what is", u"что такое квазар"_s, true},
    RuleCase<bool>{"personal word", u"кто такой мой брат"_s, false},
    RuleCase<bool>{"bare pronoun", u"what is it"_s, false},
    RuleCase<bool>{"topic of 81 characters", u"что такое "_s + QString(81, u'я'), false},
    RuleCase<bool>{"topic of 80 characters", u"что такое "_s + QString(80, u'я'), true},
    RuleCase<bool>{"upper-case question", u"КТО ТАКОЙ ЭЙНШТЕЙН?"_s, true},
    RuleCase<bool>{"rewritten question", u"Эйнштейн, кто такой?"_s, true},
    RuleCase<bool>{"no reference opening", u"расскажи анекдот"_s, false},
    RuleCase<bool>{"bare follow-up", u"что это такое?"_s, false},
    RuleCase<bool>{"secret word in English", u"what is my password"_s, false},
    RuleCase<bool>{"secret word in Russian", u"что такое токен"_s, false},
    RuleCase<bool>{"key inside a word is fine", u"what is a keyboard"_s, true},
    RuleCase<bool>{"punctuation outside the allowed set", u"что такое C/C++"_s, false},
    RuleCase<bool>{"allowed signs", u"what is C++ (language)"_s, true},
    RuleCase<bool>{"Russian pronoun", u"кто такая она"_s, false},
    RuleCase<bool>{"a long s is not an s", u"what is pa\u017Fsword"_s, true},
    RuleCase<bool>{"a Kelvin sign is not a k", u"what is to\u212Aen"_s, true},
    RuleCase<bool>{"an ordinary capital still folds", u"what is a KEY"_s, false}
));
// clang-format on

// ---- referenceFallbackQuery ----

class ReferenceFallbackQuery : public ::testing::TestWithParam<RuleCase<std::optional<QString>>>
{};

// Applies to requests to explain or tell, so "что такое квазар" gives nothing although it names a
// topic. In "Ты можешь рассказать, explain gravity" the polite lead-in goes first and the explain
// opening after it, which leaves "gravity". A secret word or an 81-character topic also gives
// nothing.
TEST_P(ReferenceFallbackQuery, givesTheTopicOfAnExplainRequest)
{
    const auto topic = referenceFallbackQuery(GetParam().input);
    EXPECT_EQ(topic, GetParam().expected) << show(topic);
}

using OptionalCase = RuleCase<std::optional<QString>>;

// clang-format off
INSTANTIATE_TEST_SUITE_P(Examples, ReferenceFallbackQuery, ::testing::Values(
    OptionalCase{"tell about", u"Расскажи о квазарах!"_s, u"квазарах"_s},
    OptionalCase{"secret", u"объясни мой пароль"_s, std::nullopt},
    OptionalCase{"upper case", u"ОБЪЯСНИТЕ ФОТОСИНТЕЗ?!"_s, u"ФОТОСИНТЕЗ"_s},
    OptionalCase{"English", u"tell me about black holes"_s, u"black holes"_s},
    OptionalCase{"not an explain request", u"что такое квазар"_s, std::nullopt},
    OptionalCase{"about, long form", u"расскажите про Марс"_s, u"Марс"_s},
    OptionalCase{"can you tell me about", u"Ты можешь рассказать, explain gravity"_s, u"gravity"_s},
    OptionalCase{"topic of 81 characters", u"explain "_s + QString(81, u'x'), std::nullopt}
));
// clang-format on

// ---- codingReferenceQuery ----

class CodingReferenceQuery : public ::testing::TestWithParam<RuleCase<std::optional<QString>>>
{};

// The request is matched in any case, but the library name is returned as written. The name must
// end the request or be followed by punctuation: "numpy, please" gives "numpy", while "numpy
// arrays" gives nothing. It may have 40 characters, here "a" and 39 times "b". The gap before the
// word for code is limited to 60 code units: 30 emoji and a space make 61 and fail, 29 and a space
// make 59 and pass.
TEST_P(CodingReferenceQuery, findsTheLibrary)
{
    // Kept in a variable so that the value compared is also the one shown on failure.
    const auto library = codingReferenceQuery(GetParam().input);
    EXPECT_EQ(library, GetParam().expected) << show(library);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Examples, CodingReferenceQuery, ::testing::Values(
    OptionalCase{"with the library", u"Напиши пример кода с библиотекой requests"_s, u"requests"_s},
    OptionalCase{"using, then a comma", u"write code using numpy, please"_s, u"numpy"_s},
    OptionalCase{"no library", u"напиши код"_s, std::nullopt},
    OptionalCase{"upper-case request keeps the name as written", u"НАПИШИ КОД С БИБЛИОТЕКОЙ Pandas"_s, u"Pandas"_s},
    OptionalCase{"quoted name", u"покажи скрипт через библиотеку «httpx»"_s, u"httpx"_s},
    OptionalCase{"backquoted name and a question mark", u"show example with the library `boost`?"_s, u"boost"_s},
    OptionalCase{"name followed by more words", u"write code using numpy arrays"_s, std::nullopt},
    OptionalCase{"not a request for code", u"расскажи про библиотеку numpy"_s, std::nullopt},
    OptionalCase{"name of 40 characters", u"write code using a"_s + QString(39, u'b'), u"a"_s + QString(39, u'b')},
    OptionalCase{"name of 41 characters", u"write code using a"_s + QString(40, u'b'), std::nullopt},
    OptionalCase{"more than 60 characters before code", u"напиши "_s + QString(61, u'ж') + u" код using numpy"_s, std::nullopt},
    OptionalCase{"61 code units in 30 emoji before code", u"напиши "_s + emoji(30) + u" код с библиотекой requests"_s, std::nullopt},
    OptionalCase{"59 code units in 29 emoji before code", u"напиши "_s + emoji(29) + u" код с библиотекой requests"_s, u"requests"_s}
));
// clang-format on

} // namespace
} // namespace corvel
