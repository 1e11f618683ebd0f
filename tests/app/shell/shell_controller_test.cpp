/*
 * Checks how the controller moves between places, keeps a draft for each of them, and runs and
 * stores changes to the workspace. Work goes through perform(), which lets one action run at a
 * time and turns a failure into a message, or through save() directly, which writes the document
 * before the workspace in memory is replaced. The fixture gathers messages and the workspaces
 * handed to the root callback in lists. Coroutines are driven to their end with QCoro::waitFor, or
 * left suspended on a timer so that a test can look at the busy state in the middle.
 */
#include "app/shell/shell_controller.h"

#include "app/core/ids.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtConcurrent>

#include <gtest/gtest.h>

namespace corvel {
namespace {

// A one-shot fault: once armed, it waits for the next document write, however many other steps
// come before it.
class FailNextSave : public WorkspaceStoreFaults
{
public:
    bool armed = false;
    void check(Step step, const QString &path) override
    {
        if (armed && step == Step::writeDocument) {
            // Disarmed before the throw, so repeating the same save succeeds; the zoom test relies
            // on this when it asks for 110 twice.
            armed = false;
            throw IoError(path.toStdString(), "disk full");
        }
    }
};

Chat makeChat(const QString &id, std::optional<QString> folder = std::nullopt)
{
    Chat chat;
    chat.id = id;
    chat.title = id;
    chat.folderId = folder;
    return chat;
}

// An empty parent puts the folder at the top level.
ChatFolder makeFolder(const QString &id, const QString &parent = {})
{
    // The parent is not checked against any list, which lets a test build loops such as a folder
    // that is its own parent.
    return ChatFolder{id, id, parent.isEmpty() ? std::nullopt : std::optional(parent)};
}

class ShellControllerTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    std::shared_ptr<FailNextSave> faults = std::make_shared<FailNextSave>();
    QStringList messages;
    // Filled by the callback given to the controller, one whole workspace per call, so its size
    // counts the calls.
    QList<Workspace> viewWideChanges;
    std::unique_ptr<ShellController> shell;

    void SetUp() override { start(Workspace::initial()); }

    // Replaces the controller but keeps the folder, the messages and the fault hook. The workspace
    // is handed over in memory only; no document exists until something is saved.
    void start(const Workspace &workspace)
    {
        ShellUi ui;
        ui.showMessage = [this](const QString &m) { messages << m; };
        shell = std::make_unique<ShellController>(
            WorkspaceStore(dir.path(), dir.path(), faults), workspace, QList<LanguagePack>{},
            [this](const Workspace &w) { viewWideChanges << w; }, ui);
    }

    Workspace withChats(QList<Chat> chats, QList<ChatFolder> folders = {})
    {
        // Fields left unset in Changes keep the values of the initial workspace.
        Workspace::Changes c;
        c.chats = std::move(chats);
        c.folders = std::move(folders);
        return Workspace::initial().copyWith(c);
    }

