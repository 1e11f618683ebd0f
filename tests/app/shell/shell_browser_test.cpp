/*
 * Follows browser data from a live change to the workspace file on disk. An update reaches the
 * browser object, waits while the controller is busy with another action, is retried, and is then
 * saved together with the chosen search provider. The tests read workspace.json back to see what
 * was really written, and can hold the controller busy or make a write fail through the store's
 * fault hook. Saves and retries run on the event loop, so a result is checked only after waiting
 * for both to settle.
 */
#include "app/shell/shell_browser.h"

#include "app/shell/shell_controller.h"

#include <QCoro/QCoroSignal>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace corvel {
namespace {

// Makes the next `failures` document writes throw and lets the other store steps pass.
class FailNextSave : public WorkspaceStoreFaults
{
public:
    int failures = 0;
    void check(Step step, const QString &path) override
    {
        if (failures > 0 && step == Step::writeDocument) {
            // Counted down before the throw, so with failures = 1 the first write fails and the
            // second succeeds.
            --failures;
            throw IoError(path.toStdString(), "disk full");
        }
    }
};

// Each call starts from empty data, so two calls with one host compare equal, and a later update
// replaces an earlier one instead of adding to its history.
BrowserData visited(const QString &host)
{
    return BrowserData::empty().addVisit(
        BrowserVisit{QStringLiteral("https://") + host + QStringLiteral("/"), host});
}

class ShellBrowserTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    std::shared_ptr<FailNextSave> faults = std::make_shared<FailNextSave>();
    QStringList messages;
    std::unique_ptr<ShellController> shell;
    // Built on a reference to the controller, so it is declared after it and destroyed before it.
    std::unique_ptr<ShellBrowser> browser;

    void SetUp() override
    {
        ShellUi ui;
        ui.showMessage = [this](const QString &m) { messages << m; };
        shell = std::make_unique<ShellController>(WorkspaceStore(dir.path(), dir.path(), faults),
                                                  Workspace::initial(), QList<LanguagePack>{},
                                                  nullptr, ui);
        browser = std::make_unique<ShellBrowser>(*shell);
    }

    // JSON null stands for a file that cannot be opened, which the tests read as "nothing saved
    // yet".
    nlohmann::ordered_json stored() const
    {
        QFile file(dir.path() + QStringLiteral("/workspace.json"));
        if (!file.open(QIODevice::ReadOnly))
            return nullptr;
        return nlohmann::ordered_json::parse(file.readAll().toStdString());
    }

    // Holds the guarded runner until `release` is emitted.
    void holdBusy(QObject *release)
    {
        // The task runs at once up to its first co_await, so the controller is already busy when
        // perform() returns. The signal fires only when the name really changes, which is why the
        // tests set a non-empty one.
        shell->perform(
            [release]() -> QCoro::Task<> { co_await qCoro(release, &QObject::objectNameChanged); },
            QStringLiteral("busy"));
        ASSERT_TRUE(shell->busy());
    }

    bool idleAndSaved()
    {
        // Both conditions matter: the controller can be idle between retries while a flush still
        // waits.
        return QTest::qWaitFor([&] { return !shell->busy() && !browser->flushPending(); }, 10000);
    }
};

TEST_F(ShellBrowserTest, DataArrivingWhileBusyIsSavedLaterAndOnlyTheNewest)
{
    QObject release;
    holdBusy(&release);
    browser->updateBrowser(visited(QStringLiteral("a.example")));
    EXPECT_TRUE(browser->flushPending());
    browser->updateBrowser(visited(QStringLiteral("b.example")));
    browser->searchWith(SearchProvider::duckDuckGo);
    // Nothing is written while the other action runs, however many retries pass.
    QTest::qWait(3 * kBrowserFlushRetryMs);
    EXPECT_TRUE(stored().is_null());
    EXPECT_TRUE(browser->flushPending());

    release.setObjectName(QStringLiteral("go"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !stored().is_null(); }, 10000));
    ASSERT_TRUE(idleAndSaved());
    const nlohmann::ordered_json doc = stored();
    // One entry, because the second update replaced the first as a whole before anything was
    // written.
    ASSERT_EQ(doc["browser"]["history"].size(), 1u);
    EXPECT_EQ(doc["browser"]["history"][0]["label"], "b.example");
    EXPECT_EQ(doc["searchProvider"], "duckDuckGo");
    EXPECT_EQ(shell->workspace().browser, visited(QStringLiteral("b.example")));
    EXPECT_FALSE(shell->pendingProvider());
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(ShellBrowserTest, TheSameDataOrTheStoredProviderSavesNothing)
{
    QSignalSpy changes(browser.get(), &ShellBrowser::dataChanged);
    browser->updateBrowser(shell->workspace().browser);
    EXPECT_EQ(changes.count(), 0);
    browser->searchWith(shell->workspace().searchProvider);
    EXPECT_FALSE(shell->busy());
    EXPECT_FALSE(shell->pendingProvider());
    EXPECT_TRUE(stored().is_null());

    // A real change goes through the same path, which shows that the zero counts above do not come
    // from a dead signal.
    browser->updateBrowser(visited(QStringLiteral("c.example")));
    EXPECT_EQ(changes.count(), 1);
    ASSERT_TRUE(idleAndSaved());
    EXPECT_EQ(stored()["browser"]["history"][0]["label"], "c.example");
}

