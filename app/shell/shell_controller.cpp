/*
 * Holds the shell's navigation, composer and answer state, and runs the guarded actions that
 * change the stored workspace. Moves between places go through navigate(), which files the
 * composer under the old draftKey() and loads what is kept under the new one, so a change callback
 * must set the ids that the key is built from. A saved change runs perform(), then save(), then
 * the assignment of m_workspace. perform() and save() are coroutines that test a QPointer after
 * each wait, because the controller may be destroyed meanwhile. Streamed reply text takes a
 * separate path through a single-shot timer.
 */
#include "app/shell/shell_controller.h"

#include <QCoro/QCoroFuture>
#include <QException>
#include <QSet>
#include <QTimer>

namespace corvel {

namespace {

const QString kFileTooLargeText = QStringLiteral("Файл превышает лимит 25 МБ.");

// A reply grows by hundreds of tokens a second; the page repaints at most this often.
constexpr int kFrameMs = 16;

} // namespace

// Rethrows the pointer to learn its type, and on a QUnhandledException goes on with the exception
// inside it. Four passes allow three wrappers: a FileTooLarge wrapped three times is found on the
// fourth pass, one wrapped four times gives false. A null pointer, passed in or found inside a
// wrapper, ends the loop with false.
bool isFileTooLarge(std::exception_ptr error)
{
    // Background tasks wrap exceptions that are not QExceptions; look inside.
    for (int depth = 0; error && depth < 4; ++depth) {
        try {
            std::rethrow_exception(error);
        } catch (const FileTooLarge &) {
            return true;
        } catch (const QUnhandledException &wrapped) {
            error = wrapped.exception();
        } catch (...) {
            return false;
        }
    }
    return false;
}

// m_browserData copies from m_workspace.browser, not from the parameter, which has been moved from
// by then. This relies on m_workspace being declared before m_browserData in the class.
ShellController::ShellController(WorkspaceStore store, Workspace workspace,
                                 QList<LanguagePack> languages, ChangedHook onChanged, ShellUi ui,
                                 QObject *parent)
    : QObject(parent), m_store(std::move(store)), m_workspace(std::move(workspace)),
      m_languages(std::move(languages)), m_onChanged(std::move(onChanged)), m_ui(std::move(ui)),
      m_browserData(m_workspace.browser)
{
    m_partialFrame.setSingleShot(true);
    m_partialFrame.setInterval(kFrameMs);
    // The text is read when the timer fires, not when it was started, so the latest text is the
    // one sent.
    connect(&m_partialFrame, &QTimer::timeout, this,
            [this] { emit partialAnswerChanged(m_partialAnswer); });
}

ShellController::~ShellController() = default;

// A save already waiting on its write keeps its own copy of the old store; only saves begun after
// this use the new one.
void ShellController::setStore(WorkspaceStore store)
{
    m_store = std::move(store);
    emit changed();
}

// Touches the kept drafts only and emits nothing; the files now in the composer are in
// m_attachments and stay as they are.
void ShellController::replaceDraftFile(const QString &from, const QString &to)
{
    for (ComposerDraft &draft : m_drafts) {
        for (QString &id : draft.files) {
            if (id == from)
                id = to;
        }
    }
}

void ShellController::clearDrafts()
{
    m_drafts.clear();
    m_titleDrafts.clear();
}

void ShellController::resetBrowser()
{
    m_pendingProvider.reset();
    m_browserData = BrowserData::empty();
    emit browserReset();
    emit changed();
}

void ShellController::forgetChatAndFolder()
{
    m_chatId.reset();
    m_folderId.reset();
    emit changed();
}

// Bypasses navigate(), so the composer's contents are dropped rather than kept as a draft, and it
// also works while an action runs. Drafts kept earlier stay until clearDrafts().
void ShellController::showEmptyHome()
{
    m_destination = Destination::home;
    m_chatId.reset();
    m_projectId.reset();
    m_folderId.reset();
    m_newChat = false;
    m_browserVisible = false;
    m_input.clear();
    m_attachments = {};
    emit composerReplaced();
    emit changed();
}

void ShellController::setAttachments(const QStringList &ids)
{
    m_attachments = ids;
    emit changed();
}

// A chat uses its id; every place without a chat shares "home", so unsent text follows the user
// between sections. A new chat gets "new:" plus the project id, else the folder id: with project
// p1 and folder f1 set the key is "new:p1".
QString ShellController::draftKey() const
{
    if (m_chatId)
        return *m_chatId;
    if (!m_newChat)
        return QStringLiteral("home");
    return QStringLiteral("new:") + m_projectId.value_or(m_folderId.value_or(QString()));
}

void ShellController::navigate(const std::function<void()> &change)
{
    if (m_busy)
        return;
    // Emitted before the draft is taken, so text that a directly connected slot still reports
    // through setInput() gets into it.
    emit composerFocusReleased();
    m_drafts.insert(draftKey(), ComposerDraft{m_attachments, m_input});
    change();
    // The key is computed again because `change` may have moved to another place. If it stays the
    // same, as from home to settings, the draft stored just above comes straight back and the
    // composer is unchanged.
    const auto kept = m_drafts.constFind(draftKey());
    if (kept != m_drafts.cend()) {
        m_input = kept->text;
        m_attachments = kept->files;
    } else {
        m_input.clear();
        m_attachments = {};
    }
    emit composerReplaced();
    emit changed();
}

// The folder is left set, so coming back to the chats section shows the same folder.
void ShellController::select(Destination destination)
{
    navigate([this, destination] {
        m_destination = destination;
        m_chatId.reset();
        m_projectId.reset();
        m_newChat = false;
    });
}

void ShellController::startChat(bool focus)
{
    // navigate() would refuse as well, but without this check the focus request below would still
    // be scheduled.
    if (m_busy)
        return;
    navigate([this] {
        m_destination = m_projectId ? Destination::projects : Destination::chats;
        m_chatId.reset();
        m_newChat = true;
    });
    if (focus) {
        // Waits for the event loop, so that slots run directly by changed() have finished first.
        // The place is tested again because the user may have left the chat by then, and `this` as
        // context cancels the call if the controller is gone.
        QTimer::singleShot(0, this, [this] {
            if (inChat())
                emit composerFocusRequested();
        });
    }
}

// Section, project and folder stay as they were, so back() returns to the place the chat was
// opened from.
void ShellController::openChat(const Chat &chat)
{
    navigate([this, id = chat.id] {
        m_chatId = id;
        m_newChat = false;
    });
}

void ShellController::openProject(const QString &projectId)
{
    navigate([this, projectId] { m_projectId = projectId; });
}

void ShellController::openFolder(std::optional<QString> folderId)
{
    m_folderId = std::move(folderId);
    emit changed();
}

// Closes the innermost thing open: chat, then project, then folder, then section. chat() is asked
// instead of m_chatId, so an id with no chat in the workspace does not use up a step. While an
// action runs navigate() refuses, and the return still prevents a second step.
void ShellController::back()
{
    if (m_newChat || chat()) {
        navigate([this] {
            m_newChat = false;
            m_chatId.reset();
        });
        return;
    }
    if (m_projectId) {
        navigate([this] { m_projectId.reset(); });
        return;
    }
    if (m_destination == Destination::chats) {
        if (const ChatFolder *current = folder()) {
            // One level up, also while an action runs. A hand-edited document may chain its
            // folders in a loop; going up must not cycle, so such a chain leads to the top.
            QSet<QString> seen{current->id};
            std::optional<QString> parent = current->parentId;
            // Walks the whole chain above the current folder before moving. With A inside B and B
            // inside A, going up from A visits B, meets A again and clears the parent, so the top
            // is shown. With C in B in A, the walk ends at A and C goes up to B.
            for (std::optional<QString> step = parent; step;) {
                if (seen.contains(*step)) {
                    parent.reset();
                    break;
                }
                seen.insert(*step);
                const auto it =
                    std::find_if(m_workspace.folders.cbegin(), m_workspace.folders.cend(),
                                 [&](const ChatFolder &f) { return f.id == *step; });
                step = it == m_workspace.folders.cend() ? std::nullopt : it->parentId;
            }
            m_folderId = parent;
            emit changed();
            return;
        }
    }
    select(m_destination == Destination::settings ? Destination::profile : Destination::home);
}

bool ShellController::inChat() const
{
    return m_newChat || chat() != nullptr;
}

// Null when no chat is open or its id is no longer in the workspace. The pointer leads into
// m_workspace, which save() replaces, so it must not be held across a save; the same goes for
// project() and folder().
const Chat *ShellController::chat() const
{
    if (!m_chatId)
        return nullptr;
    for (const Chat &c : m_workspace.chats) {
        if (c.id == *m_chatId)
            return &c;
    }
    return nullptr;
}

const Project *ShellController::project() const
{
    if (!m_projectId)
        return nullptr;
    for (const Project &p : m_workspace.projects) {
        if (p.id == *m_projectId)
            return &p;
    }
    return nullptr;
}

const ChatFolder *ShellController::folder() const
{
    if (!m_folderId)
        return nullptr;
    for (const ChatFolder &f : m_workspace.folders) {
        if (f.id == *m_folderId)
            return &f;
    }
    return nullptr;
}

// The action is taken by value so that it lives in the coroutine's frame: a lambda that is itself
// a coroutine reads its captures from there after each wait.
QCoro::Task<> ShellController::perform(Action action, QString failureText)
{
    if (m_busy)
        co_return;
    QPointer<ShellController> self(this);
    m_busy = true;
    emit changed();
    std::exception_ptr error;
    try {
        co_await action();
    } catch (...) {
        error = std::current_exception();
    }
    // The action may have outlived the controller; from here on members are used, so a destroyed
    // one ends the coroutine and its error is dropped.
    if (!self)
        co_return;
    if (error)
        notify(isFileTooLarge(error) ? kFileTooLargeText : failureText);
    // Cleared before the signals, so a slot of actionFinished() can start the next action without
    // being refused.
    m_busy = false;
    emit changed();
    emit actionFinished();
}

void ShellController::notify(const QString &message)
{
    if (m_ui.showMessage)
        m_ui.showMessage(message);
}

QCoro::Task<> ShellController::save(Workspace next)
{
    QPointer<ShellController> self(this);
    // Remembers which provider this write carries, to compare once the write is done.
    const std::optional<SearchProvider> provider = m_pendingProvider;
    Workspace::Changes merged;
    merged.browser = m_browserData;
    if (provider)
        merged.searchProvider = *provider;
    next = next.copyWith(merged);
    // A copy in the frame, so that neither setStore() nor the controller's destruction affects the
    // write in progress.
    const WorkspaceStore store = m_store;
    co_await store.save(next);
    if (!self)
        co_return;
    const Workspace previous = m_workspace;
    // If provider A was being written and B was chosen meanwhile, B stays pending for the next
    // save.
    if (m_pendingProvider == provider)
        m_pendingProvider.reset();
    m_workspace = next;
    emit changed();
    // The hook hears only of theme, language, zoom and motion; other changes reach the views
    // through changed() alone.
    const bool viewWide = previous.theme != next.theme || !(previous.language == next.language) ||
                          previous.zoom != next.zoom || previous.reduceMotion != next.reduceMotion;
    if (viewWide && m_onChanged)
        m_onChanged(next);
}

// An id that matches no chat adds nothing, yet the workspace is still saved.
QCoro::Task<> ShellController::replaceChat(Chat chat)
{
    QList<Chat> chats = m_workspace.chats;
    for (Chat &c : chats) {
        if (c.id == chat.id)
            c = chat;
    }
    Workspace::Changes changes;
    changes.chats = std::move(chats);
    co_await save(m_workspace.copyWith(changes));
}

// Without a callback this answers as if cancelled, and confirm() likewise answers false.
QCoro::Task<std::optional<QString>> ShellController::askText(const QString &title,
                                                             const QString &initial)
{
    if (!m_ui.askText)
        co_return std::nullopt;
    co_return co_await m_ui.askText(title, initial);
}

QCoro::Task<bool> ShellController::confirm(const QString &title, const QString &message)
{
    if (!m_ui.confirm)
        co_return false;
    co_return co_await m_ui.confirm(title, message);
}

// Compares after clamping: with the zoom at 160, a request for 200 becomes 160 and starts no
// action.
void ShellController::setZoom(int percent)
{
    const int zoom = std::clamp(percent, Workspace::minZoom, Workspace::maxZoom);
    if (zoom == m_workspace.zoom)
        return;
    // The returned task is not awaited; a QCoro task starts at once and runs on by itself, and
    // perform() catches the action's errors.
    perform(
        [this, zoom]() -> QCoro::Task<> {
            Workspace::Changes changes;
            changes.zoom = zoom;
            co_await save(m_workspace.copyWith(changes));
        },
        QStringLiteral("Не удалось сохранить настройку."));
}

// A reply that still holds the previous pointer keeps that model alive until it lets go.
void ShellController::setModel(std::shared_ptr<const TamsoWeights> model)
{
    m_model = std::move(model);
    emit changed();
}

void ShellController::beginAnswer(const QString &chatId)
{
    m_answeringChatId = chatId;
    m_partialAnswer.clear();
    // Stops a frame still due from earlier text; the empty text is announced directly below.
    m_partialFrame.stop();
    emit changed();
    emit partialAnswerChanged(m_partialAnswer);
}

void ShellController::setPartialAnswer(const QString &text)
{
    if (text == m_partialAnswer)
        return;
    m_partialAnswer = text;
    // A running timer is not restarted, or a stream faster than the interval would postpone the
    // repaint for as long as it lasts. Texts arriving at 0, 5 and 10 ms give one emission at about
    // 16 ms, with the third text.
    if (!m_partialFrame.isActive())
        m_partialFrame.start();
}

// The id is cleared before any signal, so slots already see answering() as false. A frame still
// due is dropped, and the last partial text may never be announced.
void ShellController::endAnswer()
{
    m_answeringChatId.reset();
    m_partialAnswer.clear();
    m_partialFrame.stop();
    emit changed();
    emit partialAnswerChanged(m_partialAnswer);
    emit answerEnded();
}

void ShellController::showSentChat(const QString &chatId)
{
    // Must come before the ids change: draftKey() still names the place the question was written
    // in, such as "new:p1", and afterwards would name the sent chat.
    m_drafts.remove(draftKey());
    m_chatId = chatId;
    m_newChat = false;
    if (m_destination == Destination::home)
        m_destination = Destination::chats;
    m_input.clear();
    m_attachments = {};
    emit composerReplaced();
    emit changed();
}

// A chat's draft key is its own id, so it can be removed directly. The open chat is closed
// whichever id is passed, so call this only for the open one.
void ShellController::forgetChat(const QString &chatId)
{
    m_drafts.remove(chatId);
    m_chatId.reset();
    m_input.clear();
    m_attachments = {};
    emit composerReplaced();
    emit changed();
}

void ShellController::setOpenProject(std::optional<QString> projectId)
{
    m_projectId = std::move(projectId);
    emit changed();
}

void ShellController::setDraftTitle(const QString &key, const QString &title)
{
    m_titleDrafts.insert(key, title);
    emit changed();
}

// This setter and those below emit without comparing with the old value, so calling them from a
// slot of changed() would recurse.
void ShellController::setBrowserVisible(bool visible)
{
    m_browserVisible = visible;
    emit changed();
}

void ShellController::setBrowserOnLeft(bool left)
{
    m_browserOnLeft = left;
    emit changed();
}

void ShellController::setDragSidebarWidth(std::optional<double> width)
{
    m_dragSidebarWidth = width;
    emit changed();
}

void ShellController::setDragBrowserFraction(std::optional<double> fraction)
{
    m_dragBrowserFraction = fraction;
    emit changed();
}

} // namespace corvel
