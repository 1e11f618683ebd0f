/*
 * Classifies single UTF-16 units, and builds the search and the trimming of a text on that one
 * test.
 */
#include "app/core/white_space.h"

namespace corvel {

bool isWhiteSpace(char16_t c)
{
    switch (c) {
    case u'\t':
    case u'\n':
    case 0x000B:
    case 0x000C:
    case u'\r':
    case u' ':
    case 0x00A0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF:
        return true;
    default:
        // U+200B, the zero width space, lies just outside this range and does not count.
        return c >= 0x2000 && c <= 0x200A;
    }
}

bool containsWhiteSpace(QStringView text)
{
    for (QChar c : text)
        if (isWhiteSpace(c.unicode()))
            return true;
    return false;
}

// The result points into the caller's characters, which must outlive it. Text that is all white
// space gives an empty view.
QStringView trimWhiteSpace(QStringView text)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && isWhiteSpace(text[begin].unicode()))
        ++begin;
    while (end > begin && isWhiteSpace(text[end - 1].unicode()))
        --end;
    return text.sliced(begin, end - begin);
}

} // namespace corvel
