/*
 * Runs the avatar choice as one coroutine: it waits for the open dialog, then for a worker that
 * turns the first picked file into avatar text.
 */
#include "app/shell/avatar_picker.h"

#include "app/core/translation.h"
#include "app/pages/profile_avatar.h"
#include "app/shell/in_worker.h"

#include <QCoro/QCoroFuture>
#include <QWidget>

namespace corvel {

desktop::FileTypeGroup avatarFileTypes()
{
    return {
        TranslationContext::tr("Изображения"),
        {QStringLiteral("image/png"), QStringLiteral("image/jpeg"), QStringLiteral("image/webp")},
        {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
         QStringLiteral("webp")}};
}

// `dialogs` is held by reference across the wait, so the caller must keep it alive until the task
// is done.
QCoro::Task<std::optional<QString>> pickAvatar(desktop::FileDialogs &dialogs, QWidget *parent)
{
    QList<desktop::FileTypeGroup> accept;
    accept << avatarFileTypes();
    const QString title = TranslationContext::tr("Выбрать аватар");
    const QStringList picked = co_await dialogs.pickFiles(parent, title, false, accept);
    if (picked.isEmpty())
        co_return std::nullopt;
    // Reading, decoding and encoding stay off the UI thread.
    const QString path = picked.first();
    // The path is captured by value, so the worker holds no reference into this coroutine.
    QFuture<QString> work = inWorker([path] { return avatarFromFile(path); });
    QString avatar = co_await work;
    co_return avatar;
}

} // namespace corvel
