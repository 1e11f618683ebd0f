#pragma once

// The chat's calculator: "посчитай 2+2", "= 2^10", "сколько будет 7÷2?".

#include <QStringView>

#include <optional>

namespace corvel {

// The value of the arithmetic expression after one of the calculator's opening phrases, or
// nullopt when the text is not a calculation, the expression is malformed or exceeds the
// calculator's limits, or the value is not finite. Numbers take "." or "," as the decimal
// mark, and white space inside an expression is ignored ("2 2" reads as 22).
std::optional<double> calculate(QStringView text);

} // namespace corvel
