// The composer's attach button in the window: its sheet offers a photo or any file, imports the
// one picked with the matching filter and attaches it; a sheet closed without a choice does
// nothing, and the button is inert while an action runs.

#include "app/shell/attachment_sheet.h"

#include "app/pages/home_page.h"
#include "app/shell/app_shell.h"
#include "app/shell/shell_controller.h"
#include "app/ui/model_status.h"
#include "tests/support/qstring_printer.h"

#include <QApplication>
#include <QCoro/QCoroFuture>
#include <QFile>
#include <QPromise>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace corvel {
namespace {

// Answers every open dialog with `files` and remembers the type groups it was offered.
class PickingDialogs : public desktop::FileDialogs
{
public:
    // Paths handed out by the next pickFiles() call; left empty, it answers like a dialog closed
    // without a choice.
    QStringList files;
    QList<QList<desktop::FileTypeGroup>> asked;

    // Answers without suspending, so no real dialog opens and no event loop pass is needed. The
    // offered groups are recorded first, which lets a test count the calls as well as read the
    // filter.
    QCoro::Task<QStringList> pickFiles(QWidget *, QString, bool,
                                       QList<desktop::FileTypeGroup> accept) override
    {
        asked << accept;
        const QStringList answer = files;
        co_return answer;
    }
    // This and pickFolder() answer like a cancelled dialog, as the tests here only pick files to
    // open.
    QCoro::Task<std::optional<QString>> pickSaveFile(QWidget *, QString, QString) override
    {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<QString>> pickFolder(QWidget *, QString) override
    {
        co_return std::nullopt;
    }
};

// Opens a real window whose file dialogs are replaced by the scripted ones. The dialogs are shared
// with the window's services, so a test can change the answer and read the requests after the
// window has been built.
class AttachmentSheetTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    std::shared_ptr<PickingDialogs> dialogs = std::make_shared<PickingDialogs>();
    std::unique_ptr<AppShell> shell;

    void SetUp() override
    {
        Workspace::Changes changes;
        changes.profileConfigured = true;
        AppShell::Services services;
        services.fileDialogs = dialogs;
        services.platformReducedMotion = true;
        shell = std::make_unique<AppShell>(WorkspaceStore(dir.path(), dir.path()),
                                           Workspace::initial().copyWith(changes),
                                           QList<LanguagePack>{}, nullptr, QStringList{}, services);
        shell->resize(1280, 800);
        shell->show();
        // Clicks are sent to widgets in this window, so it has to be on screen before a test
        // starts.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(shell.get()));
    }

    ShellController &controller() { return *shell->controller(); }
    // Null when the page shown is not the home page. It is looked up anew on each call, so no
    // pointer is kept across page changes.
    Composer *composer()
    {
        auto *home = qobject_cast<HomePage *>(shell->currentPage());
        return home ? home->composerBlock()->composer() : nullptr;
    }
    // Finds the sheet by type among the window's children and gives null when there is none. The
    // tests therefore use it both to see the sheet open and to wait until it has been destroyed.
    AttachmentSheet *sheet() { return shell->findChild<AttachmentSheet *>(); }

