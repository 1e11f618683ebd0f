/*
 * Carries out what the user does with library files, local data, profile and settings. A coroutine
 * asks the user where needed, then hands the shell's perform an action and the text for its
 * failure. The action saves a changed copy of the current workspace and leaves disk work to
 * inWorker. New bytes are written before the record that names them, and old bytes are removed
 * after their record is gone, so a failure between the steps does not leave a record without its
 * file. QPointers are tested after waits because the objects may have died meanwhile.
 */
#include "app/shell/file_actions.h"

#include "app/core/ids.h"
#include "app/core/posix_file.h"
#include "app/core/translation.h"
#include "app/shell/in_worker.h"
#include "app/shell/shell_controller.h"
#include "base/errors.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <string>
#include <vector>

namespace corvel {

// This compiler destroys a lambda (or a braced temporary) written inside a co_await expression
// twice, so every job and action is put in a named variable before it is awaited.

namespace {

using namespace posix;

// These are source texts. Only kImagesLabel is translated in this code; the others are handed to
// the shell as they stand.
const QString kSaveFailed = QStringLiteral("Не удалось сохранить файл.");
const QString kDeleteTitle = QStringLiteral("Удалить файл?");
const QString kDeleteMessage =
    QStringLiteral("Локальная копия и её предпросмотр станут недоступны.");
const QString kDeleteFailed = QStringLiteral("Не удалось полностью удалить локальную копию.");
const QString kRenameTitle = QStringLiteral("Название файла");
const QString kRenameFailed = QStringLiteral("Не удалось переименовать файл.");
const QString kOpenFailed = QStringLiteral("Не удалось открыть файл.");
const QString kKindUnsupported = QStringLiteral("Открытие этого типа файла недоступно.");
const QString kNoApplication = QStringLiteral("На устройстве нет приложения для этого файла.");
const QString kExportFailed = QStringLiteral("Не удалось сохранить копию.");
const QString kExported = QStringLiteral("Копия сохранена.");
const QString kImportFailed = QStringLiteral("Не удалось импортировать файл.");
const QString kImagesLabel = QStringLiteral("Изображения");
// Names the same formats as imageExtensions and libraryImageTypes; a change to one needs the
// others changed too.
const QString kChooseImage = QStringLiteral("Выберите PNG, JPEG, WebP, GIF или BMP.");
const QString kResetTitle = QStringLiteral("Удалить локальные данные?");
const QString kResetMessage = QStringLiteral("Будут удалены чаты, локальные файлы и профиль.");
const QString kResetFailed = QStringLiteral("Не удалось удалить локальные данные.");
const QString kHistoryTitle = QStringLiteral("Очистить историю чатов?");
const QString kHistoryMessage = QStringLiteral("Все локальные чаты и папки будут удалены.");
const QString kHistoryFailed = QStringLiteral("Не удалось очистить историю.");
const QString kCacheFailed = QStringLiteral("Не удалось очистить кэш.");
const QString kCacheCleared = QStringLiteral("Кэш очищен.");
const QString kShowFolderFailed = QStringLiteral("Не удалось открыть папку.");
const QString kMoveFailed = QStringLiteral("Не удалось изменить папку хранения.");
// The limit in this text is not measured in profileAvatar, which only recognises a too-large
// failure from the picker. The same text also goes with a failed save of the workspace.
const QString kAvatarFailed = QStringLiteral("Аватар должен быть изображением размером до 1 МБ.");
const QString kSettingFailed = QStringLiteral("Не удалось сохранить настройку.");
const QString kProfileFailed = QStringLiteral("Не удалось сохранить профиль.");
const QString kNameTitle = QStringLiteral("Имя в локальном профиле");

// The longest file name the file systems in use accept, in bytes.
constexpr qsizetype kMaxNameBytes = 255;

// The path separator and the other characters that may not stand in a file name here. NUL is not
// among them, so cacheCopyName and exportFile test for it separately.
bool isForbidden(QChar c)
{
    switch (c.unicode()) {
    case u'\\':
    case u'/':
    case u':':
    case u'*':
    case u'?':
    case u'"':
    case u'<':
    case u'>':
    case u'|':
        return true;
    default:
        return false;
    }
}

// Lower case and without the dot, so a caller must bring an extension into that form before
// looking it up. The dialog filter and the check in import both use this list and so agree.
const QStringList &imageExtensions()
{
    static const QStringList extensions{QStringLiteral("png"),  QStringLiteral("jpg"),
                                        QStringLiteral("jpeg"), QStringLiteral("webp"),
                                        QStringLiteral("gif"),  QStringLiteral("bmp")};
    return extensions;
}

// Used to compare two extensions by what they stand for, so that "jpg" and "jpeg" count as equal;
// none covers whatever the library does not recognise.
enum class Kind
{
    none,
    image,
    text,
    pdf,
    office
};

// The kind a lower-case extension (without the dot) gives, by the library's own getters.
Kind kindOf(const QString &extension)
{
    // A made-up record such as "x.pdf" is put to the getters, which keeps this function in step
    // with the library's own idea of each type. An empty extension gives "x.".
    LibraryFile probe;
    probe.name = QStringLiteral("x.") + extension;
    if (probe.isImage())
        return Kind::image;
    if (probe.isText())
        return Kind::text;
    if (probe.isPdf())
        return Kind::pdf;
    if (probe.isOffice())
        return Kind::office;
    return Kind::none;
}

bool canOpenElsewhere(const LibraryFile &file)
{
    return file.isImage() || file.isOffice() || file.isPdf() || file.isText();
}

// Counts encoded bytes, not characters, because the file systems limit bytes: a Cyrillic letter
// takes two in UTF-8.
qsizetype nameBytes(const QString &name)
{
    return QFile::encodeName(name).size();
}

// Removes a file that may not exist; anything else that stops the removal is an error.
void removeIfPresent(const QString &path)
{
    // A file already gone counts as success, so a removal can be repeated. On a symbolic link
    // unlink takes the link and leaves its target.
    if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)
        ioFail(path, errno);
}

// Creates missing parents as well and succeeds when the folder already exists, so callers need not
// look first.
void makeFolders(const QString &path)
{
    if (!QDir().mkpath(path))
        throw IoError(path.toStdString(), "Cannot create folder");
}

// Copies a regular file to target through a temporary file beside it that is renamed over the
// target only once it is whole, so the target is the old file or the complete copy, never a
// part; the temporary file is removed on failure.
void copyWhole(const QString &source, const QString &target)
{
    const QString folder = QFileInfo(target).absolutePath();
    // The temporary file sits in the target's folder because rename cannot cross file systems. The
    // fresh id keeps parallel copies apart.
    const QString temp = folder + QStringLiteral("/.") + newId() + QStringLiteral(".tmp");
    try {
        // O_EXCL makes the copy fail if that name is taken, rather than write into someone else's
        // file.
        copyRegularFile(source, temp, O_CREAT | O_EXCL);
        if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(target).constData()) !=
            0)
            ioFail(target, errno);
    } catch (...) {
        ::unlink(QFile::encodeName(temp).constData());
        // The result of unlink is ignored so that the first error is the one reported.
        throw;
    }
    // Stands outside the try because the temporary name no longer exists after the rename. Syncing
    // the folder is what makes the new name last through a power loss.
    syncFolder(folder);
}

