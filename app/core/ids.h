#pragma once

// Identifiers of chats, folders, projects, library files and temporary files.

#include <QString>
#include <QStringView>

namespace corvel {

// 32 lower-case hexadecimal characters made from 16 bytes of the operating system's secure
// random source. Throws IoError when the source cannot be read.
QString newId();

// Whether the text is exactly 32 lower-case hexadecimal characters, the form of newId.
bool isValidId(QStringView id);

} // namespace corvel
