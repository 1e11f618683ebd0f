/*
 * Recognizes a calculation request in a chat message and works out its value. calculate() cuts off
 * the opening phrase, brings the expression to one set of signs without white space, and runs a
 * recursive-descent parser over it, whose methods share one read position. The parser reports
 * malformed or oversized input by throwing FormatError, which calculate() turns into nullopt, so
 * the caller sees either a finite number or nothing.
 */
#include "app/assistant/calculator.h"

#include "app/core/ecma_regex.h"
#include "app/core/white_space.h"
#include "base/errors.h"

#include <charconv>
#include <cmath>
#include <string>

namespace corvel {

namespace {

QString trimmed(QStringView text)
{
    return trimWhiteSpace(text).toString();
}

constexpr qsizetype kMaxExpressionLength = 120;
constexpr double kMaxPowerBase = 1'000'000'000.0;
constexpr double kMaxPowerExponent = 20.0;

// Recursive descent over the characters of an expression that holds only digits, ".", the
// four operators, "^" and parentheses:
//   expression = term { ("+" | "-") term }
//   term       = unary { ("*" | "/") unary }
//   unary      = "-" unary | "+" unary | atom [ "^" unary ]
//   atom       = "(" expression ")" | number
// The exponent is a unary, so "^" is right-associative and binds tighter than a leading
// sign: -2^2 is -4, 2^3^2 is 512.
class Arithmetic
{
public:
    explicit Arithmetic(const QString &text) : m_text(text) {}

    qsizetype position() const { return m_pos; }

    // Stops without failing at the first character it cannot use, which is why calculate() must
    // compare position() with the length: "2)" yields 2 with position 1 of 2.
    double expression()
    {
        double value = term();
        while (true) {
            if (take(u'+'))
                value += term();
            else if (take(u'-'))
                value -= term();
            else
                return value;
        }
    }

private:
    bool take(char16_t c)
    {
        if (m_pos < m_text.size() && m_text[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }

    double term()
    {
        double value = unary();
        while (true) {
            if (take(u'*'))
                value *= unary();
            else if (take(u'/'))
                value /= unary();
            else
                return value;
        }
    }

    double unary()
    {
        if (take(u'-'))
            return -unary();
        if (take(u'+'))
            return unary();
        const double base = atom();
        if (!take(u'^'))
            return base;
        // Read as a unary, so 2^-1 gives 0.5. The limits apply to each power on its own: in 2^3^3
        // the outer exponent is already 27 and is refused.
        const double exponent = unary();
        if (std::fabs(exponent) > kMaxPowerExponent || std::fabs(base) > kMaxPowerBase)
            throw FormatError("Exponent is outside the calculator limits");
        return std::pow(base, exponent);
    }

    double atom()
    {
        if (take(u'(')) {
            const double value = expression();
            if (!take(u')'))
                throw FormatError("Missing closing parenthesis");
            return value;
        }
        return number();
    }

    double number()
    {
        // A second point ends the match: "1.2.3" reads 1.2 and leaves ".3", which the length check
        // in calculate() then refuses.
        static const EcmaRegex numberPattern(uR"((?:\d+(?:\.\d*)?|\.\d+))");
        const EcmaMatch m = numberPattern.matchAt(m_text, m_pos);
        if (!m)
            throw FormatError("Expected a number");
        // The match is ASCII digits and at most one ".", read without any locale.
        const std::string digits = m.captured().toStdString();
        double value = 0;
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (error != std::errc() || end != digits.data() + digits.size())
            throw FormatError("Expected a number");
        m_pos = m.capturedEnd();
        return value;
    }

    // Held by reference: the string must outlive the parser and stay unchanged while it reads.
    const QString &m_text;
    qsizetype m_pos = 0;
};

} // namespace

std::optional<double> calculate(QStringView text)
{
    static const EcmaRegex opening(
        uR"(^(?:посчитай\s*|вычисли\s*|сколько будет\s*|=\s*)(.+?)[?=]?$)",
        EcmaRegex::Flag::CaseInsensitive);
    static const EcmaRegex allowedCharacters(uR"(^[0-9+*/^().,\s-]+$)");
    static const EcmaRegex whiteSpace(uR"(\s+)");

    const EcmaMatch m = opening.match(trimmed(text));
    if (!m)
        return std::nullopt;
    QString e = trimmed(m.captured(1));
    e.replace(u'×', u'*').replace(u'÷', u'/');
    // White space still counts towards the length here. The cap also bounds how deep nested
    // parentheses and repeated signs can recurse.
    if (e.size() > kMaxExpressionLength || !allowedCharacters.test(e))
        return std::nullopt;
    e = whiteSpace.replaceAll(e, {});
    // Comes after the character check, which accepts both decimal marks; number() knows only the
    // point.
    e.replace(u',', u'.');

    Arithmetic parser(e);
    double value = 0;
    try {
        value = parser.expression();
    } catch (const FormatError &) {
        return std::nullopt;
    }
    // Floating-point division does not throw: 1/0 becomes infinity, and the finiteness test is
    // what refuses it.
    if (parser.position() != e.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace corvel