// Deletes the direct entries of the folder that are not folders themselves; links are removed,
// never followed. A missing folder has nothing to delete.
void clearFolderFiles(const QString &folder)
{
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) {
        if (errno == ENOENT)
            return;
        ioFail(folder, errno);
    }
    // The names are collected before anything is deleted, since readdir need not give a steady
    // listing of a folder that changes under it. They are copied because an entry is only good
    // until the next readdir call.
    std::vector<std::string> names;
    errno = 0;
    while (const dirent *entry = ::readdir(dir)) {
        const std::string name(entry->d_name);
        if (name != "." && name != "..")
            names.push_back(name);
    }
    // The descriptor belongs to dir and is closed by closedir, so it must not be closed
    // separately. Working relative to it keeps the deletions in the folder that was listed, even
    // if its path is renamed meanwhile.
    const int fd = ::dirfd(dir);
    try {
        for (const std::string &name : names) {
            struct stat st;
            // With AT_SYMLINK_NOFOLLOW a link to a folder is seen as a link, not as a folder, and
            // so is deleted below instead of being skipped. An entry that vanished since the
            // listing is passed over.
            if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno == ENOENT)
                    continue;
                ioFail(folder + u'/' + QFile::decodeName(name.c_str()), errno);
            }
            if (S_ISDIR(st.st_mode))
                continue;
            if (::unlinkat(fd, name.c_str(), 0) != 0 && errno != ENOENT)
                ioFail(folder + u'/' + QFile::decodeName(name.c_str()), errno);
        }
    } catch (...) {
        ::closedir(dir);
        throw;
    }
    ::closedir(dir);
}

// The files of records with a well-formed id; no other id can name a stored file.
QStringList storedPaths(const WorkspaceStore &store, const QList<LibraryFile> &files)
{
    // Leaving out malformed ids matters to reset: one such record would otherwise make localFile
    // throw before any file was removed.
    QStringList paths;
    for (const LibraryFile &file : files) {
        if (isValidId(file.id))
            paths << store.localFile(file);
    }
    return paths;
}