TEST_F(ShellBrowserTest, AFailedSaveKeepsTheLiveDataAndSaysSo)
{
    faults->failures = 1;
    browser->updateBrowser(visited(QStringLiteral("d.example")));
    ASSERT_TRUE(idleAndSaved());
    EXPECT_EQ(messages, QStringList{QStringLiteral("Не удалось сохранить данные браузера.")});
    // The failed save is not repeated by itself: only one write was set to fail, so a retry would
    // have stored the visit here. The workspace keeps the last saved data, while browserData()
    // keeps the live data.
    EXPECT_EQ(shell->workspace().browser, BrowserData::empty());
    EXPECT_EQ(shell->browserData(), visited(QStringLiteral("d.example")));
    // The next change carries the data that failed along with it.
    browser->searchWith(SearchProvider::google);
    ASSERT_TRUE(idleAndSaved());
    EXPECT_EQ(stored()["browser"]["history"][0]["label"], "d.example");
    EXPECT_EQ(stored()["searchProvider"], "google");
}

TEST_F(ShellBrowserTest, APendingRetryGoesWithTheShell)
{
    QObject release;
    holdBusy(&release);
    browser->updateBrowser(visited(QStringLiteral("e.example")));
    ASSERT_TRUE(browser->flushPending());
    browser->cancelFlush();
    EXPECT_FALSE(browser->flushPending());
    // An update after cancelFlush() arms the retry again, so the destruction below also has a
    // waiting flush to drop.
    browser->updateBrowser(visited(QStringLiteral("f.example")));
    ASSERT_TRUE(browser->flushPending());
    browser.reset();
    release.setObjectName(QStringLiteral("go"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shell->busy(); }, 10000));
    // Two retry intervals give a timer that outlived the browser object time to fire and write the
    // file.
    QTest::qWait(2 * kBrowserFlushRetryMs);
    EXPECT_TRUE(stored().is_null());
}

TEST_F(ShellBrowserTest, EmptiedDataStartsBothTabSetsAfreshAndDropsAWaitingSave)
{
    for (BrowserSession *session : {browser->desktopSession(), browser->phoneSession()}) {
        BrowserTabSet set = session->tabSet();
        set.tabs.append(BrowserTabEntry{
            1, BrowserVisit{QStringLiteral("https://a.example/"), QStringLiteral("a.example")}});
        // Kept above the id just used, so the next tab gets one of its own.
        set.nextId = 2;
        set.active = 1;
        session->update(set);
        ASSERT_EQ(session->tabs().size(), 2);
    }
    QObject release;
    holdBusy(&release);
    browser->updateBrowser(visited(QStringLiteral("g.example")));
    ASSERT_TRUE(browser->flushPending());
    // Called on the controller, yet it drops the waiting flush and resets both sessions before
    // returning; the checks below run without the event loop in between.
    shell->resetBrowser();
    EXPECT_FALSE(browser->flushPending());
    for (BrowserSession *session : {browser->desktopSession(), browser->phoneSession()}) {
        EXPECT_EQ(session->tabs().size(), 1);
        EXPECT_FALSE(session->tabs().first().visit);
    }
    EXPECT_EQ(shell->browserData(), BrowserData::empty());
    release.setObjectName(QStringLiteral("go"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shell->busy(); }, 10000));
    QTest::qWait(2 * kBrowserFlushRetryMs);
    EXPECT_TRUE(stored().is_null());
}

} // namespace
} // namespace corvel