    // Puts the file in a subfolder of the temporary folder. The QFile closes when the function
    // returns, so the bytes are written out before anyone reads the path. EXPECT is used because
    // gtest's ASSERT macros can't be used in a function that returns a value.
    QString writePicked(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.path() + QStringLiteral("/picked/") + name;
        QDir().mkpath(dir.path() + QStringLiteral("/picked"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
};

TEST_F(AttachmentSheetTest, EachEntryImportsWithItsFilterAndAttachesTheFile)
{
    struct Case
    {
        const char *entry;
        QString name;
        bool imagesOnly;
    };
    const QList<Case> cases{{"photo", QStringLiteral("beach.png"), true},
                            {"file", QStringLiteral("notes.txt"), false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entry);
        // Requests from the previous turn are dropped, so that the count of exactly one below
        // holds for each entry.
        dialogs->asked.clear();
        dialogs->files = {writePicked(c.name, "picked bytes")};
        ASSERT_NE(composer(), nullptr);
        ASSERT_TRUE(composer()->attachButton()->isEnabled());
        QTest::mouseClick(composer()->attachButton(), Qt::LeftButton);
        AttachmentSheet *open = sheet();
        ASSERT_NE(open, nullptr);
        EXPECT_EQ(open->photoRow()->titleText(), QStringLiteral("Выбрать фото"));
        EXPECT_EQ(open->fileRow()->titleText(), QStringLiteral("Приложить файл"));
        MenuRow *row = c.imagesOnly ? open->photoRow() : open->fileRow();
        QTest::mouseClick(row, Qt::LeftButton);

        // The import runs on after the click. The name is compared because in the second turn the
        // list already holds beach.png: a check for a non-empty list alone would pass before
        // notes.txt has arrived at the front.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return !controller().busy() && !controller().workspace().files.isEmpty() &&
                       controller().workspace().files.front().name == c.name;
            },
            10'000));
        ASSERT_EQ(dialogs->asked.size(), 1);
        const QList<desktop::FileTypeGroup> &accept = dialogs->asked.front();
        if (c.imagesOnly) {
            ASSERT_EQ(accept.size(), 1);
            EXPECT_EQ(accept.front().extensions,
                      (QStringList{"png", "jpg", "jpeg", "webp", "gif", "bmp"}));
        } else {
            // An empty list of groups means no filter, so any file may be picked.
            EXPECT_TRUE(accept.isEmpty());
        }
        const QString id = controller().workspace().files.front().id;
        EXPECT_TRUE(controller().attachments().contains(id));
        // The composer shows it, and the sheet is gone.
        EXPECT_NE(composer()->attachmentView(id), nullptr);
        EXPECT_TRUE(QTest::qWaitFor([&] { return sheet() == nullptr; }, 5000));
    }
    // The second attachment is added to the first and doesn't replace it.
    EXPECT_EQ(controller().attachments().size(), 2);
}

TEST_F(AttachmentSheetTest, ClosingTheSheetWithoutAChoiceImportsNothing)
{
    // A file stands ready to be picked, so an import started by mistake would show up in the
    // checks below.
    dialogs->files = {writePicked(QStringLiteral("beach.png"), "picked bytes")};
    shell->activateWindow();
    // QApplication::focusWidget() gives null unless a window of the application is active, so the
    // focus check below needs this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(shell.get()));
    // Escape and a tap on the scrim above the sheet both close it.
    for (int way = 0; way < 2; ++way) {
        SCOPED_TRACE(way);
        composer()->field()->setFocus(Qt::MouseFocusReason);
        QTest::mouseClick(composer()->attachButton(), Qt::LeftButton);
        AttachmentSheet *open = sheet();
        ASSERT_NE(open, nullptr);
        // Both ways of closing act on the sheet's parent, which covers the scrim. The click lands
        // 10 pixels from its top edge, above the sheet.
        auto *holder = open->parentWidget();
        if (way == 0)
            QTest::keyClick(holder, Qt::Key_Escape);
        else
            QTest::mouseClick(holder, Qt::LeftButton, {}, QPoint(holder->width() / 2, 10));
        EXPECT_TRUE(QTest::qWaitFor([&] { return sheet() == nullptr; }, 5000));
        QApplication::processEvents();
        // The keyboard is back in the composer, not passed on to the window's first control.
        EXPECT_TRUE(composer()->isAncestorOf(QApplication::focusWidget()));
        // The record is not cleared between the two ways, so after the second turn this covers
        // both of them.
        EXPECT_TRUE(dialogs->asked.isEmpty());
        EXPECT_TRUE(controller().workspace().files.isEmpty());
        EXPECT_TRUE(controller().attachments().isEmpty());
        EXPECT_FALSE(controller().busy());
    }
}

TEST_F(AttachmentSheetTest, TheAttachButtonIsInertWhileAnActionRuns)
{
    ASSERT_TRUE(composer()->attachButton()->isEnabled());
    // The action below can end only when this promise is finished, which gives the test full
    // control over how long the controller is busy.
    auto held = std::make_shared<QPromise<void>>();
    held->start();
    // The action runs at once up to its co_await and stays suspended there, so busy() is already
    // true on the next statement. The future is a local of the coroutine and lives in its frame
    // during the wait.
    controller().perform(
        [held]() -> QCoro::Task<> {
            const QFuture<void> waiting = held->future();
            co_await waiting;
        },
        QStringLiteral("Не удалось сохранить настройку."));
    ASSERT_TRUE(controller().busy());
    EXPECT_FALSE(composer()->attachButton()->isEnabled());
    // A click sent to a disabled button is ignored by Qt, so no sheet appears and no dialog is
    // asked.
    QTest::mouseClick(composer()->attachButton(), Qt::LeftButton);
    EXPECT_EQ(sheet(), nullptr);
    // Finishing the promise resumes the action. That takes event loop passes, hence the wait for
    // busy() to clear before the button is checked again.
    held->finish();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller().busy(); }, 10'000));
    EXPECT_TRUE(composer()->attachButton()->isEnabled());
    EXPECT_TRUE(dialogs->asked.isEmpty());
}

} // namespace
} // namespace corvel
