/*
 * Runs the whole application window against a temporary folder and checks what reaches the user
 * when the workspace loads, is saved or follows the system. A fixture test prepares files or
 * locales, builds the app, waits for a screen and then acts through keys, the shell's controller
 * or the setup flow. Results are read from the controller, from the workspace in force in the app,
 * and from process-wide state such as the palette, the scale, the translation and the layout
 * direction. The shell is used only after its screen has been reached. The last two tests call the
 * language functions directly, without an app.
 */
#include "app/shell/root_view.h"

#include "app/core/translation.h"
#include "app/shell/app_shell.h"
#include "app/shell/setup_flow.h"
#include "app/ui/appearance_context.h"
#include "app/ui/desktop_navigation.h"
#include "app/ui/theme_style.h"
#include "app/ui/ui_scale.h"
#include "platform/desktop/fake_preferred_locales.h"
#include "tests/support/palette_changes.h"

#include <QAbstractAnimation>
#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace corvel {
namespace {

// Eight small asset packs, each translating the retry button so a switch is visible.
void writeAssetPacks(const QString &assets)
{
    QDir().mkpath(assets + QStringLiteral("/languages"));
    for (const char *code : kAssetLanguages) {
        nlohmann::ordered_json pack = {{"code", code},
                                       {"name", std::string("Pack ") + code},
                                       {"strings", {{"Повторить", std::string("Retry-") + code}}}};
        // Marks one pack as right-to-left, which the tests that switch to Arabic see in the
        // application's layout direction.
        if (std::string(code) == "ar")
            pack["rtl"] = true;
        QFile file(assets + QStringLiteral("/languages/%1.json").arg(QLatin1String(code)));
        // A fatal assertion returns from the function it stands in, which is why this helper
        // returns void. It does not stop the caller by itself.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The file object ends with each round of the loop, which flushes and closes the pack
        // before an app can read it.
        file.write(QByteArray::fromStdString(pack.dump()));
    }
}

// Gives each test its own assets and home folders, so a workspace saved by one test is not loaded
// by the next. The app is a local of the test body and is therefore destroyed before the folders
// and the locales.
class RootViewTest : public ::testing::Test
{
protected:
    // Must stay declared before the two paths, since members are initialised in order and both
    // paths are built from this folder. The folder is removed from disk along with this member.
    QTemporaryDir dir;
    QString assets = dir.path() + QStringLiteral("/assets");
    QString home = dir.path() + QStringLiteral("/home");
    // Shared with the app through its options, so a test can change the preferred locales while
    // the app is running.
    std::shared_ptr<desktop::FakePreferredLocales> locales =
        std::make_shared<desktop::FakePreferredLocales>();

    void SetUp() override
    {
        writeAssetPacks(assets);
        QDir().mkpath(home);
    }

    // Builds and shows the app but does not wait for the load: files and locales the first load
    // should meet must be set before the call, and the caller then waits for a screen. Reduced
    // motion is the default; the test that watches single animation frames passes false.
    std::unique_ptr<CorvelApp> makeApp(bool reducedMotion = true)
    {
        RootOptions options;
        options.assetsFolder = assets;
        options.homeFolder = home;
        options.locales = locales;
        options.platformReducedMotion = reducedMotion;
        auto app = std::make_unique<CorvelApp>(options);
        app->resize(1000, 700);
        app->show();
        return app;
    }

