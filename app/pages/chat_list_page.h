#pragma once

// The chat list: a search field, the filter chips and the matching folders and chats of the
// folder being shown. The search and the filter are the page's own: they live while the list
// stays in place (moving between folders keeps them) and are gone when the page is left.
// Back clears a search first, then goes up a folder, then leaves.

#include "app/core/workspace.h"
#include "app/pages/chat_list_entries.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>

class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace corvel {

class BackRegion;
class ChatTile;
class ChoiceChip;
class ElidedText;
class FolderTile;
class IconButton;
class PageFrame;

struct ChatListPageProps
{
    struct Data
    {
        QList<Chat> chats; // in workspace order
        QList<ChatFolder> folders;
        std::optional<ChatFolder> folder; // the folder shown; none at the top level

        bool operator==(const Data &) const = default;
    };
    struct Actions
    {
        std::function<void(const Chat &)> onOpenChat;
        std::function<void()> onNewChat;
        std::function<void(std::optional<QString> folderId)> onOpenFolder;
        std::function<void()> onNewFolder;
        std::function<void(const ChatFolder &)> onEditFolder;
        std::function<void(const ChatFolder &)> onDeleteFolder;
        std::function<void()> onBack;
    };
    Data data;
    Actions actions;
};

class ChatListPage : public QWidget
{
    Q_OBJECT
public:
    explicit ChatListPage(QWidget *parent = nullptr);
    ~ChatListPage() override;

    void setProps(ChatListPageProps props);
    const ChatListPageProps &props() const { return m_props; }
    void setHeaderActions(const QList<QWidget *> &actions);

    // Clears a search (or takes the focus from the field), else goes up a folder, else
    // runs the shell's back.
    void back();

    ChatFilter filter() const { return m_filter; }
    void setFilter(ChatFilter filter);
    const ChatListEntries &entries() const { return m_entries; }

    PageFrame *frame() const { return m_frame; }
    BackRegion *backRegion() const { return m_region; }
    QLineEdit *searchField() const { return m_search; }
    IconButton *closeSearchButton() const { return m_closeSearch; }
    IconButton *newFolderButton() const { return m_newFolder; }
    IconButton *newChatButton() const { return m_newChat; }
    IconButton *backButton() const { return m_backButton; }
    ChoiceChip *chip(ChatFilter filter) const;
    ElidedText *notice() const { return m_notice; }
    QScrollArea *list() const { return m_scroll; }
    // The rows shown, by id.
    ChatTile *chatTile(const QString &chatId) const;
    FolderTile *folderTile(const QString &folderId) const;
    // Rows made since the page was made; rows are kept by id across updates.
    int rowsCreated() const { return m_rowsCreated; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyMetrics();
    void applyHeader();
    void showHeader();
    void retranslate();
    void updateList();

    ChatListPageProps m_props;
    bool m_initialised = false;
    ChatFilter m_filter = ChatFilter::all;
    ChatListEntries m_entries;
    BackRegion *m_region = nullptr;
    PageFrame *m_frame = nullptr;
    IconButton *m_backButton = nullptr;
    IconButton *m_newFolder = nullptr;
    IconButton *m_newChat = nullptr;
    QLineEdit *m_search = nullptr;
    IconButton *m_closeSearch = nullptr;
    QList<ChoiceChip *> m_chips;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_rows = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
    ElidedText *m_notice = nullptr;
    QList<QPointer<QWidget>> m_shellActions;
    int m_headerStep = 0; // how far a narrow column has narrowed the header
    std::map<QString, QPointer<FolderTile>> m_folderTiles;
    std::map<QString, QPointer<ChatTile>> m_chatTiles;
    int m_rowsCreated = 0;
};

} // namespace corvel
