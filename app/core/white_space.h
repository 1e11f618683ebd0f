#pragma once

// White space as ECMAScript defines it (the set behind "\s" and String.prototype.trim): the
// WhiteSpace and LineTerminator code points, which include U+00A0, U+FEFF and every space
// separator. The one definition every trimming and white-space test of typed text uses.

#include <QString>
#include <QStringView>

namespace corvel {

bool isWhiteSpace(char16_t c);
bool containsWhiteSpace(QStringView text);
// The text without white space at either end.
QStringView trimWhiteSpace(QStringView text);

} // namespace corvel