    static bool waitForScreen(CorvelApp &app, CorvelApp::Screen screen)
    {
        // Keeps the event loop running while it polls, which the load needs to make progress. It
        // returns as soon as the screen matches, so the 30 seconds are spent only when it never
        // does.
        return QTest::qWaitFor([&] { return app.screen() == screen; }, 30000);
    }
};

TEST_F(RootViewTest, ADamagedWorkspaceShowsTheErrorScreenUntilARetrySucceeds)
{
    // Written before the app exists, so the very first load meets it. Closing it flushes the
    // content to disk.
    QFile damaged(home + QStringLiteral("/workspace.json"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("{\"schemaVersion\": 7}");
    damaged.close();

    auto app = makeApp();
    // Holds because the event loop has not been run by the test since the app was built, so the
    // load has not yet delivered its outcome.
    EXPECT_EQ(app->screen(), CorvelApp::Screen::loading);
    ASSERT_TRUE(waitForScreen(*app, CorvelApp::Screen::error));
    // Nothing was written over the damaged document.
    ASSERT_TRUE(damaged.open(QIODevice::ReadOnly));
    EXPECT_EQ(damaged.readAll(), QByteArray("{\"schemaVersion\": 7}"));
    damaged.close();

    // With the document gone the retry finds an empty home folder, which is a valid first start
    // and leads to the shell.
    QFile::remove(home + QStringLiteral("/workspace.json"));
    // Searches without a name and takes the first push button found, so this relies on the error
    // screen offering the retry before any other button.
    QPushButton *retry = app->findChild<QPushButton *>();
    ASSERT_NE(retry, nullptr);
    QTest::mouseClick(retry, Qt::LeftButton);
    ASSERT_TRUE(waitForScreen(*app, CorvelApp::Screen::shell));
    ASSERT_NE(app->shell(), nullptr);
}

TEST_F(RootViewTest, AMissingAssetPackFailsTheLoad)
{
    // Removes one pack of those SetUp wrote. The home folder is empty and loads well in other
    // tests, so the error comes from the pack: a missing language is not skipped.
    QFile::remove(assets + QStringLiteral("/languages/ja.json"));
    auto app = makeApp();
    EXPECT_TRUE(waitForScreen(*app, CorvelApp::Screen::error));
}

TEST_F(RootViewTest, ZoomKeysReachTheShellWhichClampsAndSaves)
{
    auto app = makeApp();
    ASSERT_TRUE(waitForScreen(*app, CorvelApp::Screen::shell));
    ShellController *shell = app->shell()->controller();
    // Connected before the key press, because a signal sent during the press would otherwise be
    // missed and the wait below would run out.
    QSignalSpy saved(shell, &ShellController::actionFinished);

    // A save whose worker is done before it is awaited ends within the key press itself.
    QTest::keyClick(app->shell(), Qt::Key_Equal, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return saved.count() == 1; }, 30000));
    // The controller holds what was stored and the app holds what is applied; after a save without
    // previews the two agree.
    EXPECT_EQ(shell->workspace().zoom, 110);
    EXPECT_EQ(app->workspaceInForce().zoom, 110);
    EXPECT_DOUBLE_EQ(UiScale::factor(), 1.1);
    // Every metric follows, not only the text.
    const auto *bar = app->findChild<DesktopNavigation *>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->sizeHint().height(), UiScale::px(56));
    // 56 at a factor of 1.1 is 61.6, which becomes 62 whole pixels. The literal value guards
    // against px and the bar both ignoring the factor.
    EXPECT_EQ(bar->sizeHint().height(), 62);

    QTest::keyClick(app->shell(), Qt::Key_0, Qt::ControlModifier);
    // The spy goes on counting from the first save, so the second one is reached at 2.
    ASSERT_TRUE(QTest::qWaitFor([&] { return saved.count() == 2; }, 30000));
    EXPECT_EQ(shell->workspace().zoom, 100);
    EXPECT_DOUBLE_EQ(UiScale::factor(), 1.0);
}

