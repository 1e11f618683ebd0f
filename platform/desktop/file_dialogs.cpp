/*
 * Each picker sets up a heap-allocated QFileDialog and hands it to one shared coroutine, which
 * opens it, waits for it to finish, reads the choice and schedules its deletion. Cancelling comes
 * back as an empty list, which the single-path pickers turn into no value.
 */
#include "platform/desktop/file_dialogs.h"

#include <QCoro/QCoroSignal>
#include <QFileDialog>
#include <QPointer>
#include <QStandardPaths>

namespace corvel::desktop {

namespace {

// Shows the dialog and gives the chosen paths; empty when it was cancelled or destroyed.
QCoro::Task<QStringList> run(QFileDialog *created)
{
    // A parent widget owns the dialog and may destroy it while this coroutine is suspended; the
    // guarded pointer then reads as null.
    QPointer<QFileDialog> dialog(created);
    // Closing must not delete the dialog, because selectedFiles() is read after it has finished.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    if (!dialog)
        co_return QStringList();
    const QStringList chosen =
        result == QDialog::Accepted ? dialog->selectedFiles() : QStringList();
    // Deletion is deferred, since this may be running inside the dialog's own finished signal.
    dialog->deleteLater();
    co_return chosen;
}

// "Label (*.a *.b)" for each group.
QStringList nameFilters(const QList<FileTypeGroup> &groups)
{
    QStringList filters;
    for (const FileTypeGroup &group : groups) {
        // The label "Images" with "png" and "jpg" gives "Images (*.png *.jpg)".
        QStringList patterns;
        for (const QString &extension : group.extensions)
            patterns << QStringLiteral("*.") + extension;
        filters << group.label + QStringLiteral(" (") + patterns.join(u' ') + u')';
    }
    return filters;
}

} // namespace

QCoro::Task<QStringList> QtFileDialogs::pickFiles(QWidget *parent, QString title, bool multiple,
                                                  QList<FileTypeGroup> accept)
{
    auto *dialog = new QFileDialog(parent, title);
    dialog->setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    if (!accept.isEmpty())
        dialog->setNameFilters(nameFilters(accept));
    co_return co_await run(dialog);
}

QCoro::Task<std::optional<QString>> QtFileDialogs::pickSaveFile(QWidget *parent, QString title,
                                                                QString suggestedName)
{
    auto *dialog = new QFileDialog(parent, title);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    // AnyFile accepts a name that does not exist yet, which a save needs.
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDirectory(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    dialog->selectFile(suggestedName);
    const QStringList chosen = co_await run(dialog);
    co_return chosen.isEmpty() ? std::nullopt : std::optional(chosen.first());
}

QCoro::Task<std::optional<QString>> QtFileDialogs::pickFolder(QWidget *parent, QString title)
{
    auto *dialog = new QFileDialog(parent, title);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    const QStringList chosen = co_await run(dialog);
    co_return chosen.isEmpty() ? std::nullopt : std::optional(chosen.first());
}

} // namespace corvel::desktop