// Edits copies of the message lists and leaves the given chats as they were, so a failed save has
// nothing to undo. The order of chats, messages and ids is kept.
QList<Chat> withFileIdReplaced(const QList<Chat> &chats, const QString &from, const QString &to)
{
    QList<Chat> mapped;
    mapped.reserve(chats.size());
    for (const Chat &chat : chats) {
        QList<Message> messages = chat.messages;
        for (Message &message : messages) {
            for (QString &id : message.fileIds) {
                if (id == from)
                    id = to;
            }
        }
        mapped << chat.copyWith({.messages = std::move(messages)});
    }
    return mapped;
}

// Replaces in place, so the new id takes the old one's position; a list without the old id comes
// back the same.
QStringList withIdReplaced(QStringList ids, const QString &from, const QString &to)
{
    for (QString &id : ids) {
        if (id == from)
            id = to;
    }
    return ids;
}

// This and the two coroutines below are the answers given once FileActions is gone: the document
// page still gets a task it can await, with a result that means nothing was done.
QCoro::Task<std::optional<LibraryFile>> noFile()
{
    co_return std::nullopt;
}

QCoro::Task<bool> notDeleted()
{
    co_return false;
}

QCoro::Task<> nothing()
{
    co_return;
}

} // namespace

// Splits at the last dot and, together with fileExtension, gives the whole name back:
// "report.v2.pdf" is "report.v2" and ".pdf". A name whose only dot comes first, such as
// ".profile", is all base and has no extension.
QString fileBase(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot <= 0 ? name : name.left(dot);
}

// The dot is part of the result, so callers that compare with imageExtensions must drop it first.
QString fileExtension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot <= 0 ? QString() : name.mid(dot);
}

bool hasForbiddenCharacter(QStringView text)
{
    for (const QChar c : text) {
        if (isForbidden(c))
            return true;
    }
    return false;
}

// The id in front keeps library files with equal names apart in the cache, and gives the same file
// the same cache name as long as its name stays the same.
QString cacheCopyName(const LibraryFile &file)
{
    QString name = file.name;
    // Characters are replaced one for one, so "a/b:c.pdf" becomes "a_b_c.pdf" and can no longer
    // lead into another folder.
    for (QChar &c : name) {
        if (isForbidden(c) || c == QChar(u'\0'))
            c = u'_';
    }
    // A handler is chosen by the name's own extension; it must be the kind that was checked.
    const QString checked = file.extension();
    // Here, unlike in fileExtension, a leading dot counts: ".pdf" has the extension "pdf".
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString own = dot < 0 ? QString() : name.mid(dot + 1).toLower();
    if (kindOf(own) != kindOf(checked))
        name += u'.' + checked;

    const QString prefix = file.id + u'-';
    // With a prefix of 37 bytes, 218 are left for the name. If the extension is ".pdf", the stem
    // may take 214 of them, which is 107 Cyrillic letters in UTF-8.
    const qsizetype budget = kMaxNameBytes - nameBytes(prefix);
    if (nameBytes(name) <= budget)
        return prefix + name;
    // Only the stem is shortened, because the extension decides which application opens the copy.
    // It is looked up again since one may have been appended above.
    const qsizetype extensionAt = name.lastIndexOf(u'.');
    const QString extension = extensionAt < 0 ? QString() : name.mid(extensionAt);
    QString stem = extensionAt < 0 ? name : name.left(extensionAt);
    const qsizetype stemBudget = budget - nameBytes(extension);
    while (!stem.isEmpty() && nameBytes(stem) > stemBudget) {
        // One whole character at a time: a surrogate pair goes together.
        const qsizetype last = stem.size() - 1;
        // The test last > 0 keeps at(last - 1) in range when a single unit is left.
        const bool pair =
            last > 0 && stem.at(last).isLowSurrogate() && stem.at(last - 1).isHighSurrogate();
        stem.chop(pair ? 2 : 1);
    }
    return prefix + stem + extension;
}

// An edited image is named ".png" whatever it was before: "photo.jpg" becomes "photo.png" when it
// replaces the original, or "photo-1a2b3.png" as a copy whose fresh id begins with 1a2b3. Other
// files keep their extension.
QString editedFileName(const LibraryFile &item, DocumentSave mode, const QString &freshId)
{
    const QString extension = item.isImage() ? QStringLiteral(".png") : fileExtension(item.name);
    const QString base = fileBase(item.name);
    if (mode == DocumentSave::original)
        return base + extension;
    return base + u'-' + freshId.left(5) + extension;
}

// Five media types stand beside six extensions because "jpg" and "jpeg" share one. A new format
// has to be added to both lists.
desktop::FileTypeGroup libraryImageTypes()
{
    return {TranslationContext::tr(kImagesLabel),
            {QStringLiteral("image/png"), QStringLiteral("image/jpeg"),
             QStringLiteral("image/webp"), QStringLiteral("image/gif"),
             QStringLiteral("image/bmp")},
            imageExtensions()};
}

