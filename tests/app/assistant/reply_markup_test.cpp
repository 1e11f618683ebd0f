/*
 * Checks the two stages that turn an answer into something to display: parseReplyBlocks splits the
 * text into prose and fenced code, and parseReplyInline splits text into plain, styled and
 * citation runs. Both run over tables whose rows pair an input with the full expected list, so a
 * wrong kind, text, language or order fails the row. The number reader behind citations is tested
 * separately at the edge of its range.
 */
#include "app/assistant/reply_markup.h"
#include "tests/support/qstring_printer.h"

#include <gtest/gtest.h>

#include <ostream>

namespace corvel {

// Stands in the same namespace as ReplyRun, outside the unnamed one, so that GoogleTest finds it
// by argument-dependent lookup and prints readable runs on a mismatch.
void PrintTo(const ReplyRun &run, std::ostream *os)
{
    *os << "{" << int(run.kind) << " \"" << run.text.toStdString() << "\" " << run.source << "}";
}

void PrintTo(const ReplyBlock &block, std::ostream *os)
{
    *os << "{" << (block.kind == ReplyBlock::Kind::code ? "code" : "prose") << " \""
        << block.text.toStdString() << "\" \"" << block.language.toStdString() << "\"}";
}

namespace {

using Kind = ReplyRun::Kind;

ReplyBlock prose(const char *text)
{
    return {ReplyBlock::Kind::paragraph, QString::fromUtf8(text), {}};
}

ReplyBlock code(const char *text, const char *language = "")
{
    return {ReplyBlock::Kind::code, QString::fromUtf8(text), QString::fromUtf8(language)};
}

ReplyRun plain(const char *text)
{
    return {Kind::plain, QString::fromUtf8(text), 0};
}

ReplyRun run(Kind kind, const char *text)
{
    return {kind, QString::fromUtf8(text), 0};
}

// Rebuilds the visible text from the number, so cite(7) reads "[7 ↗]" even when the input was
// "[007]".
ReplyRun cite(int n)
{
    return {Kind::citation, QStringLiteral("[%1 ↗]").arg(n), n};
}

// The line break next to a fence belongs to the fence: "Вот:\n```sql" leaves "Вот:". A final break
// with no fence after it stays in the prose, as in "б\n".
TEST(ReplyBlocks, FencesSplitTheAnswerIntoProseAndCode)
{
    struct Case
    {
        const char *why;
        QString text;
        QList<ReplyBlock> blocks;
    } const cases[] = {
        {"an empty answer is one empty paragraph", "", {prose("")}},
        {"blank lines stay inside the paragraph", "а\n\nб\n", {prose("а\n\nб\n")}},
        {"a fence with its language",
         "Вот:\n```sql\nselect 1;\n```\nГотово.",
         {prose("Вот:"), code("select 1;", "sql"), prose("Готово.")}},
        {"the language is trimmed; three backquotes alone give none",
         "```  python  \nx = 1\n```\n```\ny\n```",
         {code("x = 1", "python"), code("y")}},
        {"an unclosed fence still shows its code", "```js\na();\nb();", {code("a();\nb();", "js")}},
        {"a fence of blank lines shows nothing",
         "до\n```\n  \n\n```\nпосле",
         {prose("до"), prose("после")}},
        {"leading spaces make no fence", "  ```sql\nselect", {prose("  ```sql\nselect")}},
        {"text after a closing fence is ignored",
         "```\ncode\n``` trailing words\nнить",
         {code("code"), prose("нить")}},
        {"markup inside a fence stays as written",
         "```\n**a** [1] `b`\n```",
         {code("**a** [1] `b`")}},
        {"CRLF and lone CR are line breaks",
         "а\r\n```c\r\nint x;\r\n```\rб",
         {prose("а"), code("int x;", "c"), prose("б")}},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch; the row's text tells
    // which one failed.
    for (const Case &c : cases)
        EXPECT_EQ(parseReplyBlocks(c.text), c.blocks) << c.why;
}

// Unmatched markers join the plain text around them, so ", [0] и [3]" is one run. In "**a*" the
// first asterisk is left over and the other two make the italic pair.
TEST(ReplyInline, MatchesInOrderWithoutNesting)
{
    struct Case
    {
        const char *why;
        QString text;
        // The highest citation number that may link: "[007]" becomes a citation with 7 sources and
        // stays text with 6.
        int sources;
        QList<ReplyRun> runs;
    } const cases[] = {
        {"plain text is one run", "просто текст", 0, {plain("просто текст")}},
        {"bold, italic and code",
         "**жирный** и *курсив* и `код`",
         0,
         {run(Kind::bold, "жирный"), plain(" и "), run(Kind::italic, "курсив"), plain(" и "),
          run(Kind::code, "код")}},
        {"three asterisks: bold inside stray asterisks",
         "***a***",
         0,
         {plain("*"), run(Kind::bold, "a"), plain("*")}},
        {"two then one asterisk: italic after a stray one",
         "**a*",
         0,
         {plain("*"), run(Kind::italic, "a")}},
        {"markup does not nest", "*a `b` c*", 0, {run(Kind::italic, "a `b` c")}},
        {"markers across a line break stay as written", "**a\nb**", 0, {plain("**a\nb**")}},
        {"an empty pair is no markup", "** и `` и []", 0, {plain("** и `` и []")}},
        {"with two sources, [2] links; [0] and [3] stay",
         "см. [2], [0] и [3]",
         2,
         {plain("см. "), cite(2), plain(", [0] и [3]")}},
        {"leading zeros read as the number", "[007]", 7, {cite(7)}},
        {"a citation of a source that is not there", "[007]", 6, {plain("[007]")}},
        {"twenty digits are too many",
         "[12345678901234567890]",
         3,
         {plain("[12345678901234567890]")}},
        {"twenty digits that still fit", "[00000000000000000001]", 1, {cite(1)}},
        {"markup inside brackets", "[**1**]", 1, {plain("["), run(Kind::bold, "1"), plain("]")}},
        {"HTML is text",
         "<img src=x> <a href=\"y\">z</a>",
         1,
         {plain("<img src=x> <a href=\"y\">z</a>")}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parseReplyInline(c.text, c.sources), c.runs) << c.why;
}

// The limit is on the value, not on the digit count, which is why twenty digits made of zeros and
// a 1 still link above.
TEST(ReplyInline, CitationNumbersFitIn64Bits)
{
    EXPECT_EQ(citationNumber(u"9223372036854775807"), 9223372036854775807LL);
    // One more than the largest signed 64-bit value gives no number instead of wrapping round.
    EXPECT_EQ(citationNumber(u"9223372036854775808"), std::nullopt);
    // Zero is read as a number here; it is parseReplyInline that leaves "[0]" as text.
    EXPECT_EQ(citationNumber(u"0"), 0);
    EXPECT_EQ(citationNumber(u""), std::nullopt);
    EXPECT_EQ(citationNumber(u"1a"), std::nullopt);
}

} // namespace
} // namespace corvel
