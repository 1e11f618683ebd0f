#pragma once

// One project: its description and its chats, a button that starts a chat in it, and a menu
// that edits or removes it.

#include "app/core/workspace.h"
#include "app/pages/chat_tile.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class QMenu;
class QScrollArea;
class QVBoxLayout;

namespace corvel {

class ElidedText;
class EmptyState;
class IconButton;
class PageFrame;

struct ProjectChatEntry
{
    Chat chat;
    ChatTileProps::Data tile;

    bool operator==(const ProjectChatEntry &) const = default;
};

struct ProjectPageProps
{
    struct Data
    {
        QString name;
        QString description;
        QList<ProjectChatEntry> chats; // in workspace order, archived ones included

        bool operator==(const Data &) const = default;
    };
    struct Actions
    {
        std::function<void()> onBack;
        std::function<void()> onNewChat;
        std::function<void(const Chat &)> onOpenChat;
        std::function<void()> onEdit;
        std::function<void()> onDelete;
    };
    Data data;
    Actions actions;
};

class ProjectPage : public QWidget
{
    Q_OBJECT
public:
    explicit ProjectPage(QWidget *parent = nullptr);

    void setProps(ProjectPageProps props);
    const ProjectPageProps &props() const { return m_props; }

    PageFrame *frame() const { return m_frame; }
    IconButton *backButton() const { return m_back; }
    IconButton *newChatButton() const { return m_newChat; }
    IconButton *menuButton() const { return m_menuButton; }
    ElidedText *description() const { return m_description; }
    EmptyState *emptyState() const { return m_empty; }
    QList<ChatTile *> tiles() const;
    // The project menu, made when its button is pressed.
    QMenu *openMenu();

private:
    void rebuild();
    void applyMetrics();

    ProjectPageProps m_props;
    bool m_initialised = false;
    PageFrame *m_frame = nullptr;
    IconButton *m_back = nullptr;
    IconButton *m_newChat = nullptr;
    IconButton *m_menuButton = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_list = nullptr;
    ElidedText *m_description = nullptr;
    EmptyState *m_empty = nullptr;
    QHash<QString, QPointer<ChatTile>> m_tiles;
};

} // namespace corvel
