#pragma once

// The page of one conversation: the chat's title with the back button, the header actions
// (rename, star, the action menu), the message list or the empty notice of a new chat, and
// the composer below.

#include "app/core/workspace.h"
#include "app/pages/chat_action.h"
#include "app/pages/composer_block.h"
#include "app/pages/message_list.h"
#include "app/ui/model_status.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QMenu;
class QStackedLayout;

namespace corvel {

class BrowserButtons;
class EmptyState;
class IconButton;
class PageFrame;

struct ChatPageProps
{
    struct Data
    {
        // The conversation; a chat not stored yet has the id "" and no messages, and shows
        // its draft title, or "Новый чат" without one.
        Chat chat;
        // The answer being produced for this chat, possibly empty; none when none runs.
        std::optional<QString> pendingAnswer;
        QList<ChatFile> files; // the whole library
        ModelStatusProps::Data model;
        ComposerBlockProps::Data composer;

        bool operator==(const Data &) const = default;
    };
    struct Actions
    {
        std::function<void(const QString &address)> onOpenSource;
        std::function<void()> onBack;
        // Given only for a stored chat while the shell is not busy.
        std::function<void()> onToggleFavorite;
        std::function<void(ChatAction)> onAction;
        std::function<void(const LibraryFile &)> onPreview;
        // Given only in the phone layout.
        std::function<void()> onBrowser;
        std::function<void()> onRename;
        // A transient message (a Russian source text), e.g. after copying code.
        std::function<void(const QString &message)> onMessage;
        ModelStatusProps::Actions model;
        ComposerBlockProps::Actions composer;
    };
    Data data;
    Actions actions;
};

// The entries of the action menu in order: the Russian source text and its action.
QList<QPair<QString, ChatAction>> chatMenuEntries(bool archived);

class ChatPage : public QWidget
{
    Q_OBJECT
public:
    explicit ChatPage(QWidget *parent = nullptr);

    void setProps(ChatPageProps props);
    const ChatPageProps &props() const { return m_props; }
    void setHeaderActions(const QList<QWidget *> &actions);
    // The answer being produced grew; only its entry changes.
    void setPendingAnswer(const QString &text);

    PageFrame *frame() const { return m_frame; }
    MessageList *messageList() const { return m_list; }
    EmptyState *emptyState() const { return m_empty; }
    ComposerBlock *composerBlock() const { return m_composer; }
    ModelStatus *modelStatus() const { return m_model; }
    IconButton *backButton() const { return m_back; }
    IconButton *browserButton() const { return m_browser; }
    IconButton *renameButton() const { return m_rename; }
    IconButton *starButton() const { return m_star; }
    IconButton *menuButton() const { return m_menuButton; }
    // The action menu as it would open now: first the header's buttons that a narrow column
    // folded into it, then the chat's actions.
    QMenu *makeMenu();
    // The header's buttons folded into the menu now, in header order.
    QList<IconButton *> foldedButtons() const;

    void focusComposer() { m_composer->focusMessage(); }

private:
    void applyHeader();
    void applyActions();
    void showHeader();
    void showTitle();
    BrowserButtons *browserButtons() const;

    ChatPageProps m_props;
    bool m_initialised = false;
    PageFrame *m_frame = nullptr;
    QStackedLayout *m_stack = nullptr;
    MessageList *m_list = nullptr;
    EmptyState *m_empty = nullptr;
    ComposerBlock *m_composer = nullptr;
    ModelStatus *m_model = nullptr;
    IconButton *m_back = nullptr;
    IconButton *m_browser = nullptr;
    IconButton *m_rename = nullptr;
    IconButton *m_star = nullptr;
    IconButton *m_menuButton = nullptr;
    QList<QPointer<QWidget>> m_shellActions;
    int m_headerStep = 0; // how far a narrow column has narrowed the header
};

} // namespace corvel
