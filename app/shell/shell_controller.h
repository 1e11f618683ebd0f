#pragma once

// The controller of the running application. It owns the current workspace and its store,
// what is open, the composer's contents with one draft per place, and the one guarded path
// through which every change is made: an action runs under `perform`, builds a new
// Workspace with copyWith and hands it to `save`, which writes it whole before it replaces
// the value in memory. Views read this state and call these methods; they never write the
// workspace themselves.

#include "app/core/workspace.h"
#include "app/core/workspace_store.h"
#include "app/ui/destination.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace corvel {

class TamsoWeights;

// What the controller asks of the window: the transient message bar and two small dialogs.
struct ShellUi
{
    // Shows a Russian source text, translated, in the message bar.
    std::function<void(const QString &message)> showMessage;
    // The entered text trimmed, or none when cancelled.
    std::function<QCoro::Task<std::optional<QString>>(const QString &title, const QString &initial)>
        askText;
    std::function<QCoro::Task<bool>(const QString &title, const QString &message)> confirm;
};

// Unsent composer contents of one place.
struct ComposerDraft
{
    QStringList files;
    QString text;
};

class ShellController : public QObject
{
    Q_OBJECT
public:
    using ChangedHook = std::function<void(const Workspace &)>;
    using Action = std::function<QCoro::Task<>()>;

    ShellController(WorkspaceStore store, Workspace workspace, QList<LanguagePack> languages,
                    ChangedHook onChanged, ShellUi ui, QObject *parent = nullptr);
    ~ShellController() override;

    const Workspace &workspace() const { return m_workspace; }
    const WorkspaceStore &store() const { return m_store; }
    // The store that a relocation gave; every later save goes to its data root.
    void setStore(WorkspaceStore store);
    const QList<LanguagePack> &languages() const { return m_languages; }

    // The composer. The view reports every edit; navigation replaces the contents.
    const QString &input() const { return m_input; }
    void setInput(const QString &text) { m_input = text; }
    const QStringList &attachments() const { return m_attachments; }
    void setAttachments(const QStringList &ids);

    Destination destination() const { return m_destination; }
    const std::optional<QString> &chatId() const { return m_chatId; }
    const std::optional<QString> &projectId() const { return m_projectId; }
    const std::optional<QString> &folderId() const { return m_folderId; }
    bool newChat() const { return m_newChat; }
    bool busy() const { return m_busy; }

    // Desktop browser pane and drag state, kept here so the layout survives rebuilds.
    bool browserVisible() const { return m_browserVisible; }
    bool browserOnLeft() const { return m_browserOnLeft; }
    std::optional<double> dragSidebarWidth() const { return m_dragSidebarWidth; }
    std::optional<double> dragBrowserFraction() const { return m_dragBrowserFraction; }
    double areaWidth() const { return m_areaWidth; }

    // Titles given to chats that do not exist yet, by draft key.
    const QHash<QString, QString> &titleDrafts() const { return m_titleDrafts; }
    // Unsent composer contents of the places left, by draft key.
    const QHash<QString, ComposerDraft> &drafts() const { return m_drafts; }
    // In every kept draft, the library file `from` becomes `to` (a file stored anew).
    void replaceDraftFile(const QString &from, const QString &to);
    // Forgets every kept draft and every title given to a chat not begun yet.
    void clearDrafts();

    // The live browser data and a search provider chosen but not saved yet; both go into
    // the next save.
    const BrowserData &browserData() const { return m_browserData; }
    void setBrowserData(const BrowserData &data) { m_browserData = data; }
    const std::optional<SearchProvider> &pendingProvider() const { return m_pendingProvider; }
    void setPendingProvider(SearchProvider provider) { m_pendingProvider = provider; }
    // Empty browser data and no pending provider; the browser's tab sets and its save retry
    // follow through browserReset.
    void resetBrowser();

    // Navigation. Each is refused while an action runs, except going up a folder.
    void select(Destination destination);
    void navigate(const std::function<void()> &change);
    void back();
    QString draftKey() const;
    // Begins a chat in the open project, else in the chats section (in the folder shown).
    void startChat(bool focus = true);
    void openChat(const Chat &chat);
    void openProject(const QString &projectId);
    // Shows a folder of the chats section; not a navigation, so the composer stays.
    void openFolder(std::optional<QString> folderId);

    bool inChat() const;
    const Chat *chat() const;
    const Project *project() const;
    const ChatFolder *folder() const;

