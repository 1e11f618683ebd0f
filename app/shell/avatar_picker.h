#pragma once

// Lets the user choose a profile picture: the open dialog offers PNG, JPEG and WebP images,
// and the picked file is read, checked and re-encoded off the UI thread.

#include "platform/desktop/file_dialogs.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class QWidget;

namespace corvel {

// The file types the avatar dialog offers, under the label "Изображения" (translated).
desktop::FileTypeGroup avatarFileTypes();

// The avatar as base64 text of a PNG, or none when the dialog was cancelled. Throws what
// avatarFromFile throws, as it threw it (FileTooLarge above 1 MiB).
QCoro::Task<std::optional<QString>> pickAvatar(desktop::FileDialogs &dialogs, QWidget *parent);

} // namespace corvel