FileActions::FileActions(ShellController &shell, Options options, QObject *parent)
    : QObject(parent), m_shell(shell), m_options(std::move(options))
{}

// Nothing is cancelled here. Coroutines still waiting find their QPointer null at their next
// check, and jobs already given to a worker run to their end.
FileActions::~FileActions() = default;

DocumentPageProps FileActions::documentProps(const LibraryFile &file)
{
    // The page may outlive this object or the shell, so its callbacks hold guarded pointers and
    // give an empty answer once the target is gone.
    const QPointer<FileActions> self(this);
    const QPointer<ShellController> shell(&m_shell);
    DocumentPageProps props;
    props.item = file;
    props.localFile = [shell](const LibraryFile &f) {
        return shell ? shell->store().localFile(f) : QString();
    };
    // Plain forwarders: the member coroutines keep their own arguments, so nothing depends on
    // the page's copy of these callbacks while they run.
    props.saveDocument = [self](LibraryFile item, QByteArray bytes, DocumentSave mode) {
        return self ? self->saveDocument(std::move(item), std::move(bytes), mode) : noFile();
    };
    props.deleteFile = [self](LibraryFile f) {
        return self ? self->deleteFile(std::move(f)) : notDeleted();
    };
    props.renameFile = [self](LibraryFile f) {
        return self ? self->renameFile(std::move(f)) : noFile();
    };
    props.externalFile = [self](LibraryFile f) {
        return self ? self->externalFile(std::move(f)) : nothing();
    };
    props.exportFile = [self](LibraryFile f) {
        return self ? self->exportFile(std::move(f)) : nothing();
    };
    return props;
}

// Starts no shell action, so the shell is free for the actions that the page itself triggers. The
// wait lasts until showDocument's task ends.
QCoro::Task<> FileActions::preview(LibraryFile file)
{
    if (!m_options.showDocument)
        co_return;
    QCoro::Task<> shown = m_options.showDocument(documentProps(file));
    co_await std::move(shown);
}

QCoro::Task<std::optional<LibraryFile>>
FileActions::saveDocument(LibraryFile item, QByteArray bytes, DocumentSave mode)
{
    const QPointer<FileActions> self(this);
    // Shared between this coroutine and the action. It is filled by the action's last step, so an
    // empty result tells the page that the save did not run to its end.
    auto result = std::make_shared<std::optional<LibraryFile>>();
    ShellController::Action action = [self, item, bytes, mode, result]() -> QCoro::Task<> {
        ShellController &shell = self->m_shell;
        // A copy of the store, so the paths worked out after a wait belong to the same place the
        // bytes were written to.
        const WorkspaceStore store = shell.store();
        QFuture<LibraryFile> importing =
            store.importBytes(editedFileName(item, mode, newId()), bytes);
        const LibraryFile stored = co_await importing;
        const QString storedPath = store.localFile(stored);
        // No record names the new bytes yet, so they would be left behind for good. The removal is
        // started without waiting, as nothing here depends on it.
        if (!self) {
            inWorker([storedPath] { removeIfPresent(storedPath); });
            co_return;
        }

        // Read after the import, so changes made to the workspace during that wait are not
        // overwritten by an older state.
        const Workspace &current = shell.workspace();
        Workspace::Changes changes;
        if (mode == DocumentSave::original) {
            QList<LibraryFile> files = current.files;
            // Replacing in place keeps the file's position in the library. If its record has gone
            // in the meantime, the edited file is put first as a new one.
            const auto at = std::find_if(files.begin(), files.end(),
                                         [&](const LibraryFile &f) { return f.id == item.id; });
            if (at != files.end())
                *at = stored;
            else
                files.prepend(stored);
            changes.files = std::move(files);
            // The edited file has a new id, so messages that showed the old one must be pointed to
            // it, in the same save as the file list.
            changes.chats = withFileIdReplaced(current.chats, item.id, stored.id);
        } else {
            // A copy leaves the original record and the messages that use it alone.
            QList<LibraryFile> files = current.files;
            files.prepend(stored);
            changes.files = std::move(files);
        }
        const Workspace next = current.copyWith(changes);
        // C++ does not allow co_await inside a catch handler, so the exception is kept, the new
        // bytes are removed, and only then is it thrown again.
        std::exception_ptr failure;
        try {
            co_await shell.save(next);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            QFuture<void> removing = inWorker([storedPath] { removeIfPresent(storedPath); });
            co_await removing;
            std::rethrow_exception(failure);
        }
        if (!self)
            co_return;

        // Drafts and pending attachments also name files by id. They are moved to the new id
        // before the old bytes are deleted, so nothing still refers to them by then.
        if (mode == DocumentSave::original) {
            shell.replaceDraftFile(item.id, stored.id);
            shell.setAttachments(withIdReplaced(shell.attachments(), item.id, stored.id));
            const QString oldPath = store.localFile(item);
            QFuture<void> removing = inWorker([oldPath] { removeIfPresent(oldPath); });
            co_await removing;
        } else if (shell.attachments().contains(item.id)) {
            // A copy takes its original's place among the pending attachments, so the message
            // about to be sent carries the edited version.
            shell.setAttachments(withIdReplaced(shell.attachments(), item.id, stored.id));
        }
        *result = stored;
    };
    co_await m_shell.perform(std::move(action), kSaveFailed);
    co_return *result;
}

