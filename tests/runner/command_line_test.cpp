/*
 * Checks how raw program arguments become clean UTF-8 and what a second start of the program does
 * with them. Conversion turns invalid text into an empty argument and limits length in UTF-16
 * units, and the command line drops the program name but keeps the position of the rest. From that
 * list a second start raises the running instance, hands over one model path or exits.
 */
#include "runner/command_line.h"

#include <gtest/gtest.h>

namespace corvel::runner {
namespace {

TEST(ArgumentUtf8, KeepsValidTextAndEmptiesInvalidBytes)
{
    struct Case
    {
        QByteArray raw;
        QByteArray expected;
    } const cases[] = {
        {"model.corvel", "model.corvel"},
        {"\xd0\x9c\xd0\xbe\xd0\xb4\xd0\xb5\xd0\xbb\xd1\x8c",
         "\xd0\x9c\xd0\xbe\xd0\xb4\xd0\xb5\xd0\xbb\xd1\x8c"},
        {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
        {"bad\xff", ""},
        {"\xed\xa0\x80", ""}, // an encoded lone surrogate
        {"\xc0\xaf", ""},     // an overlong form
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(argumentUtf8(c.raw), c.expected) << c.raw.toHex().constData();
}

TEST(ArgumentUtf8, CutsAfterTheUnitLimitButNeverInsideAPair)
{
    // An ASCII letter takes one unit, so here the byte count equals the unit count and the five
    // extra letters are cut.
    const QByteArray ascii(kMaxArgumentUnits + 5, 'a');
    EXPECT_EQ(argumentUtf8(ascii).size(), kMaxArgumentUnits);

    // A four-byte character that straddles the limit leaves half a pair: the argument empties.
    const QByteArray straddling = QByteArray(kMaxArgumentUnits - 1, 'a') + "\xf0\x9f\x98\x80";
    EXPECT_EQ(argumentUtf8(straddling), QByteArray());
}

TEST(CommandLine, SkipsTheProgramAndKeepsEmptyArguments)
{
    char program[] = "corvel";
    char first[] = "a.corvel";
    char broken[] = "\xff";
    // There is no closing null entry, so the count passed below is what bounds the reading.
    char *argv[] = {program, first, broken};
    const auto arguments = commandLineUtf8(3, argv);
    ASSERT_EQ(arguments.size(), 2u);
    EXPECT_EQ(arguments[0], "a.corvel");
    EXPECT_EQ(arguments[1], "");
}

TEST(SecondStart, ActsByItsArguments)
{
    struct Case
    {
        std::vector<QByteArray> arguments;
        // Exactly one argument ending in .corvel, in upper or lower case, is handed over, and the
        // bare ending is enough. The ending has 7 bytes, so subtracting 7 gives total lengths of
        // 32768, which is accepted, and 32769, which is not.
        SecondStart expected;
    } const cases[] = {
        {{}, SecondStart::raiseRunning},
        {{".CORVEL"}, SecondStart::handOffModel},
        {{"/home/u/Model.CorVel"}, SecondStart::handOffModel},
        {{".corvel "}, SecondStart::exitAtOnce},
        {{"corvel"}, SecondStart::exitAtOnce},
        {{"a.corvel", "b.corvel"}, SecondStart::exitAtOnce},
        {{QByteArray(32768 - 7, 'a') + ".corvel"}, SecondStart::handOffModel},
        {{QByteArray(32769 - 7, 'a') + ".corvel"}, SecondStart::exitAtOnce},
        {{""}, SecondStart::exitAtOnce},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(secondStartAction(c.arguments), c.expected)
            << (c.arguments.empty() ? "(none)" : c.arguments.front().left(40).constData());
    }
}

} // namespace
} // namespace corvel::runner