TEST_F(RootViewTest, AZoomDuringTheSetupKeepsItsPreviewAndIsKeptByStart)
{
    auto app = makeApp();
    ASSERT_TRUE(waitForScreen(*app, CorvelApp::Screen::shell));
    ShellController *shell = app->shell()->controller();
    // The setup shows because a fresh home folder has no configured profile.
    SetupFlow *setup = app->shell()->setupFlow();
    ASSERT_NE(setup, nullptr);
    // Calls the handlers the page would call. They change the workspace in force in the app but do
    // not store anything.
    setup->props().actions.preferences.onTheme(CorvelTheme::paper);
    setup->props().actions.preferences.onLanguage(shell->languages().at(8)); // ar
    ASSERT_EQ(app->workspaceInForce().theme, CorvelTheme::paper);

    // The zoom is saved at once, while the previews still wait for the start button.
    QSignalSpy saved(shell, &ShellController::actionFinished);
    QTest::keyClick(app->shell(), Qt::Key_Equal, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return saved.count() == 1; }, 30000));
    EXPECT_EQ(shell->workspace().zoom, 110);
    EXPECT_EQ(app->workspaceInForce().zoom, 110);
    // The save brings a stored workspace that still has the old theme. Applying it as it is would
    // undo the preview, so the app has to lay the setup's edits over it.
    EXPECT_EQ(app->workspaceInForce().theme, CorvelTheme::paper);
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(AppearanceContext::palette(app.get()).surface,
              themeScheme(CorvelTheme::paper).surface);

    // Waits for the save to end. What is stored then must combine the zoom saved earlier with the
    // previewed theme and language.
    QCoro::waitFor(setup->finish(QStringLiteral("Ян")));
    const Workspace stored = shell->workspace();
    EXPECT_TRUE(stored.profileConfigured);
    EXPECT_EQ(stored.zoom, 110);
    EXPECT_EQ(stored.theme, CorvelTheme::paper);
    EXPECT_EQ(stored.language.code, QStringLiteral("ar"));
    EXPECT_EQ(app->workspaceInForce().zoom, 110);
    EXPECT_DOUBLE_EQ(UiScale::factor(), 1.1);
}

// Drives the animations of this thread by a clock only the test moves, so a frame part-way
// through an animation is there to be seen however slowly the machine runs.
class SteppedAnimations : public QAnimationDriver
{
public:
    // From here on the animations of this thread take their time from elapsed(), so they stand
    // still until step() is called.
    SteppedAnimations() { install(); }
    // Gives the thread back its usual timing, so later tests are not left with a clock nobody
    // moves.
    ~SteppedAnimations() override { uninstall(); }
    qint64 elapsed() const override { return m_now; }
    // The time must move before advance(), which makes the running animations read elapsed(); the
    // other way round each frame would show the time of the step before.
    void step(qint64 milliseconds)
    {
        m_now += milliseconds;
        advance();
    }

private:
    qint64 m_now = 0;
};

using corvel::testing::PaletteChanges;

TEST_F(RootViewTest, AThemeChangeRepaintsFrameByFrameAndSetsThePaletteOnce)
{
    auto app = makeApp(false);
    ASSERT_TRUE(waitForScreen(*app, CorvelApp::Screen::shell));
    ShellController *shell = app->shell()->controller();
    const VisualTheme &from = buildTheme(shell->workspace().theme);
    const VisualTheme &to = buildTheme(CorvelTheme::paper);
    ASSERT_EQ(QApplication::palette(), themePalette(from));
    // Starts counting after the app has set its first palette, so only changes made by the theme
    // switch are counted.
    PaletteChanges palettes;

    // Installed before the save, so the animation the save starts runs on this clock from its
    // beginning. Being declared after the app, it is also uninstalled before the app is destroyed.
    SteppedAnimations clock;
    Workspace::Changes changes;
    changes.theme = CorvelTheme::paper;
    QCoro::waitFor(shell->save(shell->workspace().copyWith(changes)));
    // The clock moves in small steps until the first frame past the start shows: part-way,
    // views paint from a scheme between the two and the palette is still the old one.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Each poll moves the animation by 10 ms and the event loop runs in between. Small
            // steps keep the first visible change well short of the end, so a part-way scheme can
            // be caught.
            clock.step(10);
            return AppearanceContext::palette(app.get()) != from.scheme;
        },
        30000));
    const color::ColorScheme partWay = AppearanceContext::palette(app.get());
    EXPECT_NE(partWay, to.scheme);
    EXPECT_EQ(QApplication::palette(), themePalette(from));
    EXPECT_EQ(palettes.count, 0);
    // Later frames come nearer the new scheme, still without touching the palette.
    clock.step(100);
    const color::ColorScheme later = AppearanceContext::palette(app.get());
    EXPECT_NE(later, partWay);
    EXPECT_NE(later, to.scheme);
    EXPECT_EQ(palettes.count, 0);
    // Long enough to finish the animation. Only now do the palette and the style sheet take the
    // new theme, and the count of 1 shows they were not set on the way. Each palette change makes
    // Qt notify the widgets, which would be costly in every frame.
    clock.step(1000);
    ASSERT_EQ(AppearanceContext::palette(app.get()), to.scheme);
    EXPECT_EQ(QApplication::palette(), themePalette(to));
    EXPECT_EQ(qApp->styleSheet(), themeStyleSheet(to, UiScale::factor()));
    EXPECT_EQ(palettes.count, 1);
}