// The record is saved away first and the bytes removed second: if the save fails, the file is
// still listed and still there.
QCoro::Task<bool> FileActions::deleteFile(LibraryFile file)
{
    const QPointer<FileActions> self(this);
    const bool confirmed = co_await m_shell.confirm(kDeleteTitle, kDeleteMessage);
    if (!self || !confirmed)
        co_return false;
    ShellController::Action action = [self, file]() -> QCoro::Task<> {
        ShellController &shell = self->m_shell;
        const WorkspaceStore store = shell.store();
        QList<LibraryFile> files = shell.workspace().files;
        files.removeIf([&](const LibraryFile &f) { return f.id == file.id; });
        const Workspace next = shell.workspace().copyWith({.files = std::move(files)});
        co_await shell.save(next);
        const QString path = store.localFile(file);
        QFuture<void> removing = inWorker([path] { removeIfPresent(path); });
        co_await removing;
    };
    co_await m_shell.perform(std::move(action), kDeleteFailed);
    if (!self)
        co_return false;
    // The answer comes from the workspace, not from how the action went: it is true when no record
    // has the id, even if removing the bytes failed after the save.
    const QList<LibraryFile> &files = m_shell.workspace().files;
    co_return std::none_of(files.cbegin(), files.cend(),
                           [&](const LibraryFile &f) { return f.id == file.id; });
}

QCoro::Task<std::optional<LibraryFile>> FileActions::renameFile(LibraryFile file)
{
    const QPointer<FileActions> self(this);
    const std::optional<QString> answer =
        co_await m_shell.askText(kRenameTitle, fileBase(file.name));
    // A closed dialog, an empty name and a name with a forbidden character all end here without a
    // message and without touching the record.
    if (!self || !answer || answer->isEmpty() || hasForbiddenCharacter(*answer))
        co_return std::nullopt;
    // The user edits only the base, and the old extension is put back: "report.pdf" with the
    // answer "plan" becomes "plan.pdf". This keeps the file's type from changing with its name.
    const QString name = *answer + fileExtension(file.name);
    ShellController::Action action = [self, id = file.id, name]() -> QCoro::Task<> {
        ShellController &shell = self->m_shell;
        QList<LibraryFile> files = shell.workspace().files;
        // Only the record's name is changed; no file on disk is renamed by this action.
        for (LibraryFile &f : files) {
            if (f.id == id)
                f.name = name;
        }
        const Workspace next = shell.workspace().copyWith({.files = std::move(files)});
        co_await shell.save(next);
    };
    co_await m_shell.perform(std::move(action), kRenameFailed);
    if (!self)
        co_return std::nullopt;
    // Returns the record as the workspace holds it now, so the page shows the old name if the
    // rename did not take effect.
    for (const LibraryFile &f : m_shell.workspace().files) {
        if (f.id == file.id)
            co_return f;
    }
    co_return std::nullopt;
}

// The other application is given a copy in the cache, so whatever it writes there does not reach
// the library's own bytes.
QCoro::Task<> FileActions::externalFile(LibraryFile file)
{
    const QPointer<FileActions> self(this);
    ShellController::Action action = [self, file]() -> QCoro::Task<> {
        ShellController &shell = self->m_shell;
        // An unsupported type is an expected case: it gets its own note and ends the action
        // normally, instead of being reported as a failure to open.
        if (!canOpenElsewhere(file)) {
            shell.notify(kKindUnsupported);
            co_return;
        }
        const WorkspaceStore store = shell.store();
        const QString source = store.localFile(file);
        const QString cache = store.cache();
        const QString copy = cache + u'/' + cacheCopyName(file);
        QFuture<void> copying = inWorker([source, cache, copy] {
            // The cache folder may not exist yet, and the copy needs it for its temporary file. A
            // copy left from an earlier opening is replaced whole.
            makeFolders(cache);
            copyWhole(source, copy);
        });
        co_await copying;
        // Fetched after the wait, and only if this object still lives. The shared pointer then
        // keeps the launcher alive while it is awaited; having no launcher is reported like having
        // no application.
        const std::shared_ptr<desktop::Launcher> launcher =
            self ? self->m_options.launcher : nullptr;
        bool opened = false;
        if (launcher)
            opened = co_await launcher->openLocalFile(copy);
        if (self && !opened)
            self->m_shell.notify(kNoApplication);
    };
    co_await m_shell.perform(std::move(action), kOpenFailed);
}