    // Runs one action at a time; a call while another runs is dropped. Errors never escape:
    // the user sees `failureText`, or the size message for an oversized file.
    QCoro::Task<> perform(Action action, QString failureText);
    void notify(const QString &message);
    // Writes `next` (with the live browser data and a pending provider) and only then makes
    // it current. Throws what the store throws; the current workspace is then unchanged.
    QCoro::Task<> save(Workspace next);
    // Saves the workspace with every chat of that id replaced, order kept.
    QCoro::Task<> replaceChat(Chat chat);
    QCoro::Task<std::optional<QString>> askText(const QString &title, const QString &initial);

    // Clamps to 75..160 and, when that differs from the stored zoom, saves it as a guarded
    // action; the root view hears of the change through its hook.
    void setZoom(int percent);
    QCoro::Task<bool> confirm(const QString &title, const QString &message);

    // The local model, once one has loaded; replies share it read-only.
    const std::shared_ptr<const TamsoWeights> &model() const { return m_model; }
    void setModel(std::shared_ptr<const TamsoWeights> model);

    // The answer in progress: the chat it is for (none while idle) and the reply text
    // streamed so far, which is kept here only until the answer is stored.
    const std::optional<QString> &answeringChatId() const { return m_answeringChatId; }
    bool answering() const { return m_answeringChatId.has_value(); }
    const QString &partialAnswer() const { return m_partialAnswer; }
    void beginAnswer(const QString &chatId);
    // Announced through partialAnswerChanged at most once per frame.
    void setPartialAnswer(const QString &text);
    // Back to idle; queued work may take its turn.
    void endAnswer();

    // After the chat history was cleared: no chat open and no folder shown.
    void forgetChatAndFolder();
    // After the local data was deleted: home, with nothing open or being written, the
    // browser pane hidden and the composer empty.
    void showEmptyHome();

    // After a question has been stored: its chat is open, the composer empty and the draft
    // of the place it was written in gone. A question sent from home opens in the chats.
    void showSentChat(const QString &chatId);

    // After the open chat was deleted: its draft goes, no chat is open and the composer is
    // empty (no other draft is restored).
    void forgetChat(const QString &chatId);
    // Opens or closes a project page without a navigation: the composer stays as it is.
    void setOpenProject(std::optional<QString> projectId);

    // Setters for state the layouts and pages own here.
    void setDraftTitle(const QString &key, const QString &title);
    void setBrowserVisible(bool visible);
    void setBrowserOnLeft(bool left);
    void setDragSidebarWidth(std::optional<double> width);
    void setDragBrowserFraction(std::optional<double> fraction);
    void setAreaWidth(double width) { m_areaWidth = width; }

signals:
    // One per batch of changes; views rebuild from the state.
    void changed();
    // The composer's contents were replaced by a draft.
    void composerReplaced();
    // The composer should give up, or take, the keyboard focus.
    void composerFocusReleased();
    void composerFocusRequested();
    // An action ended (failed or not); queued work may take its turn.
    void actionFinished();
    // The streamed reply text, coalesced to one emission per frame (the latest text wins);
    // only the answering chat's streaming entry needs to follow it.
    void partialAnswerChanged(const QString &text);
    // An answer ended or was stopped; queued work may take its turn.
    void answerEnded();
    // The browser data was emptied: the browser's tab sets start afresh and a pending save of
    // browser data is dropped.
    void browserReset();

private:
    WorkspaceStore m_store;
    Workspace m_workspace;
    QList<LanguagePack> m_languages;
    ChangedHook m_onChanged;
    ShellUi m_ui;

    QString m_input;
    QStringList m_attachments;
    QHash<QString, ComposerDraft> m_drafts;
    Destination m_destination = Destination::home;
    std::optional<QString> m_chatId;
    std::optional<QString> m_projectId;
    bool m_newChat = false;
    bool m_busy = false;
    bool m_browserVisible = false;
    bool m_browserOnLeft = false;
    std::optional<double> m_dragSidebarWidth;
    std::optional<double> m_dragBrowserFraction;
    double m_areaWidth = 720;
    std::optional<QString> m_folderId;
    QHash<QString, QString> m_titleDrafts;
    BrowserData m_browserData;
    std::optional<SearchProvider> m_pendingProvider;
    std::shared_ptr<const TamsoWeights> m_model;
    std::optional<QString> m_answeringChatId;
    QString m_partialAnswer;
    QTimer m_partialFrame;
};

// Whether an error raised by an action (possibly wrapped by a background task) is the
// file-size limit.
bool isFileTooLarge(std::exception_ptr error);

} // namespace corvel
