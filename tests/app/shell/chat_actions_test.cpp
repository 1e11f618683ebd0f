/*
 * Runs the chat, folder and project actions on a real ShellController that saves into a temporary
 * folder, with scripted answers in place of dialogs. The fixture queues what the dialogs return
 * and records titles, list entries and error messages. A test runs an action to its end with
 * QCoro::waitFor, then checks the workspace in memory and often the document on disk. Held answers
 * keep a dialog open while something else happens, and a one-shot fault makes a save fail. Actions
 * receive copies of chats, so several tests check that a stale copy doesn't overwrite newer state.
 */
#include "app/shell/chat_actions.h"

#include "app/shell/shell_controller.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>
#include <QFile>
#include <QPromise>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <deque>

namespace corvel {
namespace {

// Makes one save fail on request. A test arms it just before an action, and the next document
// write throws and disarms it.
class FailNextSave : public WorkspaceStoreFaults
{
public:
    std::atomic<bool> armed{false};
    void check(Step step, const QString &path) override
    {
        // The step is tested first, so other steps leave the fault armed. exchange() reads and
        // clears the flag in one operation, so a single write fails, and a flag that is still set
        // afterwards shows that no document write was tried.
        if (step == Step::writeDocument && armed.exchange(false))
            throw IoError(path.toStdString(), "disk full");
    }
};

// The time is fixed and not taken from the clock, so the sample workspace comes out the same each
// time it is built.
Message message(const QString &text, MessageRole role = MessageRole::user)
{
    Message m;
    m.text = text;
    m.role = role;
    m.sentAt = UtcTime::fromMicrosecondsSinceEpoch(1'700'000'000'000'000);
    return m;
}

Chat chat(const QString &id, std::optional<QString> folder = std::nullopt,
          std::optional<QString> project = std::nullopt)
{
    Chat c;
    c.id = id;
    c.title = QStringLiteral("Чат ") + id;
    c.messages = {message(QStringLiteral("Вопрос ") + id)};
    c.folderId = std::move(folder);
    c.projectId = std::move(project);
    return c;
}

// An empty parent id becomes no parent, which places the folder at the top level.
ChatFolder folder(const QString &id, const QString &name, const QString &parent = {})
{
    return ChatFolder{id, name, parent.isEmpty() ? std::nullopt : std::optional(parent)};
}

// A dialog answer the test gives later, while something else happens.
template <typename T> class HeldAnswer
{
public:
    // Each call makes a new promise, so one object can serve several dialogs in turn. The
    // coroutine runs at once up to its co_await, so open() is already true when the caller gets
    // the task back.
    QCoro::Task<T> wait()
    {
        m_promise = std::make_shared<QPromise<T>>();
        m_promise->start();
        QFuture<T> answer = m_promise->future();
        co_return co_await answer;
    }
    // False before the first wait() and again after give(), so it is true just while a dialog is
    // waiting.
    bool open() const { return m_promise && !m_promise->future().isFinished(); }
    // Needs an earlier wait(), which creates the promise. The result goes in before finish(),
    // because a finished promise takes no more results.
    void give(T value)
    {
        m_promise->addResult(std::move(value));
        m_promise->finish();
    }

private:
    std::shared_ptr<QPromise<T>> m_promise;
};

class ChatActionsTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    std::shared_ptr<FailNextSave> faults = std::make_shared<FailNextSave>();
    QStringList messages;
    // ChatActions works on the controller by reference. Declared after it, actions is destroyed
    // first and never outlives the controller.
    std::unique_ptr<ShellController> shell;
    std::unique_ptr<ChatActions> actions;

    // What the dialogs answer, in order; an empty queue dismisses.
    std::deque<std::optional<QString>> textAnswers;
    // Unlike the other queues, an empty one here answers false, which is a refusal.
    std::deque<bool> confirmAnswers;
    std::deque<std::optional<int>> listAnswers;
    std::deque<std::optional<ProjectFields>> projectAnswers;
    // Set to hold the text dialog open until the test answers.
    HeldAnswer<std::optional<QString>> *heldText = nullptr;
    // While set, it takes precedence over the queue of list answers.
    HeldAnswer<std::optional<int>> *heldList = nullptr;
    // Title and entries of each list offered, in order, including the lists that were dismissed.
    QList<QPair<QString, QStringList>> listsShown;
    // Titles of the text and confirmation dialogs together, in the order they were asked.
    QStringList askedTitles;

    void start(const Workspace &workspace)
    {
        // The old actions refer to the old controller, so they go before it is replaced below.
        actions.reset();
        ShellUi ui;
        ui.showMessage = [this](const QString &m) { messages << m; };
        // The title is recorded before an answer is chosen, so cancelled dialogs are counted too.
        // A held answer wins over the queue. The front is copied before pop_front(), which
        // destroys it.
        ui.askText = [this](const QString &title,
                            const QString &) -> QCoro::Task<std::optional<QString>> {
            askedTitles << title;
            if (heldText)
                co_return co_await heldText->wait();
            if (textAnswers.empty())
                co_return std::nullopt;
            const std::optional<QString> answer = textAnswers.front();
            textAnswers.pop_front();
            co_return answer;
        };
        ui.confirm = [this](const QString &title, const QString &) -> QCoro::Task<bool> {
            askedTitles << title;
            if (confirmAnswers.empty())
                co_return false;
            const bool answer = confirmAnswers.front();
            confirmAnswers.pop_front();
            co_return answer;
        };
        // The store shares the fault object with the fixture, so arming it later affects this
        // controller's saves.
        shell = std::make_unique<ShellController>(WorkspaceStore(dir.path(), dir.path(), faults),
                                                  workspace, QList<LanguagePack>{}, nullptr, ui);
        ChatActions::Options options;
        options.chooseEntry = [this](const QString &title,
                                     QStringList entries) -> QCoro::Task<std::optional<int>> {
            listsShown.append({title, entries});
            if (heldList)
                co_return co_await heldList->wait();
            if (listAnswers.empty())
                co_return std::nullopt;
            const std::optional<int> answer = listAnswers.front();
            listAnswers.pop_front();
            co_return answer;
        };
        // Which project is being edited is ignored here; the answer depends on the queue alone.
        options.editProject =
            [this](std::optional<Project>) -> QCoro::Task<std::optional<ProjectFields>> {
            if (projectAnswers.empty())
                co_return std::nullopt;
            const std::optional<ProjectFields> answer = projectAnswers.front();
            projectAnswers.pop_front();
            co_return answer;
        };
        actions = std::make_unique<ChatActions>(*shell, options);
    }

    // Two projects, nested folders "Работа" > "Отчёты" and "Дом", and chats in them.
    Workspace sample() const
    {
        Workspace::Changes c;
        c.projects = QList<Project>{{QStringLiteral("p1"), QStringLiteral("Диплом"), {}},
                                    {QStringLiteral("p2"), QStringLiteral("Ремонт"), {}}};
        // The order matters to the tests that answer by index. A move list starts with the entry
        // that clears the target, so index 2 of the projects is "Ремонт" and index 3 of the
        // folders is "Дом".
        c.folders = QList<ChatFolder>{
            folder(QStringLiteral("f1"), QStringLiteral("Работа")),
            folder(QStringLiteral("f2"), QStringLiteral("Отчёты"), QStringLiteral("f1")),
            folder(QStringLiteral("f3"), QStringLiteral("Дом"))};
        // Chat a has both a folder and a project, b has a folder only and c a project only, so a
        // removal can be checked for what it must leave alone.
        c.chats = QList<Chat>{chat(QStringLiteral("a"), QStringLiteral("f2"), QStringLiteral("p1")),
                              chat(QStringLiteral("b"), QStringLiteral("f1")),
                              chat(QStringLiteral("c"), std::nullopt, QStringLiteral("p1"))};
        return Workspace::initial().copyWith(c);
    }

    void SetUp() override
    {
        start(Workspace::initial());
        // The sample goes to disk too, so that a failed save can be told from no save.
        QCoro::waitFor(shell->perform(
            [this]() -> QCoro::Task<> {
                Workspace next = sample();
                co_await shell->save(std::move(next));
            },
            QStringLiteral("x")));
        // A failed save is reported as a message and not thrown, so the count is what stops a test
        // from running without its sample.
        ASSERT_EQ(shell->workspace().chats.size(), 3);
    }

    // The reference points into the current workspace, so tests that run an action and compare
    // afterwards keep a copy of the chat.
    const Chat &stored(const QString &id) const
    {
        for (const Chat &c : shell->workspace().chats) {
            if (c.id == id)
                return c;
        }
        // An unknown id gives an empty chat, so a test can recognise a deleted chat by its empty
        // id.
        static const Chat none;
        return none;
    }

    // The raw bytes, so that any change to the document shows, also one outside the fields a test
    // looks at. A file that can't be opened gives an empty array.
    QByteArray storedDocument() const
    {
        QFile file(dir.path() + QStringLiteral("/workspace.json"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Stores an answer into the chat the way the chat pipeline does: the chat as it is now,
    // with one more message.
    void storeAnswer(const QString &id, const QString &text)
    {
        QCoro::waitFor(shell->perform(
            [this, id, text]() -> QCoro::Task<> {
                // Read inside the action and not before it, so a change saved earlier, such as a
                // new title, is carried along.
                Chat current = stored(id);
                Chat::Changes changes;
                QList<Message> messages = current.messages;
                messages << message(text, MessageRole::assistant);
                changes.messages = messages;
                Chat next = current.copyWith(changes);
                co_await shell->replaceChat(std::move(next));
            },
            QStringLiteral("Не удалось сохранить ответ.")));
    }
};

TEST(FolderPath, JoinsNamesFromTheTopAndStopsAtAMissingParentOrALoop)
{
    // x and y are each other's parent. From x the walk takes y, then meets x again and stops,
    // which gives "Игрек / Икс". A folder that is its own parent yields just its name, and so does
    // one whose parent is not in the list.
    const QList<ChatFolder> folders{
        folder("top", "Работа"),       folder("mid", "Отчёты", "top"),
        folder("leaf", "2024", "mid"), folder("orphan", "Сирота", "gone"),
        folder("x", "Икс", "y"),       folder("y", "Игрек", "x"),
        folder("self", "Сам", "self"),
    };
    struct Case
    {
        const char *id;
        QString path;
    } const cases[] = {
        {"top", QStringLiteral("Работа")},    {"leaf", QStringLiteral("Работа / Отчёты / 2024")},
        {"orphan", QStringLiteral("Сирота")}, {"x", QStringLiteral("Игрек / Икс")},
        {"self", QStringLiteral("Сам")},
    };
    for (const Case &c : cases) {
        // Each id in the cases exists in the list, so the iterator can be dereferenced below.
        const auto it = std::find_if(folders.begin(), folders.end(),
                                     [&](const ChatFolder &f) { return f.id == c.id; });
        EXPECT_EQ(folderPath(folders, *it), c.path) << c.id;
    }
}

TEST_F(ChatActionsTest, EveryActionShowsItsOwnTextWhenItsSaveFailsAndChangesNothing)
{
    const Chat a = stored(QStringLiteral("a"));
    const ChatFolder work = sample().folders[0];
    const Project diploma = sample().projects[0];
    // Each case has to end in a real change, otherwise no save would be tried. Chat a is in p1 and
    // f2, so index 2 moves it to p2, and index 0 in the folder list takes it out of f2.
    struct Case
    {
        const char *name;
        std::function<void()> answer; // queues the dialog answers
        std::function<QCoro::Task<>()> run;
        QString failure;
    } const cases[] = {
        {"rename", [&] { textAnswers = {QStringLiteral("Новое имя")}; },
         [&] { return actions->chatAction(a, ChatAction::rename); },
         QStringLiteral("Не удалось переименовать чат.")},
        {"move to a project", [&] { listAnswers = {2}; },
         [&] { return actions->chatAction(a, ChatAction::project); },
         QStringLiteral("Не удалось переместить чат.")},
        {"move to a folder", [&] { listAnswers = {0}; },
         [&] { return actions->chatAction(a, ChatAction::folder); },
         QStringLiteral("Не удалось переместить чат.")},
        {"archive", [] {}, [&] { return actions->chatAction(a, ChatAction::archive); },
         QStringLiteral("Не удалось изменить архив.")},
        {"delete", [&] { confirmAnswers = {true}; },
         [&] { return actions->chatAction(a, ChatAction::remove); },
         QStringLiteral("Не удалось удалить чат.")},
        {"favourite", [] {}, [&] { return actions->toggleFavorite(a); },
         QStringLiteral("Не удалось обновить избранное.")},
        {"new project",
         [&] {
             projectAnswers = {ProjectFields{QStringLiteral("Новый"), QString()}};
         },
         [&] { return actions->editProject(); }, QStringLiteral("Не удалось сохранить проект.")},
        {"edit project",
         [&] {
             projectAnswers = {ProjectFields{QStringLiteral("Диплом 2"), QStringLiteral("x")}};
         },
         [&] { return actions->editProject(diploma); },
         QStringLiteral("Не удалось сохранить проект.")},
        {"remove project", [&] { confirmAnswers = {true}; },
         [&] { return actions->removeProject(diploma); },
         QStringLiteral("Не удалось удалить проект.")},
        {"new folder", [&] { textAnswers = {QStringLiteral("Новая")}; },
         [&] { return actions->editFolder(); }, QStringLiteral("Не удалось сохранить папку.")},
        {"rename folder", [&] { textAnswers = {QStringLiteral("Служба")}; },
         [&] { return actions->editFolder(work); }, QStringLiteral("Не удалось сохранить папку.")},
        {"delete folder", [&] { confirmAnswers = {true}; },
         [&] { return actions->deleteFolder(work); }, QStringLiteral("Не удалось удалить папку.")},
    };
    // Chat a and its project are open during the whole run, because deleting or archiving the open
    // chat and removing the open project would normally close them. After a failed save they must
    // still be open.
    shell->openChat(a);
    shell->setOpenProject(diploma.id);
    // Taken once before the loop. Each failed action must leave this very state, so the cases
    // can't influence one another.
    const Workspace before = shell->workspace();
    const QByteArray onDisk = storedDocument();
    for (const Case &c : cases) {
        messages.clear();
        c.answer();
        // Armed after the answers are queued and right before the run, so the fault hits the save
        // of this action.
        faults->armed = true;
        QCoro::waitFor(c.run());
        EXPECT_EQ(messages, QStringList{c.failure}) << c.name;
        EXPECT_EQ(shell->workspace(), before) << c.name;
        EXPECT_EQ(storedDocument(), onDisk) << c.name;
        // The armed flag is cleared by a document write alone. Without this check an action that
        // gave up before saving would look like one that had rolled back.
        EXPECT_FALSE(faults->armed) << c.name << ": no save was attempted";
        // What is open stays open.
        EXPECT_EQ(shell->chatId(), a.id) << c.name;
        EXPECT_EQ(shell->projectId(), diploma.id) << c.name;
        EXPECT_FALSE(shell->busy()) << c.name;
    }
}

TEST_F(ChatActionsTest, AChangeMadeWhileAnAnswerIsStoredKeepsTheAnswer)
{
    struct Case
    {
        const char *name;
        ChatAction action;
        bool list; // the action asks through a list, else through the text dialog
        std::function<void()> answer;
        std::function<bool(const Chat &)> changed;
    };
    // Both are reused by several cases; each new dialog gets a fresh promise from wait().
    HeldAnswer<std::optional<QString>> text;
    HeldAnswer<std::optional<int>> list;
    const Case cases[] = {
        {"rename", ChatAction::rename, false, [&] { text.give(QStringLiteral("Квазары")); },
         [](const Chat &c) { return c.title == QStringLiteral("Квазары"); }},
        {"move to a project", ChatAction::project, true, [&] { list.give(2); },
         [](const Chat &c) { return c.projectId == QStringLiteral("p2"); }},
        {"move to a folder", ChatAction::folder, true, [&] { list.give(3); },
         [](const Chat &c) { return c.folderId == QStringLiteral("f3"); }},
    };
    for (const Case &c : cases) {
        const Chat opened = stored(QStringLiteral("b"));
        // Just the dialog kind that this case uses is held.
        heldText = c.list ? nullptr : &text;
        heldList = c.list ? &list : nullptr;
        // Runs up to the open dialog and returns. The controller is not busy while the dialog
        // waits, as an answer can be stored in the meantime; the action takes its turn after the
        // dialog has closed.
        QCoro::Task<> running = actions->chatAction(opened, c.action);
        ASSERT_TRUE(c.list ? list.open() : text.open()) << c.name;

        // The answer lands while the dialog is open.
        storeAnswer(opened.id, QStringLiteral("Ответ, пришедший во время диалога"));
        // Confirms that the answer really was stored, so the later count can't pass for the wrong
        // reason.
        ASSERT_EQ(stored(opened.id).messages.size(), opened.messages.size() + 1) << c.name;

        c.answer();
        QCoro::waitFor(std::move(running));
        const Chat after = stored(opened.id);
        EXPECT_TRUE(c.changed(after)) << c.name;
        // Counted from the copy taken in this round, because chat b keeps the answers of earlier
        // rounds: one message grows to two, then two to three. Saving the copy held by the action
        // would bring the old count back.
        ASSERT_EQ(after.messages.size(), opened.messages.size() + 1) << c.name;
        EXPECT_EQ(after.messages.back().text, QStringLiteral("Ответ, пришедший во время диалога"))
            << c.name;
        // Loaded again from disk, so the change and the answer are both in the document and not
        // just in memory.
        EXPECT_EQ(shell->store().load().result().chats, shell->workspace().chats) << c.name;
    }
}

TEST_F(ChatActionsTest, MovingOffersEveryTargetAndTheFirstEntryClearsIt)
{
    const Chat a = stored(QStringLiteral("a"));
    // Index 0 in both lists is the entry without a target.
    listAnswers = {0, 0};
    QCoro::waitFor(actions->chatAction(a, ChatAction::project));
    QCoro::waitFor(actions->chatAction(a, ChatAction::folder));
    ASSERT_EQ(listsShown.size(), 2);
    EXPECT_EQ(listsShown[0].first, QStringLiteral("Переместить чат в проект"));
    EXPECT_EQ(listsShown[0].second,
              (QStringList{QStringLiteral("Без проекта"), QStringLiteral("Диплом"),
                           QStringLiteral("Ремонт")}));
    EXPECT_EQ(listsShown[1].first, QStringLiteral("Переместить в папку"));
    // Folders are shown by their full path, so a nested one can be told from another with the same
    // name.
    EXPECT_EQ(listsShown[1].second,
              (QStringList{QStringLiteral("Без папки"), QStringLiteral("Работа"),
                           QStringLiteral("Работа / Отчёты"), QStringLiteral("Дом")}));
    // The second move was given the old copy of a, still in p1. The project stays cleared, so the
    // move changed the folder alone and didn't write the copy back.
    EXPECT_EQ(stored(a.id).projectId, std::nullopt);
    EXPECT_EQ(stored(a.id).folderId, std::nullopt);
    EXPECT_EQ(stored(a.id).title, a.title);
    EXPECT_TRUE(messages.isEmpty());

    // A dismissed list changes nothing and saves nothing.
    const QByteArray onDisk = storedDocument();
    // The queue is used up by now, so this list is answered as dismissed.
    QCoro::waitFor(actions->chatAction(stored(a.id), ChatAction::folder));
    EXPECT_EQ(storedDocument(), onDisk);
}

TEST_F(ChatActionsTest, RenamingTakesTheEnteredTitleAndAnEmptyOrCancelledEntryDoesNothing)
{
    const Chat b = stored(QStringLiteral("b"));
    // Used in order by the three calls below: an empty title, a cancelled dialog and a real title.
    // The document is compared after the first two.
    textAnswers = {QString(), std::nullopt, QStringLiteral("Итоги года")};
    const QByteArray onDisk = storedDocument();
    QCoro::waitFor(actions->chatAction(b, ChatAction::rename));
    QCoro::waitFor(actions->chatAction(b, ChatAction::rename));
    EXPECT_EQ(storedDocument(), onDisk);
    QCoro::waitFor(actions->chatAction(b, ChatAction::rename));
    EXPECT_EQ(stored(b.id).title, QStringLiteral("Итоги года"));
    // The dialog was shown all three times, so the first two calls stopped after the answer and
    // not before the question.
    EXPECT_EQ(askedTitles, QStringList(3, QStringLiteral("Название чата")));
}

TEST_F(ChatActionsTest, ArchivingTheOpenChatClosesItAndRestoringFlipsTheStoredFlag)
{
    const Chat b = stored(QStringLiteral("b"));
    shell->select(Destination::chats);
    shell->openChat(b);
    QCoro::waitFor(actions->chatAction(b, ChatAction::archive));
    EXPECT_TRUE(stored(b.id).archived);
    // The chat closes but the section stays, so the user is back in the chat list.
    EXPECT_EQ(shell->chatId(), std::nullopt);
    EXPECT_EQ(shell->destination(), Destination::chats);

    // Restoring from a stale copy still flips what is stored.
    shell->openChat(b);
    // The copy b still says not archived, while the store says archived. Negating the copy would
    // archive the chat again; negating the stored flag gives false.
    QCoro::waitFor(actions->chatAction(b, ChatAction::archive));
    EXPECT_FALSE(stored(b.id).archived);
}

TEST_F(ChatActionsTest, DeletingTheOpenChatReturnsToTheSectionWithAnEmptyComposer)
{
    const Chat b = stored(QStringLiteral("b"));
    shell->select(Destination::chats);
    shell->openChat(b);
    // The text and the attachment are set after the chat is opened, so the emptiness checked at
    // the end comes from the deletion.
    shell->setInput(QStringLiteral("недописанный вопрос"));
    shell->setAttachments({QStringLiteral("0123456789abcdef0123456789abcdef")});
    // The first request is refused and must leave the chat in place; the second goes through.
    confirmAnswers = {false, true};
    QCoro::waitFor(actions->chatAction(b, ChatAction::remove));
    EXPECT_EQ(stored(b.id).id, b.id) << "not confirmed";
    QCoro::waitFor(actions->chatAction(b, ChatAction::remove));
    EXPECT_TRUE(stored(b.id).id.isEmpty());
    EXPECT_EQ(shell->workspace().chats.size(), 2);
    EXPECT_EQ(shell->chatId(), std::nullopt);
    EXPECT_FALSE(shell->inChat());
    EXPECT_EQ(shell->destination(), Destination::chats);
    EXPECT_TRUE(shell->input().isEmpty());
    EXPECT_TRUE(shell->attachments().isEmpty());
    EXPECT_EQ(askedTitles, QStringList(2, QStringLiteral("Удалить чат?")));
}

TEST_F(ChatActionsTest, DeletingAFolderMovesItsChatsAndFoldersOneLevelUp)
{
    // A copy, so index 0 still names "Работа" after the first deletion has changed the list.
    const Workspace before = shell->workspace();
    confirmAnswers = {true, true};
    // "Работа" holds "Отчёты" (with chat a) and chat b; it stands at the top level.
    QCoro::waitFor(actions->deleteFolder(before.folders[1]));
    EXPECT_EQ(stored(QStringLiteral("a")).folderId, QStringLiteral("f1"));
    EXPECT_EQ(stored(QStringLiteral("a")).projectId, QStringLiteral("p1")) << "project kept";
    // Chat a climbed from f2 to f1 in the first step. Now f1 goes too, and both a and b end up
    // without a folder.
    QCoro::waitFor(actions->deleteFolder(before.folders[0]));
    const Workspace after = shell->workspace();
    ASSERT_EQ(after.folders.size(), 1);
    EXPECT_EQ(after.folders[0].id, QStringLiteral("f3"));
    EXPECT_EQ(stored(QStringLiteral("a")).folderId, std::nullopt);
    EXPECT_EQ(stored(QStringLiteral("b")).folderId, std::nullopt);
    // The reloaded document has to show the same folders as the memory.
    EXPECT_EQ(shell->store().load().result().folders, after.folders);
}

TEST_F(ChatActionsTest, ANestedFolderGoesUpToItsGrandparent)
{
    confirmAnswers = {true};
    Workspace::Changes c;
    // Replaces the sample's folders with a chain of three: f1 holds f2 and f2 holds f4. The chats
    // are kept, so chat a is still in f2.
    c.folders = QList<ChatFolder>{folder("f1", "Работа"), folder("f2", "Отчёты", "f1"),
                                  folder("f4", "2024", "f2")};
    QCoro::waitFor(shell->perform(
        [&]() -> QCoro::Task<> {
            Workspace next = shell->workspace().copyWith(c);
            co_await shell->save(std::move(next));
        },
        QStringLiteral("x")));
    // Index 1 is f2, the middle of the chain. Both its subfolder f4 and its chat a must move to f1
    // and not to the top level.
    QCoro::waitFor(actions->deleteFolder(shell->workspace().folders[1]));
    const QList<ChatFolder> expected{folder("f1", "Работа"), folder("f4", "2024", "f1")};
    EXPECT_EQ(shell->workspace().folders, expected);
    EXPECT_EQ(stored(QStringLiteral("a")).folderId, QStringLiteral("f1"));
}

TEST_F(ChatActionsTest, AFolderIsMadeInsideTheFolderShownAndARenameKeepsItsPlace)
{
    // One answer for each of the four calls below: two new folders, a rename and an empty rename.
    textAnswers = {QStringLiteral("Наверху"), QStringLiteral("Внутри"), QStringLiteral("Служба"),
                   QString()};
    QCoro::waitFor(actions->editFolder());
    shell->select(Destination::chats);
    // The folder on show decides the parent of a new one. The first folder was made before this
    // and has none; the second gets f1.
    shell->openFolder(QStringLiteral("f1"));
    QCoro::waitFor(actions->editFolder());
    const QList<ChatFolder> &folders = shell->workspace().folders;
    // Three sample folders plus two; new ones go to the end, at indexes 3 and 4.
    ASSERT_EQ(folders.size(), 5);
    EXPECT_EQ(folders[3].name, QStringLiteral("Наверху"));
    EXPECT_EQ(folders[3].parentId, std::nullopt);
    EXPECT_EQ(folders[4].name, QStringLiteral("Внутри"));
    EXPECT_EQ(folders[4].parentId, QStringLiteral("f1"));
    EXPECT_EQ(folders[3].id.size(), 32);
    EXPECT_NE(folders[3].id, folders[4].id);

    QCoro::waitFor(actions->editFolder(folders[1]));
    // Read from the workspace again after the save. The whole folder is compared, so its id and
    // its parent f1 must have survived the rename.
    EXPECT_EQ(shell->workspace().folders[1], folder("f2", "Служба", "f1"));
    // An empty entry renames nothing.
    QCoro::waitFor(actions->editFolder(shell->workspace().folders[1]));
    EXPECT_EQ(shell->workspace().folders[1].name, QStringLiteral("Служба"));
    EXPECT_EQ(askedTitles,
              (QStringList{QStringLiteral("Новая папка"), QStringLiteral("Новая папка"),
                           QStringLiteral("Переименовать"), QStringLiteral("Переименовать")}));
}

TEST_F(ChatActionsTest, ProjectsAreCreatedFirstEditedInPlaceAndRemovedWithoutTheirChats)
{
    // The answers for a new project, an edit and a cancelled edit, in that order.
    projectAnswers = {ProjectFields{QStringLiteral("Отпуск"), QStringLiteral("Билеты")},
                      ProjectFields{QStringLiteral("Диплом"), QStringLiteral("Глава 2")},
                      std::nullopt};
    QCoro::waitFor(actions->editProject());
    const QList<Project> &projects = shell->workspace().projects;
    // The new project is put first, so p1 moves from index 0 to 1, which the calls below rely on.
    ASSERT_EQ(projects.size(), 3);
    EXPECT_EQ(projects[0].name, QStringLiteral("Отпуск"));
    EXPECT_EQ(projects[0].description, QStringLiteral("Билеты"));
    EXPECT_EQ(shell->projectId(), projects[0].id) << "the new project opens";

    QCoro::waitFor(actions->editProject(projects[1]));
    EXPECT_EQ(shell->workspace().projects[1],
              (Project{QStringLiteral("p1"), QStringLiteral("Диплом"), QStringLiteral("Глава 2")}));
    // Saving an edit also opens that project in place of the new one.
    EXPECT_EQ(shell->projectId(), QStringLiteral("p1"));

    // A cancelled dialog saves nothing.
    const QByteArray onDisk = storedDocument();
    QCoro::waitFor(actions->editProject(shell->workspace().projects[1]));
    EXPECT_EQ(storedDocument(), onDisk);

    confirmAnswers = {true};
    QCoro::waitFor(actions->removeProject(shell->workspace().projects[1]));
    EXPECT_EQ(shell->workspace().projects.size(), 2);
    // Removing a project keeps its chats: a and c lose the project, and a stays in its folder f2.
    EXPECT_EQ(shell->workspace().chats.size(), 3);
    EXPECT_EQ(stored(QStringLiteral("a")).projectId, std::nullopt);
    EXPECT_EQ(stored(QStringLiteral("a")).folderId, QStringLiteral("f2"));
    EXPECT_EQ(stored(QStringLiteral("c")).projectId, std::nullopt);
    // p1 was the open project since the edit, so its removal has to close it.
    EXPECT_EQ(shell->projectId(), std::nullopt);
    EXPECT_EQ(shell->store().load().result().chats, shell->workspace().chats);
}

TEST_F(ChatActionsTest, ADraftTitleIsKeptForThePlaceItWasGivenIn)
{
    shell->select(Destination::chats);
    shell->openFolder(QStringLiteral("f3"));
    // The chat is started inside folder f3 and not yet stored. Its draft title is therefore kept
    // under a key made from that place, "new:f3".
    shell->startChat(false);
    const QByteArray onDisk = storedDocument();
    // The second, empty answer must leave the first title as it was.
    textAnswers = {QStringLiteral("План на лето"), QString()};
    QCoro::waitFor(actions->renameDraft());
    EXPECT_EQ(shell->titleDrafts().value(QStringLiteral("new:f3")), QStringLiteral("План на лето"));
    QCoro::waitFor(actions->renameDraft());
    EXPECT_EQ(shell->titleDrafts().value(QStringLiteral("new:f3")), QStringLiteral("План на лето"));
    EXPECT_EQ(storedDocument(), onDisk) << "nothing is saved";
}

TEST_F(ChatActionsTest, AnActionAnsweredWhileAnotherRunsIsDroppedSilently)
{
    const Chat b = stored(QStringLiteral("b"));
    HeldAnswer<std::optional<QString>> text;
    // Keeps the rename dialog open, so the other action can start before the rename has its
    // answer.
    heldText = &text;
    QCoro::Task<> renaming = actions->chatAction(b, ChatAction::rename);
    bool release = false;
    // Starts after the rename but becomes the running action at once, while the rename still waits
    // in its dialog. It polls the flag every 5 ms and ends when the test sets it.
    QCoro::Task<> other = shell->perform(
        [&]() -> QCoro::Task<> {
            while (!release)
                co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        },
        QStringLiteral("x"));
    text.give(QStringLiteral("Не сохранится"));
    // The rename has to finish while the other action is still running. Setting release before
    // this line could free the controller first and let the rename be saved.
    QCoro::waitFor(std::move(renaming));
    release = true;
    // The other action uses release by reference, so it has to end before the test function does.
    QCoro::waitFor(std::move(other));
    EXPECT_EQ(stored(b.id).title, b.title);
    // The rename is dropped without an error text: being turned away is not treated as a failed
    // save.
    EXPECT_TRUE(messages.isEmpty());
}

} // namespace
} // namespace corvel