QCoro::Task<> FileActions::exportFile(LibraryFile file)
{
    const QPointer<FileActions> self(this);
    ShellController::Action action = [self, file]() -> QCoro::Task<> {
        const std::shared_ptr<desktop::FileDialogs> dialogs = self->m_options.dialogs;
        if (!dialogs)
            co_return;
        // The suggestion is the file's name; a character that would make it a path is not
        // passed on.
        QString suggested = file.name;
        // Unlike cacheCopyName, this neither shortens the name nor corrects its extension, since
        // the user can still edit the suggestion.
        for (QChar &c : suggested) {
            if (isForbidden(c) || c == QChar(u'\0'))
                c = u'_';
        }
        const std::optional<QString> chosen =
            co_await dialogs->pickSaveFile(self->m_options.dialogParent, QString(), suggested);
        // A closed dialog ends the action silently, without the note that a copy was saved.
        if (!self || !chosen)
            co_return;
        const QString source = self->m_shell.store().localFile(file);
        const QString target = *chosen;
        // copyWhole replaces an existing target only once the copy is complete, so a failed export
        // over an older file leaves that file intact.
        QFuture<void> copying = inWorker([source, target] { copyWhole(source, target); });
        co_await copying;
        if (self)
            self->m_shell.notify(kExported);
    };
    co_await m_shell.perform(std::move(action), kExportFailed);
}

QCoro::Task<> FileActions::import(bool images, bool attach)
{
    const QPointer<FileActions> self(this);
    ShellController::Action action = [self, images, attach]() -> QCoro::Task<> {
        const std::shared_ptr<desktop::FileDialogs> dialogs = self->m_options.dialogs;
        if (!dialogs)
            co_return;
        QList<desktop::FileTypeGroup> accept;
        // An empty list sets no filter, so files of any type can be picked.
        if (images)
            accept << libraryImageTypes();
        const QStringList picked =
            co_await dialogs->pickFiles(self->m_options.dialogParent, QString(), false, accept);
        if (!self || picked.isEmpty())
            co_return;
        // Only the first path is imported, even if the dialog returns several.
        const QString path = picked.first();
        if (images) {
            const QString name = path.mid(path.lastIndexOf(u'/') + 1);
            // Tested whatever filter the dialog was given: "Pic.JPG" gives ".JPG", then "jpg", and
            // passes. A name without an extension gives an empty string and is refused with a
            // note.
            if (!imageExtensions().contains(fileExtension(name).mid(1).toLower())) {
                self->m_shell.notify(kChooseImage);
                co_return;
            }
        }
        QFuture<PickedFile> opening = inWorker([path] { return PickedFile::fromPath(path); });
        const PickedFile file = co_await opening;
        if (self)
            co_await self->saveAttachment(file, attach);
    };
    co_await m_shell.perform(std::move(action), kImportFailed);
}

// Starts no action of its own, so an exception goes to the caller; in import that is the running
// action, which carries the failure text.
QCoro::Task<> FileActions::saveAttachment(PickedFile file, bool attach)
{
    const QPointer<FileActions> self(this);
    const QPointer<ShellController> shell(&m_shell);
    const WorkspaceStore store = m_shell.store();
    QFuture<LibraryFile> importing = store.importFile(file);
    const LibraryFile stored = co_await importing;
    const QString storedPath = store.localFile(stored);
    std::exception_ptr failure;
    // The shell is guarded apart from this object. If only this object has gone, the file is still
    // recorded in the library but not attached.
    if (shell) {
        QList<LibraryFile> files = shell->workspace().files;
        files.prepend(stored);
        const Workspace next = shell->workspace().copyWith({.files = std::move(files)});
        try {
            co_await shell->save(next);
        } catch (...) {
            failure = std::current_exception();
        }
    } else {
        // A missing shell is treated as a failed save, so that the bytes, which no record will
        // ever name, are removed by the same path below.
        failure = std::make_exception_ptr(IoError(storedPath.toStdString(), "The shell is gone"));
    }
    if (failure) {
        QFuture<void> removing = inWorker([storedPath] { removeIfPresent(storedPath); });
        co_await removing;
        std::rethrow_exception(failure);
    }
    if (self && shell && attach) {
        QStringList attachments = shell->attachments();
        // Attached only after the save succeeded, so a pending attachment has a library record
        // from the start.
        attachments << stored.id;
        shell->setAttachments(attachments);
    }
}

