/*
 * Runs the whole application against a temporary home folder and checks both what the window shows
 * and what reaches workspace.json. SetUp starts the program and waits for the shell, then the
 * tests click through the setup page and its dialogs. Theme and language apply to the running
 * interface at once, but the file stays empty until the start button is pressed. Saving through
 * the shell's controller also decides whether the setup page exists, now and after a restart.
 */
#include "app/core/translation.h"
#include "app/pages/language_picker.h"
#include "app/pages/preference_controls.h"
#include "app/pages/setting_rows.h"
#include "app/pages/setup_page.h"
#include "app/shell/app_shell.h"
#include "app/shell/root_view.h"
#include "app/ui/back_region.h"
#include "app/ui/desktop_navigation.h"
#include "platform/desktop/fake_preferred_locales.h"
#include "tests/support/source_tree.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace corvel {
namespace {

// The real program's root view on the shipped language packs, from an empty home folder.
class FirstRunTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    // The order of the fields matters: home is built from dir, and app, declared last, is
    // destroyed before the temporary folder is removed.
    QString home = dir.path() + QStringLiteral("/home");
    std::unique_ptr<CorvelApp> app;

    // Also called by hand to restart the program on the same home folder; mkpath accepts a folder
    // that already exists.
    void SetUp() override
    {
        QDir().mkpath(home);
        RootOptions options;
        options.assetsFolder = testsupport::sourcePath(QStringLiteral("assets"));
        options.homeFolder = home;
        options.locales = std::make_shared<desktop::FakePreferredLocales>();
        options.platformReducedMotion = true;
        app = std::make_unique<CorvelApp>(options);
        app->resize(1100, 800);
        app->show();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return app->screen() == CorvelApp::Screen::shell; }, 30000));
    }

    // Asked for anew each time, since the page goes away when setup ends and comes back after a
    // reset. Null means no setup is showing.
    SetupPage *setup() const { return app->shell()->setupPage(); }

    // Opens a dialog of the preference controls with `button` and lets `choose` act on it.
    void throughDialog(QWidget *button, std::function<void(QWidget *)> choose)
    {
        // Connected before the click because the signal is expected while the click is handled.
        auto connection = QObject::connect(
            setup()->controls(), &PreferenceControls::dialogOpened, [choose](QWidget *content) {
                // Deferring to the event loop lets the code that opened the dialog finish first.
                // With content as context, the call is dropped if the dialog is destroyed.
                QTimer::singleShot(0, content, [choose, content] { choose(content); });
            });
        QTest::mouseClick(button, Qt::LeftButton);
        // Otherwise this choice would also act on the next dialog.
        QObject::disconnect(connection);
    }

    // A missing or unreadable file gives an empty array, which the tests read as nothing stored
    // yet.
    QByteArray stored() const
    {
        QFile file(home + QStringLiteral("/workspace.json"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

TEST_F(FirstRunTest, NameThemeAndLanguageThroughTheSetupIntoTheShell)
{
    ASSERT_NE(setup(), nullptr);
    EXPECT_TRUE(setup()->isVisible());
    EXPECT_FALSE(app->shell()->backRegion()->isVisible());

    // The outer spaces stay in the field but must be gone from the saved name.
    setup()->nameField()->insert(QStringLiteral("  Алексей  "));
    // The theme dialog: the paper card. The whole interface changes at once, nothing is stored.
    throughDialog(setup()->controls()->themeButton(), [](QWidget *content) {
        QTest::mouseClick(static_cast<ThemeDialogContent *>(content)->grid()->cards()[2],
                          Qt::LeftButton);
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->workspaceInForce().theme == CorvelTheme::paper; },
                                30000));
    EXPECT_TRUE(stored().isEmpty());
    // The language picker: Arabic, right to left, and the typed name is still there.
    throughDialog(setup()->controls()->languageButton(), [](QWidget *content) {
        auto *picker = static_cast<LanguagePicker *>(content);
        for (int i = 0; i < picker->rows().size(); ++i) {
            // Rows and row widgets share their indexes, so the match in one picks the widget in
            // the other.
            if (picker->rows()[i].code == QLatin1String("ar"))
                QTest::mouseClick(picker->rowWidgets()[i], Qt::LeftButton);
        }
    });
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return app->workspaceInForce().language.code == QLatin1String("ar"); }, 30000));
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft);
    EXPECT_NE(TranslationContext::tr("Начать"), QStringLiteral("Начать"));
    // The page follows the language in place.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return setup()->startButton()->text() == TranslationContext::tr("Начать"); }, 30000));
    EXPECT_EQ(setup()->nameField()->text(), QStringLiteral("  Алексей  "));
    EXPECT_TRUE(stored().isEmpty());

    QTest::mouseClick(setup()->startButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return setup() == nullptr; }, 30000));
    EXPECT_TRUE(app->shell()->backRegion()->isVisible());
    const Workspace saved = Workspace::fromJson(Json::parse(stored().toStdString()));
    EXPECT_EQ(saved.name, QStringLiteral("Алексей"));
    EXPECT_EQ(saved.theme, CorvelTheme::paper);
    EXPECT_EQ(saved.language.code, QStringLiteral("ar"));
    EXPECT_TRUE(saved.profileConfigured);
    EXPECT_TRUE(saved.welcomed);
    EXPECT_EQ(app->shell()->controller()->workspace(), saved);

    // A reset stores the default workspace: the setup shows again, from the defaults.
    QCoro::waitFor(app->shell()->controller()->save(Workspace::initial()));
    ASSERT_NE(setup(), nullptr);
    EXPECT_TRUE(setup()->isVisible());
    EXPECT_EQ(setup()->nameField()->text(), QString());
    EXPECT_EQ(app->workspaceInForce().theme, Workspace::initial().theme);
    // The layout direction belongs to the whole process, so later tests would inherit right to
    // left.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

TEST_F(FirstRunTest, AConfiguredProfileOpensTheShellAtOnce)
{
    Workspace::Changes changes;
    changes.profileConfigured = true;
    QCoro::waitFor(app->shell()->controller()->save(Workspace::initial().copyWith(changes)));
    EXPECT_EQ(setup(), nullptr);
    // The old program must be gone first: assigning in SetUp would build the new one while the old
    // still held the same folder.
    app.reset();
    SetUp();
    EXPECT_EQ(setup(), nullptr);
    EXPECT_TRUE(app->findChild<DesktopNavigation *>()->isVisible());
}

} // namespace
} // namespace corvel