TEST_F(RootViewTest, EscapeAndTheMouseBackButtonGoBackInTheShell)
{
    auto app = makeApp();
    ASSERT_TRUE(waitForScreen(*app, CorvelApp::Screen::shell));
    ShellController *shell = app->shell()->controller();
    // Past the first-run setup, which only shows until the profile is configured.
    Workspace::Changes configured;
    configured.profileConfigured = true;
    QCoro::waitFor(shell->save(shell->workspace().copyWith(configured)));
    shell->select(Destination::settings);
    // The key goes to whichever widget has focus, as it would for a user, so the shell must have
    // taken focus for Escape to reach it.
    QWidget *focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_TRUE(app->shell()->isAncestorOf(focus) || focus == app->shell());
    QTest::keyClick(focus, Qt::Key_Escape);
    // Back means one level up here: Escape leads from the settings to the profile, and the mouse
    // button below leads from the profile to home.
    EXPECT_EQ(shell->destination(), Destination::profile);

    auto *bar = app->findChild<DesktopNavigation *>();
    ASSERT_NE(bar, nullptr);
    const QPointF at(10, 10);
    // Sent to the navigation bar, not to the shell, to check that the button also works when
    // pressed over a child widget. The event may live on the stack because sendEvent delivers it
    // before returning and does not take ownership.
    QMouseEvent press(QEvent::MouseButtonPress, at, bar->mapToGlobal(at), Qt::BackButton,
                      Qt::BackButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &press);
    EXPECT_EQ(shell->destination(), Destination::home);
}

TEST_F(RootViewTest, ALanguageSwitchTranslatesInPlaceAndKeepsTypedText)
{
    auto app = makeApp();
    ASSERT_TRUE(waitForScreen(*app, CorvelApp::Screen::shell));
    // The shell owns this field, so a switch that rebuilt the shell instead of translating it
    // would destroy the field together with its text.
    auto *field = new QLineEdit(app->shell());
    field->setText(QStringLiteral("typed"));
    field->show();

    Workspace::Changes changes;
    changes.language = app->shell()->controller()->languages().at(2); // zh
    QSignalSpy saved(app->shell()->controller(), &ShellController::changed);
    QCoro::waitFor(app->shell()->controller()->save(
        app->shell()->controller()->workspace().copyWith(changes)));
    EXPECT_EQ(TranslationContext::tr("Повторить"), QStringLiteral("Retry-zh"));
    EXPECT_EQ(field->text(), QStringLiteral("typed"));
    EXPECT_EQ(app->locale().language(), QLocale::Chinese);

    // Goes through a right-to-left language first, so that the return to Russian also has to turn
    // the layout direction back.
    changes.language = app->shell()->controller()->languages().at(8); // ar
    QCoro::waitFor(app->shell()->controller()->save(
        app->shell()->controller()->workspace().copyWith(changes)));
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft);
    changes.language = LanguagePack::russian();
    QCoro::waitFor(app->shell()->controller()->save(
        app->shell()->controller()->workspace().copyWith(changes)));
    // The strings in the code are Russian and serve as the lookup keys, so in Russian the key
    // comes back unchanged.
    EXPECT_EQ(TranslationContext::tr("Повторить"), QStringLiteral("Повторить"));
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);
}

