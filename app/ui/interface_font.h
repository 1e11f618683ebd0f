#pragma once

// The interface font follows the language in force: the platform's general font first, then
// the families that draw the language's own script as its readers expect. Left to the
// platform's fallback, one font draws every Chinese character, so Japanese text would show
// Chinese glyph forms beside Japanese kana.

#include <QString>
#include <QStringList>

namespace corvel {

// The families for a language code such as "ja" or "zh-Hans", the general family first. A
// family that is not installed is passed over when text is drawn.
QStringList interfaceFontFamilies(const QString &languageCode, const QString &generalFamily);

// Gives the application font the families for the language; its size and weight stay.
void applyInterfaceFont(const QString &languageCode);

} // namespace corvel
