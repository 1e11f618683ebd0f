/*
 * Runs calculate() over a table of typed requests, each paired with the number it must give or
 * with nothing when the text must be refused. One test body serves the whole table, so a further
 * rule is pinned by adding a row. The rows cover the opening phrase, number spelling, operator
 * order, and both sides of the limits on length, exponent and base.
 */
#include "app/assistant/calculator.h"

#include <gtest/gtest.h>

#include <QString>

#include <optional>

namespace corvel {
namespace {

using namespace Qt::StringLiterals;

struct CalculateCase
{
    // Printed by PrintTo() to identify the row when a check fails.
    const char *why;
    QString input;
    std::optional<double> expected;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// CalculateCase.
void PrintTo(const CalculateCase &c, std::ostream *os)
{
    *os << c.why;
}

class Calculate : public ::testing::TestWithParam<CalculateCase>
{};

TEST_P(Calculate, givesTheValueOrNothing)
{
    const CalculateCase &c = GetParam();
    const std::optional<double> value = calculate(c.input);
    if (!c.expected) {
        // The message is evaluated only when the check fails, and then value holds a number, so an
        // empty optional is not dereferenced here.
        EXPECT_EQ(value, std::nullopt) << *value;
        return;
    }
    // ASSERT leaves the test on an empty result, before the next line dereferences it.
    ASSERT_TRUE(value.has_value());
    // Compares within a few units in the last place, so ordinary floating-point rounding does not
    // fail a row.
    EXPECT_DOUBLE_EQ(*value, *c.expected);
}

// An expression of the given length after the opening phrase: "1+1+…+1" for an odd length,
// "10+1+…+1" for an even one.
QString expressionOfLength(int length)
{
    // Each step adds two characters, so the start decides the parity and the loop lands exactly on
    // length, which must be at least 1. For 120 it is "10" and 59 times "+1", worth 69; for 121 it
    // is "1" and 60 times "+1". The opening phrase is not counted.
    QString e = length % 2 ? u"1"_s : u"10"_s;
    while (e.size() < length)
        e += u"+1"_s;
    return u"посчитай "_s + e;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Examples, Calculate, ::testing::Values(
    CalculateCase{"sum", u"посчитай 2+2"_s, 4.0},
    CalculateCase{"power after equals sign", u"=2^10"_s, 1024.0},
    CalculateCase{"division sign and question mark", u"сколько будет 7÷2?"_s, 3.5},
    CalculateCase{"decimal comma", u"вычисли 1,5*2"_s, 3.0},
    CalculateCase{"final equals sign", u"посчитай 2+2="_s, 4.0},
    CalculateCase{"digits separated by a space join", u"посчитай 2 2"_s, 22.0},
    CalculateCase{"exponent above the limit", u"посчитай 2^21"_s, std::nullopt},
    CalculateCase{"missing closing parenthesis", u"= (1+2"_s, std::nullopt},
    CalculateCase{"division by zero is not finite", u"= 5/0"_s, std::nullopt},
    CalculateCase{"zero to the zero", u"= 0^0"_s, 1.0},
    CalculateCase{"no opening phrase", u"2+2"_s, std::nullopt},
    CalculateCase{"expression of 120 characters", expressionOfLength(120), 69.0},
    CalculateCase{"expression of 121 characters", expressionOfLength(121), std::nullopt},
    CalculateCase{"upper-case opening phrase", u"ПОСЧИТАЙ 3*3"_s, 9.0},
    CalculateCase{"mixed-case opening phrase", u"Сколько Будет 10-4"_s, 6.0},
    CalculateCase{"no-break space inside a number", u"посчитай 1\u00a0000+1"_s, 1001.0},
    CalculateCase{"narrow no-break space inside a number", u"= 2\u202f500/5"_s, 500.0},
    CalculateCase{"multiplication sign", u"= 6×7"_s, 42.0},
    CalculateCase{"power is right-associative", u"= 2^3^2"_s, 512.0},
    CalculateCase{"power binds tighter than a leading minus", u"= -2^2"_s, -4.0},
    CalculateCase{"negative exponent", u"= 2^-1"_s, 0.5},
    CalculateCase{"exponent of exactly 20", u"= 2^20"_s, 1048576.0},
    CalculateCase{"negative exponent above the limit", u"= 2^-21"_s, std::nullopt},
    CalculateCase{"base of exactly a billion", u"= 1000000000^2"_s, 1e18},
    CalculateCase{"base above a billion", u"= 1000000001^1"_s, std::nullopt},
    CalculateCase{"negative base with fractional exponent", u"= (-8)^0.5"_s, std::nullopt},
    CalculateCase{"precedence and parentheses", u"= 2+3*(4-1)/9"_s, 3.0},
    CalculateCase{"left-associative subtraction", u"= 10-4-3"_s, 3.0},
    CalculateCase{"left-associative division", u"= 64/4/2"_s, 8.0},
    CalculateCase{"number without integer part", u"= .5*4"_s, 2.0},
    CalculateCase{"number with trailing point", u"= 3.*2"_s, 6.0},
    CalculateCase{"repeated signs", u"= --+-3"_s, -3.0},
    CalculateCase{"two decimal points", u"= 1.2.3"_s, std::nullopt},
    CalculateCase{"dangling operator", u"= 2+"_s, std::nullopt},
    CalculateCase{"letters are refused", u"посчитай 2+x"_s, std::nullopt},
    CalculateCase{"empty parentheses", u"= ()"_s, std::nullopt},
    CalculateCase{"surplus closing parenthesis", u"= (1+2))"_s, std::nullopt},
    CalculateCase{"zero over zero", u"= 0/0"_s, std::nullopt},
    CalculateCase{"surrounding white space", u"  вычисли   7*6  "_s, 42.0}
));
// clang-format on

} // namespace
} // namespace corvel