QCoro::Task<> FileActions::reset()
{
    const QPointer<FileActions> self(this);
    const bool confirmed = co_await m_shell.confirm(kResetTitle, kResetMessage);
    if (!self || !confirmed)
        co_return;
    // Taken before the save, because the initial workspace that replaces the current one no longer
    // lists the files to be removed.
    const QList<LibraryFile> library = m_shell.workspace().files;
    ShellController::Action action = [self, library]() -> QCoro::Task<> {
        ShellController &shell = self->m_shell;
        shell.resetBrowser();
        const WorkspaceStore store = shell.store();
        // Saving the empty workspace comes before the deletions: if it fails, the library and its
        // files are both still complete.
        co_await shell.save(Workspace::initial());
        const QStringList paths = storedPaths(store, library);
        QFuture<void> removing = inWorker([paths] {
            for (const QString &path : paths)
                removeIfPresent(path);
        });
        co_await removing;
        if (!self)
            co_return;
        // Drafts are cleared and the home page shown only once the files are gone, so a failure on
        // the way leaves the user where they were.
        shell.clearDrafts();
        shell.showEmptyHome();
    };
    co_await m_shell.perform(std::move(action), kResetFailed);
}

// Affects chats and folders only; library files keep their records and their bytes.
QCoro::Task<> FileActions::clearHistory()
{
    const QPointer<FileActions> self(this);
    const bool confirmed = co_await m_shell.confirm(kHistoryTitle, kHistoryMessage);
    if (!self || !confirmed)
        co_return;
    ShellController::Action action = [self]() -> QCoro::Task<> {
        ShellController &shell = self->m_shell;
        const Workspace next =
            shell.workspace().copyWith({.chats = QList<Chat>(), .folders = QList<ChatFolder>()});
        co_await shell.save(next);
        if (!self)
            co_return;
        shell.clearDrafts();
        // The open chat and folder no longer exist in the saved workspace, so the shell must let
        // go of them after the save and not before.
        shell.forgetChatAndFolder();
    };
    co_await m_shell.perform(std::move(action), kHistoryFailed);
}

// Removes the copies made by externalFile, which are rebuilt at the next opening. Folders inside
// the cache are left, and a missing cache folder counts as cleared.
QCoro::Task<> FileActions::clearCache()
{
    const QPointer<FileActions> self(this);
    ShellController::Action action = [self]() -> QCoro::Task<> {
        const QString cache = self->m_shell.store().cache();
        QFuture<void> clearing = inWorker([cache] { clearFolderFiles(cache); });
        co_await clearing;
        if (!self)
            co_return;
        if (self->m_options.clearDecodedImages)
            self->m_options.clearDecodedImages();
        self->m_shell.notify(kCacheCleared);
    };
    co_await m_shell.perform(std::move(action), kCacheFailed);
}

QCoro::Task<> FileActions::showLocation()
{
    const QPointer<FileActions> self(this);
    ShellController::Action action = [self]() -> QCoro::Task<> {
        const QString root = self->m_shell.store().root();
        // A root that does not exist yet is created first, so the file manager has something to
        // show.
        QFuture<void> making = inWorker([root] { makeFolders(root); });
        co_await making;
        if (!self)
            co_return;
        const std::shared_ptr<desktop::Launcher> launcher = self->m_options.launcher;
        // A missing launcher and a failed start are both thrown, so perform handles them with the
        // same text as a folder that could not be created.
        if (!launcher || !launcher->showFolder(root))
            throw IoError(root.toStdString(), "No file manager could be started");
    };
    co_await m_shell.perform(std::move(action), kShowFolderFailed);
}

// The folder is picked before the action begins, unlike in exportFile and import, where the dialog
// is part of the action.
QCoro::Task<> FileActions::changeLocation()
{
    const QPointer<FileActions> self(this);
    const std::shared_ptr<desktop::FileDialogs> dialogs = m_options.dialogs;
    if (!dialogs)
        co_return;
    const std::optional<QString> chosen =
        co_await dialogs->pickFolder(m_options.dialogParent, QString());
    if (!self || !chosen)
        co_return;
    ShellController::Action action = [self, folder = *chosen]() -> QCoro::Task<> {
        ShellController &shell = self->m_shell;
        const WorkspaceStore store = shell.store();
        QFuture<WorkspaceStore> moving = store.relocate(folder, shell.workspace());
        const WorkspaceStore moved = co_await moving;
        // The shell changes over only after the move has succeeded. If relocate fails, this line
        // is not reached and the old store stays in use.
        if (self)
            shell.setStore(moved);
    };
    co_await m_shell.perform(std::move(action), kMoveFailed);
}

