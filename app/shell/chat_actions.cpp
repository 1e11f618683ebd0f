/*
 * Carries out the changes a user makes to stored chats, projects and folders. The usual path is to
 * ask through a dialog, check that this object still exists and an answer came, build a named save
 * action, and hand it to the shell's perform. The action reads the workspace only when it runs,
 * copies it with the change and saves the copy; changes to a single chat share changeStoredChat
 * for this. Save actions capture the shell and plain values, at most with a flag in the caller's
 * frame, but not this object, which can be destroyed during a wait.
 */
#include "app/shell/chat_actions.h"

#include "app/core/ids.h"
#include "app/shell/shell_controller.h"

#include <QPointer>
#include <QSet>

#include <algorithm>

namespace corvel {

// This compiler destroys a lambda (or a braced temporary) written inside a co_await expression
// twice, so every action and every change is put in a named variable before it is awaited.

namespace {

const QString kChatTitle = QStringLiteral("Название чата");
const QString kMoveToProject = QStringLiteral("Переместить чат в проект");
const QString kMoveToFolder = QStringLiteral("Переместить в папку");
const QString kDeleteChat = QStringLiteral("Удалить чат?");
const QString kDeleteChatMessage =
    QStringLiteral("Сообщения этого чата будут удалены с устройства.");
const QString kRemoveProject = QStringLiteral("Удалить проект?");
const QString kRemoveProjectMessage = QStringLiteral("Чаты останутся в общей истории.");
const QString kNewFolder = QStringLiteral("Новая папка");
const QString kRenameFolder = QStringLiteral("Переименовать");
const QString kDeleteFolder = QStringLiteral("Удалить папку?");
const QString kDeleteFolderMessage =
    QStringLiteral("Чаты и вложенные папки будут перенесены на уровень выше.");
const QString kRenameFailed = QStringLiteral("Не удалось переименовать чат.");
const QString kMoveFailed = QStringLiteral("Не удалось переместить чат.");
const QString kArchiveFailed = QStringLiteral("Не удалось изменить архив.");
const QString kDeleteFailed = QStringLiteral("Не удалось удалить чат.");
const QString kFavoriteFailed = QStringLiteral("Не удалось обновить избранное.");
const QString kProjectFailed = QStringLiteral("Не удалось сохранить проект.");
const QString kProjectRemoveFailed = QStringLiteral("Не удалось удалить проект.");
const QString kFolderFailed = QStringLiteral("Не удалось сохранить папку.");
const QString kFolderDeleteFailed = QStringLiteral("Не удалось удалить папку.");

// Returns a pointer into the workspace's own list, or null when no chat has the id. It is good
// only while that list stays as it is, so use it before the next co_await and look the chat up
// again afterwards.
const Chat *storedChat(const Workspace &workspace, const QString &id)
{
    const auto it = std::find_if(workspace.chats.cbegin(), workspace.chats.cend(),
                                 [&](const Chat &c) { return c.id == id; });
    return it == workspace.chats.cend() ? nullptr : &*it;
}

const ChatFolder *storedFolder(const QList<ChatFolder> &folders, const QString &id)
{
    const auto it = std::find_if(folders.cbegin(), folders.cend(),
                                 [&](const ChatFolder &f) { return f.id == id; });
    return it == folders.cend() ? nullptr : &*it;
}

} // namespace

// Walks from the folder to the top, putting each parent's name in front. With A inside B and B
// inside A, the path of A starts as A, gains B, then stops because A is already in visited, giving
// "B / A". A folder that is its own parent yields just its own name.
QString folderPath(const QList<ChatFolder> &folders, const ChatFolder &folder)
{
    QStringList names{folder.name};
    QSet<QString> visited{folder.id};
    const ChatFolder *current = &folder;
    while (current->parentId && !visited.contains(*current->parentId)) {
        const ChatFolder *parent = storedFolder(folders, *current->parentId);
        if (!parent)
            break;
        visited.insert(parent->id);
        names.prepend(parent->name);
        current = parent;
    }
    return names.join(QStringLiteral(" / "));
}

ChatActions::ChatActions(ShellController &shell, Options options, QObject *parent)
    : QObject(parent), m_shell(shell), m_options(std::move(options))
{}

QString ChatActions::folderPath(const ChatFolder &folder) const
{
    // The qualified name is needed: inside the class the member of the same name hides the free
    // function.
    return corvel::folderPath(m_shell.workspace().folders, folder);
}

void ChatActions::startChat(bool focus)
{
    m_shell.startChat(focus);
}

void ChatActions::openChat(const Chat &chat)
{
    m_shell.openChat(chat);
}

// The chat is taken by value and lives in this coroutine's frame. The private methods take it by
// reference and still read it after their own dialogs, so they must be awaited here, not started
// and left.
QCoro::Task<> ChatActions::chatAction(Chat chat, ChatAction action)
{
    switch (action) {
    case ChatAction::rename:
        co_await rename(chat);
        break;
    case ChatAction::project:
        co_await moveToProject(chat);
        break;
    case ChatAction::folder:
        co_await moveToFolder(chat);
        break;
    case ChatAction::archive:
        co_await archive(chat);
        break;
    case ChatAction::remove:
        co_await remove(chat);
        break;
    }
}

// Turns a function from one chat to its changed copy into a guarded save. The function is called
// when perform runs the action, so it receives the record as it is then. A chat deleted in the
// meantime ends the action normally, with nothing saved and nothing thrown.
QCoro::Task<> ChatActions::changeStoredChat(QString chatId,
                                            std::function<Chat(const Chat &)> change,
                                            QString failureText)
{
    // Capturing the shell instead of this lets the action finish even if the ChatActions object
    // goes away during the save.
    ShellController::Action save = [&shell = m_shell, chatId,
                                    change = std::move(change)]() -> QCoro::Task<> {
        const Chat *stored = storedChat(shell.workspace(), chatId);
        if (!stored)
            co_return;
        Chat changed = change(*stored);
        co_await shell.replaceChat(std::move(changed));
    };
    co_await m_shell.perform(std::move(save), std::move(failureText));
}

QCoro::Task<> ChatActions::rename(const Chat &chat)
{
    // This object may be deleted while the dialog is open, so self is checked after the wait,
    // before any member is used.
    QPointer<ChatActions> self(this);
    const std::optional<QString> title = co_await m_shell.askText(kChatTitle, chat.title);
    if (!self || !title || title->isEmpty())
        co_return;
    std::function<Chat(const Chat &)> change = [title = *title](const Chat &stored) {
        Chat::Changes changes;
        changes.title = title;
        return stored.copyWith(changes);
    };
    co_await changeStoredChat(chat.id, std::move(change), kRenameFailed);
}

QCoro::Task<> ChatActions::moveToProject(const Chat &chat)
{
    QPointer<ChatActions> self(this);
    if (!m_options.chooseEntry)
        co_return;
    QStringList entries{QStringLiteral("Без проекта")};
    // The first entry means "no project" and has no id, so entry n belongs to ids[n - 1]. With two
    // projects there are three entries, and choosing 2 gives ids[1]. That is why the check below
    // lets the position equal ids.size().
    QStringList ids;
    for (const Project &project : m_shell.workspace().projects) {
        entries << project.name;
        ids << project.id;
    }
    const std::optional<int> chosen = co_await m_options.chooseEntry(kMoveToProject, entries);
    if (!self || !chosen || *chosen < 0 || *chosen > ids.size())
        co_return;
    const std::optional<QString> projectId =
        *chosen == 0 ? std::nullopt : std::optional<QString>(ids[*chosen - 1]);
    std::function<Chat(const Chat &)> change = [projectId](const Chat &stored) {
        Chat::Changes changes;
        changes.projectId = projectId;
        // A rename leaves changes.projectId empty as well, so this flag is what tells taking the
        // chat out of its project from leaving it there.
        changes.clearProject = !projectId;
        return stored.copyWith(changes);
    };
    co_await changeStoredChat(chat.id, std::move(change), kMoveFailed);
}

QCoro::Task<> ChatActions::moveToFolder(const Chat &chat)
{
    QPointer<ChatActions> self(this);
    if (!m_options.chooseEntry)
        co_return;
    QStringList entries{QStringLiteral("Без папки")};
    QStringList ids;
    for (const ChatFolder &folder : m_shell.workspace().folders) {
        entries << folderPath(folder);
        ids << folder.id;
    }
    const std::optional<int> chosen = co_await m_options.chooseEntry(kMoveToFolder, entries);
    if (!self || !chosen || *chosen < 0 || *chosen > ids.size())
        co_return;
    const std::optional<QString> folderId =
        *chosen == 0 ? std::nullopt : std::optional<QString>(ids[*chosen - 1]);
    std::function<Chat(const Chat &)> change = [folderId](const Chat &stored) {
        Chat::Changes changes;
        changes.folderId = folderId;
        changes.clearFolder = !folderId;
        return stored.copyWith(changes);
    };
    co_await changeStoredChat(chat.id, std::move(change), kMoveFailed);
}

// Flips the archived flag of the stored chat, then leaves the chat if it is on screen. The second
// step compares the shell's open chat with the copy passed in: archived false in the copy and true
// in the open chat means that the save went through. If both are equal, the view stays.
QCoro::Task<> ChatActions::archive(const Chat &chat)
{
    QPointer<ChatActions> self(this);
    std::function<Chat(const Chat &)> change = [](const Chat &stored) {
        Chat::Changes changes;
        changes.archived = !stored.archived;
        return stored.copyWith(changes);
    };
    co_await changeStoredChat(chat.id, std::move(change), kArchiveFailed);
    if (!self || m_shell.busy())
        co_return;
    // The chat leaves the list it was opened from; a failed save leaves it where it was.
    const Chat *open = m_shell.chat();
    if (m_shell.chatId() == chat.id && (!open || open->archived != chat.archived))
        m_shell.back();
}

QCoro::Task<> ChatActions::remove(const Chat &chat)
{
    QPointer<ChatActions> self(this);
    const bool confirmed = co_await m_shell.confirm(kDeleteChat, kDeleteChatMessage);
    if (!self || !confirmed)
        co_return;
    // The action sets this flag through a reference into this frame, which holds because perform
    // is awaited below. It turns true only after save returns, so a save that throws, or an action
    // that does not run, leaves it false and the chat is not forgotten.
    bool removed = false;
    ShellController::Action save = [&shell = m_shell, id = chat.id, &removed]() -> QCoro::Task<> {
        QList<Chat> chats;
        for (const Chat &c : shell.workspace().chats) {
            if (c.id != id)
                chats << c;
        }
        Workspace::Changes changes;
        changes.chats = std::move(chats);
        Workspace next = shell.workspace().copyWith(changes);
        co_await shell.save(std::move(next));
        removed = true;
    };
    co_await m_shell.perform(std::move(save), kDeleteFailed);
    if (self && removed)
        m_shell.forgetChat(chat.id);
}

// Touches no member after the wait, so it needs no self check. The flag is read from the stored
// chat, so two completed toggles cancel out even when both started from the same copy.
QCoro::Task<> ChatActions::toggleFavorite(Chat chat)
{
    std::function<Chat(const Chat &)> change = [](const Chat &stored) {
        Chat::Changes changes;
        changes.favorite = !stored.favorite;
        return stored.copyWith(changes);
    };
    co_await changeStoredChat(chat.id, std::move(change), kFavoriteFailed);
}

QCoro::Task<> ChatActions::renameDraft()
{
    QPointer<ChatActions> self(this);
    // The key is taken before the dialog so that the title goes to the draft it was asked for,
    // even if the user moves elsewhere meanwhile.
    const QString key = m_shell.draftKey();
    const QString initial = m_shell.titleDrafts().value(key);
    const std::optional<QString> title = co_await m_shell.askText(kChatTitle, initial);
    if (!self || !title || title->isEmpty())
        co_return;
    m_shell.setDraftTitle(key, *title);
}

QCoro::Task<> ChatActions::editProject(std::optional<Project> project)
{
    QPointer<ChatActions> self(this);
    if (!m_options.editProject)
        co_return;
    const std::optional<ProjectFields> fields = co_await m_options.editProject(project);
    if (!self || !fields)
        co_return;
    Project value;
    // The id is made outside the action so that the same value can be stored and afterwards opened
    // through setOpenProject.
    value.id = project ? project->id : newId();
    value.name = fields->name;
    value.description = fields->description;
    bool saved = false;
    ShellController::Action save = [&shell = m_shell, value, isNew = !project,
                                    &saved]() -> QCoro::Task<> {
        QList<Project> projects = shell.workspace().projects;
        if (isNew) {
            projects.prepend(value);
        } else {
            for (Project &p : projects) {
                if (p.id == value.id)
                    p = value;
            }
        }
        Workspace::Changes changes;
        changes.projects = std::move(projects);
        Workspace next = shell.workspace().copyWith(changes);
        co_await shell.save(std::move(next));
        saved = true;
    };
    co_await m_shell.perform(std::move(save), kProjectFailed);
    if (self && saved)
        m_shell.setOpenProject(value.id);
}

QCoro::Task<> ChatActions::removeProject(Project project)
{
    QPointer<ChatActions> self(this);
    const bool confirmed = co_await m_shell.confirm(kRemoveProject, kRemoveProjectMessage);
    if (!self || !confirmed)
        co_return;
    bool removed = false;
    ShellController::Action save = [&shell = m_shell, id = project.id,
                                    &removed]() -> QCoro::Task<> {
        const Workspace &current = shell.workspace();
        QList<Project> projects;
        for (const Project &p : current.projects) {
            if (p.id != id)
                projects << p;
        }
        // Projects and chats change in one workspace copy and one save, so no state is saved in
        // which chats still point at the removed project.
        QList<Chat> chats = current.chats;
        for (Chat &chat : chats) {
            if (chat.projectId == id) {
                Chat::Changes changes;
                changes.clearProject = true;
                chat = chat.copyWith(changes);
            }
        }
        Workspace::Changes changes;
        changes.projects = std::move(projects);
        changes.chats = std::move(chats);
        Workspace next = current.copyWith(changes);
        co_await shell.save(std::move(next));
        removed = true;
    };
    co_await m_shell.perform(std::move(save), kProjectRemoveFailed);
    if (self && removed)
        m_shell.setOpenProject(std::nullopt);
}

QCoro::Task<> ChatActions::editFolder(std::optional<ChatFolder> folder)
{
    QPointer<ChatActions> self(this);
    const QString &title = folder ? kRenameFolder : kNewFolder;
    const QString initial = folder ? folder->name : QString();
    const std::optional<QString> name = co_await m_shell.askText(title, initial);
    if (!self || !name || name->isEmpty())
        co_return;
    ChatFolder value;
    value.id = folder ? folder->id : newId();
    value.name = *name;
    // A new folder's parent is read after the dialog has closed, so it is the folder shown at that
    // moment; without one the folder goes to the top level.
    value.parentId = folder ? folder->parentId : m_shell.folderId();
    ShellController::Action save = [&shell = m_shell, value, isNew = !folder]() -> QCoro::Task<> {
        QList<ChatFolder> folders = shell.workspace().folders;
        if (isNew) {
            folders.append(value);
        } else {
            // Only the name changes: the folder may have moved up meanwhile.
            for (ChatFolder &f : folders) {
                if (f.id == value.id)
                    f.name = value.name;
            }
        }
        Workspace::Changes changes;
        changes.folders = std::move(folders);
        Workspace next = shell.workspace().copyWith(changes);
        co_await shell.save(std::move(next));
    };
    co_await m_shell.perform(std::move(save), kFolderFailed);
}

QCoro::Task<> ChatActions::deleteFolder(ChatFolder folder)
{
    QPointer<ChatActions> self(this);
    const bool confirmed = co_await m_shell.confirm(kDeleteFolder, kDeleteFolderMessage);
    if (!self || !confirmed)
        co_return;
    ShellController::Action save = [&shell = m_shell, id = folder.id]() -> QCoro::Task<> {
        const Workspace &current = shell.workspace();
        // The folder is read again because its parent may have changed since the dialog opened,
        // and the contents must go to the present parent. A folder already deleted ends the action
        // with nothing saved.
        const ChatFolder *stored = storedFolder(current.folders, id);
        if (!stored)
            co_return;
        // A folder that names itself as its parent (a hand-edited document) has none.
        const std::optional<QString> parent =
            stored->parentId == id ? std::nullopt : stored->parentId;
        // With A / B / C, deleting B gives C the parent A, and chats in B get A as their folder.
        // If B is at the top level, parent is empty: C becomes top level and the chats have their
        // folder cleared. Folders inside C are untouched, since they point at C.
        QList<ChatFolder> folders;
        for (const ChatFolder &f : current.folders) {
            if (f.id == id)
                continue;
            ChatFolder kept = f;
            if (kept.parentId == id)
                kept.parentId = parent;
            folders << kept;
        }
        QList<Chat> chats = current.chats;
        for (Chat &chat : chats) {
            if (chat.folderId == id) {
                Chat::Changes changes;
                changes.folderId = parent;
                changes.clearFolder = !parent;
                chat = chat.copyWith(changes);
            }
        }
        Workspace::Changes changes;
        changes.folders = std::move(folders);
        changes.chats = std::move(chats);
        Workspace next = current.copyWith(changes);
        co_await shell.save(std::move(next));
    };
    co_await m_shell.perform(std::move(save), kFolderDeleteFailed);
}

} // namespace corvel
