#pragma once

// The shell's actions on the library's files and on the stored data as a whole: preview,
// storing an edited file, delete, rename, opening in another application, export, import;
// reset, clearing the history and the cache, showing and moving the data folder; the profile
// picture, the profile name and the preferences the settings page edits.
//
// Every action that changes something runs as a guarded action of the shell (one at a time, a
// call while another runs is dropped) with its own failure text, and every change of the
// workspace goes through the shell's save. File work runs on workers; the shell's state
// changes on the UI thread only. Each method may be called without awaiting it: the pages'
// callbacks start them and let them run.

#include "app/core/workspace.h"
#include "app/core/workspace_store.h"
#include "app/documents/document_page.h"
#include "platform/desktop/file_dialogs.h"
#include "platform/desktop/launcher.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringView>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace corvel {

class ShellController;

// The base of a file name: the text before its last "."; a name without a "." or whose only
// "." is its first character is its own base.
QString fileBase(const QString &name);
// The text from the last "." to the end, dot included; empty where fileBase is the whole name.
QString fileExtension(const QString &name);
// Whether the text holds one of the nine characters a typed name may not hold:
// \ / : * ? " < > |
bool hasForbiddenCharacter(QStringView text);

// The name of the copy of a library file that another application is given: the file's id,
// "-", then its name with each forbidden character (and NUL) replaced by "_". The application
// is chosen from the copy's extension, so a name whose own extension is of another kind than
// the file's checked one (a ".desktop" file with PDF content) gets the checked extension
// added. The name is cut, never inside a character, to fit 255 bytes on disk, keeping the
// extension.
QString cacheCopyName(const LibraryFile &file);

// The name an edited file is stored under: its base and its extension (".png" for an
// image); a copy adds "-" and the first 5 characters of `freshId` to the base.
QString editedFileName(const LibraryFile &item, DocumentSave mode, const QString &freshId);

// The open dialog's group for the images page and the composer's photo entry, labelled
// "Изображения" (translated).
desktop::FileTypeGroup libraryImageTypes();

class FileActions : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        std::shared_ptr<desktop::FileDialogs> dialogs;
        std::shared_ptr<desktop::Launcher> launcher;
        // Parent of the file dialogs.
        QPointer<QWidget> dialogParent;
        // Shows the document page as a full page over the window; completes when it is closed.
        std::function<QCoro::Task<>(DocumentPageProps)> showDocument;
        // Lets the user choose a profile picture: base64 text of a PNG, or none when cancelled.
        // Throws FileTooLarge for a picture above 1 MiB.
        std::function<QCoro::Task<std::optional<QString>>()> pickAvatar;
        // Forgets the pictures the interface keeps decoded in memory.
        std::function<void()> clearDecodedImages;
    };

    // The shell must outlive the actions.
    FileActions(ShellController &shell, Options options, QObject *parent = nullptr);
    ~FileActions() override;

    // What the document page is given for a file: the file, where its bytes are, and the
    // five actions below bound to this object.
    DocumentPageProps documentProps(const LibraryFile &file);
    // Shows the document page for the file; completes when the page is closed.
    QCoro::Task<> preview(LibraryFile file);
    // Stores edited bytes in place of the file, or as a copy placed first in the library. The
    // file that now holds them, or none when the action failed or did not run.
    QCoro::Task<std::optional<LibraryFile>> saveDocument(LibraryFile item, QByteArray bytes,
                                                         DocumentSave mode);
    // Asks, then deletes the record and its bytes; true when no file with that id remains.
    QCoro::Task<bool> deleteFile(LibraryFile file);
    // Asks for a new base name; the file as the library holds it afterwards (renamed after
    // success), or none when it was cancelled or the file is gone.
    QCoro::Task<std::optional<LibraryFile>> renameFile(LibraryFile file);
    // Opens a copy from the cache folder in the desktop's application for its kind.
    QCoro::Task<> externalFile(LibraryFile file);
    // Writes a copy where the user chooses, whole or not at all.
    QCoro::Task<> exportFile(LibraryFile file);
    // Picks a file (only the image types when `images`) and adds it to the library, first,
    // and to the message being written when `attach`.
    QCoro::Task<> import(bool images, bool attach = false);
    // Adds a picked file to the library: its bytes, then the workspace, which drops the bytes
    // again when it cannot be stored. Part of a guarded action; throws what failed.
    QCoro::Task<> saveAttachment(PickedFile file, bool attach);

    // Asks, then stores the default workspace and deletes the library's bytes; the setup
    // follows. The cache, the model and the data folder's place are kept.
    QCoro::Task<> reset();
    // Asks, then stores the workspace without chats and folders.
    QCoro::Task<> clearHistory();
    // Deletes the files and links in the cache folder (not its sub-folders) and the decoded
    // pictures kept in memory.
    QCoro::Task<> clearCache();
    // Opens the data folder in the desktop's file manager.
    QCoro::Task<> showLocation();
    // Asks for a folder and moves the data into "Corvel Workspace" inside it.
    QCoro::Task<> changeLocation();
    // Lets the user choose a profile picture and stores it.
    QCoro::Task<> profileAvatar();
    // Removes the profile picture.
    QCoro::Task<> removeAvatar();
    // Asks for the profile name and stores it.
    QCoro::Task<> editName();

    // Stores the appearance, language and reply preferences of `candidate` (a copy of the
    // workspace with the change made): theme, language, installed languages, reduced motion,
    // backdrop, the two animations, the bottom bar's size and swipe, reply style and
    // automatic search. Nothing else is taken from it.
    QCoro::Task<> changePreferences(Workspace candidate);
    // Stores the desktop layout preferences of `candidate`: the chat rail's mode (kept when
    // the candidate has none), the rail beside the browser, the tabs rail, the navigation at
    // the bottom and the rail tips.
    QCoro::Task<> desktopPreferences(Workspace candidate);
    QCoro::Task<> setLargeText(bool largeText);

private:
    ShellController &m_shell;
    Options m_options;
};

} // namespace corvel