QCoro::Task<> FileActions::profileAvatar()
{
    const QPointer<FileActions> self(this);
    ShellController::Action action = [self]() -> QCoro::Task<> {
        // A copy of the function, because the coroutine it starts may use the function's captures,
        // and this object could be destroyed while that runs.
        const auto pick = self->m_options.pickAvatar;
        if (!pick)
            co_return;
        std::optional<QString> avatar;
        std::exception_ptr failure;
        try {
            avatar = co_await pick();
        } catch (...) {
            failure = std::current_exception();
        }
        // An oversized picture is this action's own failure, not the library's size limit.
        if (failure && isFileTooLarge(failure))
            throw FormatError("Avatar too large");
        if (failure)
            std::rethrow_exception(failure);
        if (!self || !avatar)
            co_return;
        ShellController &shell = self->m_shell;
        const Workspace next = shell.workspace().copyWith({.avatar = *avatar});
        co_await shell.save(next);
    };
    co_await m_shell.perform(std::move(action), kAvatarFailed);
}

// Needs a flag of its own, since an avatar left unset in the changes means that the current one
// stays.
QCoro::Task<> FileActions::removeAvatar()
{
    const QPointer<FileActions> self(this);
    ShellController::Action action = [self]() -> QCoro::Task<> {
        ShellController &shell = self->m_shell;
        const Workspace next = shell.workspace().copyWith({.clearAvatar = true});
        co_await shell.save(next);
    };
    co_await m_shell.perform(std::move(action), kProfileFailed);
}

QCoro::Task<> FileActions::editName()
{
    const QPointer<FileActions> self(this);
    const std::optional<QString> answer =
        co_await m_shell.askText(kNameTitle, m_shell.workspace().name);
    // Only a closed dialog stops here; unlike in renameFile, the text is not tested for being
    // empty or for forbidden characters.
    if (!self || !answer)
        co_return;
    ShellController::Action action = [self, name = *answer]() -> QCoro::Task<> {
        ShellController &shell = self->m_shell;
        const Workspace next = shell.workspace().copyWith({.name = name});
        co_await shell.save(next);
    };
    co_await m_shell.perform(std::move(action), kProfileFailed);
}

// Copies just the listed settings from the candidate into the current workspace. The candidate may
// be older than that, and saving it whole would bring back its chats and files. A new setting must
// be added here, or changing it has no effect.
QCoro::Task<> FileActions::changePreferences(Workspace candidate)
{
    const QPointer<FileActions> self(this);
    ShellController::Action action = [self, candidate]() -> QCoro::Task<> {
        ShellController &shell = self->m_shell;
        Workspace::Changes changes;
        changes.theme = candidate.theme;
        changes.language = candidate.language;
        changes.installedLanguages = candidate.installedLanguages;
        changes.reduceMotion = candidate.reduceMotion;
        changes.showBackdrop = candidate.showBackdrop;
        changes.animateNavigation = candidate.animateNavigation;
        changes.animateBrowser = candidate.animateBrowser;
        changes.navigationSize = candidate.navigationSize;
        changes.navigationSwipe = candidate.navigationSwipe;
        changes.replyStyle = candidate.replyStyle;
        changes.tamsoAutoSearch = candidate.tamsoAutoSearch;
        const Workspace next = shell.workspace().copyWith(changes);
        co_await shell.save(next);
    };
    co_await m_shell.perform(std::move(action), kSettingFailed);
}

// The counterpart of changePreferences for the window layout. The two sets of fields do not
// overlap, so saving one cannot undo the other.
QCoro::Task<> FileActions::desktopPreferences(Workspace candidate)
{
    const QPointer<FileActions> self(this);
    ShellController::Action action = [self, candidate]() -> QCoro::Task<> {
        ShellController &shell = self->m_shell;
        Workspace::Changes changes;
        // Unset, the current mode stays.
        changes.chatPaneMode = candidate.chatPaneMode;
        changes.chatWithBrowserPane = candidate.chatWithBrowserPane;
        changes.tabsPaneMode = candidate.tabsPaneMode;
        changes.navigationAtBottom = candidate.navigationAtBottom;
        changes.sidebarTips = candidate.sidebarTips;
        const Workspace next = shell.workspace().copyWith(changes);
        co_await shell.save(next);
    };
    co_await m_shell.perform(std::move(action), kSettingFailed);
}

// Text size has its own action and is not among the fields that changePreferences copies, so a
// change made to it in a candidate there is ignored.
QCoro::Task<> FileActions::setLargeText(bool largeText)
{
    const QPointer<FileActions> self(this);
    ShellController::Action action = [self, largeText]() -> QCoro::Task<> {
        ShellController &shell = self->m_shell;
        const Workspace next = shell.workspace().copyWith({.largeText = largeText});
        co_await shell.save(next);
    };
    co_await m_shell.perform(std::move(action), kSettingFailed);
}

} // namespace corvel
