#pragma once

// The shell's actions on how chats are organised: beginning and opening chats; renaming,
// moving, archiving, deleting and starring a chat; naming a chat that does not exist yet;
// creating, editing and removing projects; creating, renaming and deleting folders.
//
// Every change runs as a guarded action with its own failure text and is applied to the
// records as they are stored at the moment of saving, looked up by id in the current
// workspace: a dialog may stay open while an answer is stored into the same chat, and a
// copy taken when the dialog opened would erase it.

#include "app/core/workspace.h"
#include "app/pages/chat_action.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace corvel {

class ShellController;

// What the project dialog closes with.
struct ProjectFields
{
    QString name;
    QString description;

    bool operator==(const ProjectFields &) const = default;
};

// A folder's full path from the top level, its names joined with " / ". The walk up stops
// at a missing parent and at a parent already visited, so a loop of parents ends.
QString folderPath(const QList<ChatFolder> &folders, const ChatFolder &folder);

class ChatActions : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        // A list dialog: the position of the entry chosen, or none when dismissed. The
        // title is a Russian source text; the entries are shown as they are.
        std::function<QCoro::Task<std::optional<int>>(const QString &title, QStringList entries)>
            chooseEntry;
        // The project dialog for a project, or for a new one (none).
        std::function<QCoro::Task<std::optional<ProjectFields>>(std::optional<Project> project)>
            editProject;
    };

    // The shell must outlive the actions.
    ChatActions(ShellController &shell, Options options, QObject *parent = nullptr);

    // Begins a chat in the open project, else in the folder shown; refused while busy.
    void startChat(bool focus = true);
    void openChat(const Chat &chat);

    // One entry of the chat page's menu (and its rename button) for a stored chat.
    QCoro::Task<> chatAction(Chat chat, ChatAction action);
    // Flips the stored chat's favourite flag.
    QCoro::Task<> toggleFavorite(Chat chat);
    // Names the chat being begun; nothing is saved until its first message.
    QCoro::Task<> renameDraft();

    // A new project without an argument; the project opens once it is saved.
    QCoro::Task<> editProject(std::optional<Project> project = std::nullopt);
    // Its chats stay, without a project; the project page closes.
    QCoro::Task<> removeProject(Project project);

    // A new folder inside the folder shown without an argument, else a rename.
    QCoro::Task<> editFolder(std::optional<ChatFolder> folder = std::nullopt);
    // Its chats and folders move one level up.
    QCoro::Task<> deleteFolder(ChatFolder folder);

    QString folderPath(const ChatFolder &folder) const;

private:
    QCoro::Task<> rename(const Chat &chat);
    QCoro::Task<> moveToProject(const Chat &chat);
    QCoro::Task<> moveToFolder(const Chat &chat);
    QCoro::Task<> archive(const Chat &chat);
    QCoro::Task<> remove(const Chat &chat);
    // Saves the stored chat of that id as `change` makes it; nothing when it is gone.
    QCoro::Task<> changeStoredChat(QString chatId, std::function<Chat(const Chat &)> change,
                                   QString failureText);

    ShellController &m_shell;
    Options m_options;
};

} // namespace corvel