    // An empty result means that the file is absent or unreadable, so a test must rule it out
    // before comparing bytes, or two missing files would count as equal.
    QByteArray storedDocument() const
    {
        QFile file(dir.path() + QStringLiteral("/workspace.json"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

// The draft key names the place: a chat's own id, "new:" for a new chat, and "new:p1" for a new
// chat begun inside project p1. Text is written in four places, then each is visited again.
TEST_F(ShellControllerTest, EachPlaceKeepsItsOwnDraft)
{
    Project project{QStringLiteral("p1"), QStringLiteral("P"), QString()};
    Workspace::Changes c;
    c.chats = QList<Chat>{makeChat(QStringLiteral("c1"))};
    c.projects = QList<Project>{project};
    start(Workspace::initial().copyWith(c));

    shell->setInput(QStringLiteral("on home"));
    shell->setAttachments({QStringLiteral("f-home")});
    shell->startChat(false);
    EXPECT_EQ(shell->draftKey(), QStringLiteral("new:"));
    EXPECT_TRUE(shell->input().isEmpty());
    EXPECT_TRUE(shell->attachments().isEmpty());
    shell->setInput(QStringLiteral("new chat"));

    shell->openChat(shell->workspace().chats.first());
    EXPECT_EQ(shell->draftKey(), QStringLiteral("c1"));
    shell->setInput(QStringLiteral("in c1"));

    // The project has to be open before startChat(), since the key of the new chat takes the
    // project id from there.
    shell->select(Destination::projects);
    shell->openProject(QStringLiteral("p1"));
    shell->startChat(false);
    EXPECT_EQ(shell->draftKey(), QStringLiteral("new:p1"));
    shell->setInput(QStringLiteral("in project"));

    // The second round goes home, c1, new chat, project, while the texts were written in the order
    // home, new chat, c1, project. Text that was merely left over from the previous place would
    // therefore not match.
    struct Step
    {
        std::function<void()> go;
        QString key, text;
    } const steps[] = {
        {[&] { shell->select(Destination::home); }, "home", "on home"},
        {[&] { shell->openChat(shell->workspace().chats.first()); }, "c1", "in c1"},
        {[&] {
             shell->select(Destination::chats);
             shell->startChat(false);
         },
         "new:", "new chat"},
        {[&] {
             shell->select(Destination::projects);
             shell->openProject("p1");
             shell->startChat(false);
         },
         "new:p1", "in project"},
    };
    for (const Step &step : steps) {
        step.go();
        EXPECT_EQ(shell->draftKey(), step.key);
        EXPECT_EQ(shell->input(), step.text) << step.key.toStdString();
    }
    shell->select(Destination::home);
    EXPECT_EQ(shell->attachments(), QStringList{QStringLiteral("f-home")});
}

TEST_F(ShellControllerTest, BackFollowsItsRules)
{
    // "sub" lies in "top", so going back from it takes three steps: to "top", to the list without
    // a folder, and then home. Settings go back by way of the profile, and an open chat goes back
    // to the chat list.
    start(withChats({makeChat("c1")}, {makeFolder("top"), makeFolder("sub", "top")}));

    shell->select(Destination::settings);
    shell->back();
    EXPECT_EQ(shell->destination(), Destination::profile);
    shell->back();
    EXPECT_EQ(shell->destination(), Destination::home);

    shell->select(Destination::chats);
    shell->openChat(shell->workspace().chats.first());
    shell->back();
    EXPECT_FALSE(shell->chatId());
    EXPECT_EQ(shell->destination(), Destination::chats);

    shell->openFolder(QStringLiteral("sub"));
    shell->back();
    EXPECT_EQ(shell->folderId(), QStringLiteral("top"));
    shell->back();
    EXPECT_FALSE(shell->folderId());
    shell->back();
    EXPECT_EQ(shell->destination(), Destination::home);
}

TEST_F(ShellControllerTest, BackThroughALoopOfFoldersReachesTheTop)
{
    // a, b and c form a ring through their parents, and "self" points at itself, so following
    // parents alone would never reach the top.
    start(withChats({}, {makeFolder("a", "b"), makeFolder("b", "c"), makeFolder("c", "a"),
                         makeFolder("self", "self")}));
    shell->select(Destination::chats);
    for (const char *start : {"a", "self"}) {
        shell->openFolder(QString::fromLatin1(start));
        // Four steps are one more than the ring has folders. The limit turns endless circling into
        // a failed check instead of a hung test.
        for (int i = 0; i < 4 && shell->folderId(); ++i)
            shell->back();
        EXPECT_FALSE(shell->folderId()) << start;
    }
}

TEST_F(ShellControllerTest, WhileBusyNavigationIsRefusedButGoingUpAFolderWorks)
{
    start(withChats({}, {makeFolder("top"), makeFolder("sub", "top")}));
    shell->select(Destination::chats);
    shell->openFolder(QStringLiteral("sub"));
    shell->setInput(QStringLiteral("typed"));

    QTimer release;
    release.setSingleShot(true);
    bool ran = false;
    // The action runs up to the timer before perform() returns, so the controller is busy from
    // here until the timer fires. The lambda uses locals by reference, and they must live until
    // the task is awaited below.
    auto task = shell->perform(
        [&]() -> QCoro::Task<> {
            release.start(50);
            co_await qCoro(&release, &QTimer::timeout);
            ran = true;
        },
        QStringLiteral("x"));
    ASSERT_TRUE(shell->busy());
    shell->select(Destination::home);
    EXPECT_EQ(shell->destination(), Destination::chats);
    // Going up a folder stays within the same section, so it works while busy and leaves the typed
    // draft alone.
    shell->back();
    EXPECT_EQ(shell->folderId(), QStringLiteral("top"));
    EXPECT_EQ(shell->input(), QStringLiteral("typed"));

    // A second action while one runs is dropped without a word.
    bool secondRan = false;
    QCoro::waitFor(shell->perform(
        [&]() -> QCoro::Task<> {
            secondRan = true;
            throw std::runtime_error("never");
            // Never reached, but it makes the lambda a coroutine. Without it the exception would
            // leave the call itself instead of being kept in the task.
            co_return;
        },
        QStringLiteral("second failed")));
    QCoro::waitFor(std::move(task));
    EXPECT_TRUE(ran);
    EXPECT_FALSE(secondRan);
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_FALSE(shell->busy());
}

TEST_F(ShellControllerTest, AFailedActionShowsItsTextOrTheSizeMessage)
{
    // FileTooLarge has a text of its own that wins over the one given to perform(). The last case
    // throws it on a worker thread, where Qt carries the exception through a future, and it must
    // still be recognised on arrival.
    struct Case
    {
        const char *name;
        std::function<QCoro::Task<>()> action;
        QString expected;
    } const cases[] = {
        {"plain error",
         []() -> QCoro::Task<> {
             throw std::runtime_error("x");
             co_return;
         },
         QStringLiteral("Не удалось.")},
        {"too large",
         []() -> QCoro::Task<> {
             throw FileTooLarge();
             co_return;
         },
         QStringLiteral("Файл превышает лимит 25 МБ.")},
        {"too large from a background task",
         []() -> QCoro::Task<> { co_await QtConcurrent::run([] { throw FileTooLarge(); }); },
         QStringLiteral("Файл превышает лимит 25 МБ.")},
    };
    for (const Case &c : cases) {
        messages.clear();
        QCoro::waitFor(shell->perform(c.action, QStringLiteral("Не удалось.")));
        EXPECT_EQ(messages, QStringList{c.expected}) << c.name;
        // The busy state has to end after a failure too, or every later action would be refused.
        EXPECT_FALSE(shell->busy()) << c.name;
    }
}

TEST_F(ShellControllerTest, AFailedSaveKeepsTheOldWorkspaceInMemoryAndOnDisk)
{
    const Workspace first = withChats({makeChat("c1")});
    QCoro::waitFor(shell->perform([&]() -> QCoro::Task<> { co_await shell->save(first); },
                                  QStringLiteral("Не удалось сохранить.")));
    ASSERT_EQ(shell->workspace().chats.size(), 1);
    // The first save gives the failing one something to preserve, and comparing bytes catches a
    // partly written document as well as a replaced one.
    const QByteArray onDisk = storedDocument();
    ASSERT_FALSE(onDisk.isEmpty());

    faults->armed = true;
    const Workspace second = withChats({makeChat("c1"), makeChat("c2")});
    QCoro::waitFor(shell->perform([&]() -> QCoro::Task<> { co_await shell->save(second); },
                                  QStringLiteral("Не удалось сохранить.")));
    EXPECT_EQ(messages, QStringList{QStringLiteral("Не удалось сохранить.")});
    // The workspace in memory is replaced only after the write succeeds, so it still agrees with
    // the file.
    EXPECT_EQ(shell->workspace().chats.size(), 1);
    EXPECT_EQ(storedDocument(), onDisk);
}

TEST_F(ShellControllerTest, SaveMergesLiveBrowserDataAndKeepsAProviderChosenMeanwhile)
{
    BrowserData live;
    live.pins.append(BrowserVisit{QStringLiteral("https://example.org/"), QStringLiteral("Ex")});
    shell->setBrowserData(live);
    shell->setPendingProvider(SearchProvider::google);

    // The workspace passed in has neither the pin nor the new provider; save() adds both from the
    // live state. It starts running at once, so it has already taken google when brave is chosen
    // on the next statement.
    auto saving = shell->save(Workspace::initial());
    // Chosen while the save runs: stays pending for the next one.
    shell->setPendingProvider(SearchProvider::brave);
    QCoro::waitFor(std::move(saving));
    EXPECT_EQ(shell->workspace().searchProvider, SearchProvider::google);
    EXPECT_EQ(shell->workspace().browser.pins.size(), 1);
    // A finished save clears the pending provider only if it is still the one that was written.
    EXPECT_EQ(shell->pendingProvider(), SearchProvider::brave);

    QCoro::waitFor(shell->save(shell->workspace()));
    EXPECT_EQ(shell->workspace().searchProvider, SearchProvider::brave);
    EXPECT_FALSE(shell->pendingProvider());
}

TEST_F(ShellControllerTest, OnlyViewWideChangesReachTheRoot)
{
    // A change to the chats does not call the root callback, while the zoom and the theme below
    // call it once each.
    QCoro::waitFor(shell->save(withChats({makeChat("c1")})));
    EXPECT_TRUE(viewWideChanges.isEmpty());
    Workspace::Changes zoom;
    zoom.zoom = 120;
    QCoro::waitFor(shell->save(shell->workspace().copyWith(zoom)));
    ASSERT_EQ(viewWideChanges.size(), 1);
    EXPECT_EQ(viewWideChanges.first().zoom, 120);
    Workspace::Changes theme;
    theme.theme = CorvelTheme::paper;
    QCoro::waitFor(shell->save(shell->workspace().copyWith(theme)));
    EXPECT_EQ(viewWideChanges.size(), 2);
}

TEST_F(ShellControllerTest, ZoomIsClampedAndAnUnchangedValueStoresNothing)
{
    // The cases build on each other, starting from the default zoom: 200 is held to 160, 50 is
    // raised to 75, and 75 then changes nothing. The failed 110 leaves 75 in place, so the same
    // request afterwards is a real change and is stored.
    struct Case
    {
        int requested, stored;
        bool failSave;
        int saves;
        QStringList messages;
    } const cases[] = {
        {200, 160, false, 1, {}},
        {50, 75, false, 1, {}},
        {75, 75, false, 0, {}},
        // A save that fails keeps the old zoom and says so.
        {110, 75, true, 0, {QStringLiteral("Не удалось сохранить настройку.")}},
        {110, 110, false, 1, {}},
    };
    for (const Case &c : cases) {
        const qsizetype before = viewWideChanges.size();
        messages.clear();
        faults->armed = c.failSave;
        // Created before setZoom(), because the action may finish inside that call and the signal
        // would be missed.
        QSignalSpy finished(shell.get(), &ShellController::actionFinished);
        shell->setZoom(c.requested);
        // A save whose worker is done before it is awaited ends within setZoom itself.
        if (c.saves || c.failSave) {
            // Skipped for an unchanged value: no action starts there, so the wait would last its
            // full 30 seconds and fail.
            ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() > 0; }, 30000))
                << c.requested;
        }
        EXPECT_EQ(shell->workspace().zoom, c.stored) << c.requested;
        EXPECT_EQ(viewWideChanges.size() - before, c.saves) << c.requested;
        EXPECT_EQ(messages, c.messages) << c.requested;
    }
}

TEST_F(ShellControllerTest, ReplaceChatKeepsOrderAndIgnoresAMissingChat)
{
    start(withChats({makeChat("a"), makeChat("b"), makeChat("c")}));
    // A copy, so changing the title leaves the workspace alone until replaceChat() finds the entry
    // with the same id. An unknown id such as "zzz" is not appended.
    Chat renamed = shell->workspace().chats[1];
    renamed.title = QStringLiteral("B!");
    QCoro::waitFor(shell->replaceChat(renamed));
    QCoro::waitFor(shell->replaceChat(makeChat("zzz")));
    ASSERT_EQ(shell->workspace().chats.size(), 3);
    EXPECT_EQ(shell->workspace().chats[0].id, "a");
    EXPECT_EQ(shell->workspace().chats[1].title, "B!");
    EXPECT_EQ(shell->workspace().chats[2].id, "c");
}

TEST_F(ShellControllerTest, NothingChangesAfterTheControllerIsGone)
{
    QTimer later;
    later.setSingleShot(true);
    bool finished = false;
    auto task = shell->perform(
        [&]() -> QCoro::Task<> {
            later.start(30);
            co_await qCoro(&later, &QTimer::timeout);
            finished = true;
            throw std::runtime_error("late failure");
        },
        QStringLiteral("late"));
    // Destroys the controller while its action is suspended. The timer belongs to the test, so the
    // action still resumes and throws, and that late error must not reach the message callback.
    shell.reset();
    QCoro::waitFor(std::move(task));
    EXPECT_TRUE(finished);
    EXPECT_TRUE(messages.isEmpty());
}

} // namespace
} // namespace corvel