TEST_F(RootViewTest, ASystemLanguageFollowsAChangeOfThePreferredLocales)
{
    // Set before the app is built, so the first load already picks the German pack; no language
    // has been stored in the fresh home folder.
    locales->setPreferredLocales({desktop::LocaleTag::parse(QStringLiteral("de")).value()});
    auto app = makeApp();
    ASSERT_TRUE(waitForScreen(*app, CorvelApp::Screen::shell));
    EXPECT_EQ(TranslationContext::tr("Повторить"), QStringLiteral("Retry-de"));
    // The region has no part in the match here: fr-CA ends up with the pack for fr. The checks
    // follow without a wait, so the app has to apply the change within this call.
    locales->setPreferredLocales({desktop::LocaleTag::parse(QStringLiteral("fr-CA")).value()});
    EXPECT_EQ(TranslationContext::tr("Повторить"), QStringLiteral("Retry-fr"));
    EXPECT_EQ(app->locale().language(), QLocale::French);
}

TEST(PackInForce, SystemFollowsThePreferredLocales)
{
    Workspace::Changes changes;
    changes.language = LanguagePack::system();
    const Workspace workspace = Workspace::initial().copyWith(changes);
    // The order of the locales decides. Russian is second among them and is also the one pack
    // passed in, yet uk-UA comes first and gives the pack uk, without its region.
    const LanguagePack pack =
        packInForce(workspace,
                    {desktop::LocaleTag::parse(QStringLiteral("uk-UA")).value(),
                     desktop::LocaleTag::parse(QStringLiteral("ru")).value()},
                    {LanguagePack::russian()});
    EXPECT_EQ(pack.code, QStringLiteral("uk"));
    EXPECT_EQ(localeForPack(pack.code, [](const QString &) { return true; }).language(),
              QLocale::Ukrainian);
}

TEST(LocaleForPack, CarriesScriptAndRegionOrFallsBackToEnglish)
{
    const auto all = [](const QString &) { return true; };
    // Stands for a system that supports Russian alone, so that asking for German has to fall back
    // to English in the United States.
    const auto onlyRu = [](const QString &l) { return l == QLatin1String("ru"); };
    // A bare code such as ru gets its usual script and territory filled in, while zh-Hant-TW and
    // pt-BR carry theirs along: Traditional Han with Taiwan, and Brazil.
    struct Case
    {
        QString code;
        std::function<bool(const QString &)> supported;
        QLocale::Language language;
        QLocale::Script script;
        QLocale::Territory territory;
    } const cases[] = {
        {"ru", all, QLocale::Russian, QLocale::CyrillicScript, QLocale::Russia},
        {"zh-Hant-TW", all, QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::Taiwan},
        {"pt-BR", all, QLocale::Portuguese, QLocale::LatinScript, QLocale::Brazil},
        {"de", onlyRu, QLocale::English, QLocale::LatinScript, QLocale::UnitedStates},
        {"", all, QLocale::English, QLocale::LatinScript, QLocale::UnitedStates},
    };
    for (const Case &c : cases) {
        const QLocale locale = localeForPack(c.code, c.supported);
        EXPECT_EQ(locale.language(), c.language) << c.code.toStdString();
        EXPECT_EQ(locale.script(), c.script) << c.code.toStdString();
        EXPECT_EQ(locale.territory(), c.territory) << c.code.toStdString();
    }
}

} // namespace
} // namespace corvel
