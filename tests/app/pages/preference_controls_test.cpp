/*
 * Checks the theme grid's layout arithmetic and then the whole set of preference controls, driven
 * by real mouse clicks. Data and callbacks go in through setProps, a click writes a line to the
 * log in Recorded, and the test compares that log with the expected text. The controls never
 * change their own value on a tap, so a new state appears only after another setProps. Dialog
 * tests hook the signal that announces an opened dialog, act on its content from a zero timer, and
 * wait until that has run.
 */
#include "app/pages/preference_controls.h"

#include "app/pages/search_provider_picker.h"
#include "app/pages/setting_rows.h"
#include "app/ui/ui_scale.h"

#include <QAccessible>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace corvel {
namespace {

// The widths sit on both sides of each change: 2 columns up to 379, 3 from 380 to 629, 6 from 630.
// A card gets what remains after a gap of 10 between neighbours, so 629 gives (629 - 20) / 3 = 203
// and 630 gives (630 - 50) / 6, about 96.7. Cards therefore become narrower when the grid passes
// 630.
TEST(ThemeGrid, ColumnsAndCardWidthsAtTheBreakpoints)
{
    struct Case
    {
        double width;
        int columns;
        double card;
    } const cases[] = {
        {629, 3, (629 - 20) / 3.0}, {630, 6, (630 - 50) / 6.0},   {379, 2, (379 - 10) / 2.0},
        {380, 3, (380 - 20) / 3.0}, {1000, 6, (1000 - 50) / 6.0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(themeGridColumns(c.width), c.columns) << c.width;
        // The division rarely ends in an exact double, so the comparison allows the few units of
        // rounding that gtest permits.
        EXPECT_DOUBLE_EQ(themeCardWidth(c.width), c.card) << c.width;
    }
}

TEST(ThemeGrid, LaysOutSixCardsInDeclarationOrderAndReportsATap)
{
    ThemeGrid grid(CorvelTheme::sand);
    // The height depends on the width through the column count, so both arguments must use the
    // same scaled width. No layout does this here because the grid stands alone.
    grid.resize(UiScale::px(629), grid.heightForWidth(UiScale::px(629)));
    grid.show();
    EXPECT_EQ(grid.columns(), 3);
    ASSERT_EQ(grid.cards().size(), 6);
    EXPECT_EQ(grid.cards()[3]->theme(), CorvelTheme::sand);
    EXPECT_TRUE(grid.cards()[3]->selected());
    EXPECT_FALSE(grid.cards()[0]->selected());
    // Three cards a row: the fourth starts the second row.
    EXPECT_EQ(grid.cards()[3]->x(), grid.cards()[0]->x());
    EXPECT_GT(grid.cards()[3]->y(), grid.cards()[0]->y());
    // Accessibility hears which card is the selected one.
    const auto announcedChecked = [](ThemePreviewCard *card) {
        // The query may return null for a widget without an accessible interface. That counts as
        // not announced, so the positive checks fail instead of crashing.
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(card);
        return face && face->state().checkable && face->state().checked;
    };
    EXPECT_TRUE(announcedChecked(grid.cards()[3]));
    EXPECT_FALSE(announcedChecked(grid.cards()[5]));
    // Starts empty, so a click that emits nothing fails the comparison below instead of matching
    // some default theme.
    std::optional<CorvelTheme> picked;
    QObject::connect(&grid, &ThemeGrid::picked, [&](CorvelTheme t) { picked = t; });
    QTest::mouseClick(grid.cards()[5], Qt::LeftButton);
    EXPECT_EQ(picked, CorvelTheme::forest);
    // The tap reports the theme; which card is selected stays the owner's to say.
    EXPECT_FALSE(grid.cards()[5]->selected());
    EXPECT_FALSE(announcedChecked(grid.cards()[5]));
    EXPECT_TRUE(announcedChecked(grid.cards()[3]));
}

// Turns every callback into a line of text in one shared list, so a comparison checks the values,
// the order and the absence of extra calls at once. The lambdas hold this, so the object must stay
// in place and outlive the controls that use them.
struct Recorded
{
    QList<QString> calls;
    PreferenceControlsProps::Actions actions()
    {
        PreferenceControlsProps::Actions a;
        // The enum is logged as its number, so reordering the themes changes the expected text:
        // the third one is "theme 2".
        a.onTheme = [this](CorvelTheme t) { calls << "theme " + QString::number(int(t)); };
        a.onLanguage = [this](const LanguagePack &p) { calls << "language " + p.code; };
        // A bool passed to arg is printed as a number, which is why the expected lines end in 1 or
        // 0.
        a.onAnimations = [this](bool on) { calls << QStringLiteral("animations %1").arg(on); };
        a.onBackdrop = [this](bool on) { calls << QStringLiteral("backdrop %1").arg(on); };
        a.onProvider = [this](SearchProvider p) { calls << "provider " + QString::number(int(p)); };
        a.onNavigationSize = [this](int s) { calls << QStringLiteral("size %1").arg(s); };
        a.onNavigationSwipe = [this](bool on) { calls << QStringLiteral("swipe %1").arg(on); };
        a.onAnimateNavigation = [this](bool on) { calls << QStringLiteral("nav %1").arg(on); };
        a.onAnimateBrowser = [this](bool on) { calls << QStringLiteral("browser %1").arg(on); };
        return a;
    }
};

// Fields that are not set here keep the defaults of Data, and the expected values in the tests
// build on them. The navigation size of 1 makes the second chip the selected one.
PreferenceControlsProps::Data dataFor(bool setup, bool phone, bool enabled)
{
    PreferenceControlsProps::Data d;
    d.languageCode = QStringLiteral("ru");
    d.languageName = QStringLiteral("Русский");
    d.setup = setup;
    d.phone = phone;
    d.enabled = enabled;
    d.navigationSize = 1;
    return d;
}

// The table amounts to three rules: the provider picker needs the setup, the size chips need a
// phone, and the three phone switches need a phone outside the setup.
TEST(PreferenceControls, RowsShownInSetupOnSettingsAndOnPhones)
{
    struct Case
    {
        bool setup, phone;
        bool provider, chips, phoneSwitches;
    } const cases[] = {
        {true, false, true, false, false},
        {false, false, false, false, false},
        {true, true, true, true, false}, // the setup has no phone switches even on a phone
        {false, true, false, true, true},
    };
    for (const Case &c : cases) {
        PreferenceControls controls;
        controls.setProps({dataFor(c.setup, c.phone, true), {}});
        // isVisible is false for every child until the parent itself is shown, so without this the
        // rows that expect true would fail.
        controls.show();
        EXPECT_EQ(controls.providerPicker()->isVisible(), c.provider);
        EXPECT_EQ(controls.navigationSizeChips()->isVisible(), c.chips);
        EXPECT_EQ(controls.navigationSwipeSwitch()->isVisible(), c.phoneSwitches);
        EXPECT_EQ(controls.animateNavigationSwitch()->isVisible(), c.phoneSwitches);
        EXPECT_EQ(controls.animateBrowserSwitch()->isVisible(), c.phoneSwitches);
    }
}

// The same controls go through three sets of props: everything working, reduced motion, and no
// callbacks. Each setProps replaces the previous data and actions, so the order of the stages
// matters.
TEST(PreferenceControls, EveryControlReportsItsValueAndNothingWorksWithoutTheCallback)
{
    Recorded recorded;
    PreferenceControls controls;
    PreferenceControlsProps::Data data = dataFor(false, true, true);
    data.reduceMotion = false;
    controls.setProps({data, recorded.actions()});
    controls.show();
    QTest::mouseClick(controls.animationsSwitch(), Qt::LeftButton);
    QTest::mouseClick(controls.backdropSwitch(), Qt::LeftButton);
    QTest::mouseClick(controls.sizeChips()[1], Qt::LeftButton); // the selected chip again
    QTest::mouseClick(controls.sizeChips()[2], Qt::LeftButton);
    QTest::mouseClick(controls.navigationSwipeSwitch(), Qt::LeftButton);
    QTest::mouseClick(controls.animateNavigationSwitch(), Qt::LeftButton);
    QTest::mouseClick(controls.animateBrowserSwitch(), Qt::LeftButton);
    // A switch reports the opposite of the value it holds: animations were on and give 0, the
    // swipe was off and gives 1. The chips report their own index, even when it is already the
    // selected one.
    EXPECT_EQ(recorded.calls, (QList<QString>{"animations 0", "backdrop 0", "size 1", "size 2",
                                              "swipe 1", "nav 0", "browser 0"}));
    // A tap only reports: each switch still shows, and announces, the value it was given.
    const auto announcedOn = [](QWidget *row) {
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(row);
        return face && face->state().checkable && face->state().checked;
    };
    EXPECT_TRUE(controls.animationsSwitch()->value());
    EXPECT_TRUE(announcedOn(controls.animationsSwitch()));
    EXPECT_FALSE(controls.navigationSwipeSwitch()->value());
    EXPECT_FALSE(announcedOn(controls.navigationSwipeSwitch()));

    // Reduced motion disables the two phone animation switches only.
    data.reduceMotion = true;
    // Only reduceMotion differs from the first props, so the disabled state of the two switches
    // comes from that field alone.
    controls.setProps({data, recorded.actions()});
    EXPECT_FALSE(controls.animateNavigationSwitch()->isEnabled());
    EXPECT_FALSE(controls.animateBrowserSwitch()->isEnabled());
    EXPECT_TRUE(controls.navigationSwipeSwitch()->isEnabled());

    // Without the owner's callback (a save runs), every control is disabled and inert.
    recorded.calls.clear();
    // Setup together with phone makes both the provider picker and the chips part of the page, so
    // one set of props covers all the controls in the list below.
    PreferenceControlsProps::Data off = dataFor(true, true, false);
    controls.setProps({off, {}});
    for (QWidget *w : std::initializer_list<QWidget *>{
             controls.themeButton(), controls.languageButton(), controls.animationsSwitch(),
             controls.backdropSwitch(), controls.providerPicker(), controls.sizeChips()[0]})
        EXPECT_FALSE(w->isEnabled());
    // Qt drops mouse events for a disabled widget. The log would still catch a callback kept from
    // the earlier props, so an empty list also shows that the old actions are gone.
    QTest::mouseClick(controls.animationsSwitch(), Qt::LeftButton);
    QTest::mouseClick(controls.themeButton(), Qt::LeftButton);
    QTest::mouseClick(controls.providerPicker(), Qt::LeftButton);
    EXPECT_TRUE(recorded.calls.isEmpty());
}

TEST(PreferenceControls, TheThemeDialogReportsTheTappedCardAndACloseChangesNothing)
{
    // Each pass has its own recorder and window, so a tap in the first cannot leave anything in
    // the log of the second.
    for (const bool tap : {true, false}) {
        SCOPED_TRACE(tap ? "a card" : "closed");
        Recorded recorded;
        QWidget window;
        window.resize(1000, 800);
        // The window owns the controls and deletes them. The recorder is declared before the
        // window and so is destroyed after it, which keeps the callbacks' target alive.
        auto *controls = new PreferenceControls(&window);
        controls->setProps({dataFor(true, false, true), recorded.actions()});
        window.show();
        bool closed = false;
        QObject::connect(controls, &PreferenceControls::dialogOpened, [&](QWidget *content) {
            // The work waits for the next turn of the event loop, when the code that emitted the
            // signal has moved on. With content as the context, the timer is dropped if the dialog
            // goes away first.
            QTimer::singleShot(0, content, [&, content] {
                // The cast is unchecked and holds because the theme button is the only one this
                // test presses.
                auto *dialog = static_cast<ThemeDialogContent *>(content);
                // A tap ends the dialog with a card; an empty result stands for closing it without
                // a choice.
                if (tap)
                    QTest::mouseClick(dialog->grid()->cards()[2], Qt::LeftButton);
                else
                    dialog->finish(std::nullopt);
                closed = true;
            });
        });
        QTest::mouseClick(controls->themeButton(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }, 30000));
        // One more pass through the event loop lets work queued by the closing dialog arrive
        // before the log is read.
        QTest::qWait(0);
        EXPECT_EQ(recorded.calls, tap ? QList<QString>{"theme 2"} : QList<QString>{});
    }
}

// The theme, language and search-engine choices are dialogs at every window width, at most
// their own width and kept clear of a narrow window's sides.
TEST(PreferenceControls, TheChoicesOpenAsDialogsOnNarrowWindowsToo)
{
    enum class Choice
    {
        theme,
        language,
        provider
    };
    // The wide windows give each dialog's own limit; the narrow ones give the window width less
    // 80. For the theme that is 570 at 1000, but 600 - 80 = 520 at 600.
    struct Case
    {
        Choice choice;
        int windowWidth;
        int maxWidth;
    } const cases[] = {
        {Choice::theme, 1000, 570},   {Choice::theme, 600, 520},     {Choice::language, 1000, 520},
        {Choice::language, 560, 480}, {Choice::provider, 1000, 420}, {Choice::provider, 420, 340},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(
            QStringLiteral("%1 at %2").arg(int(c.choice)).arg(c.windowWidth).toStdString());
        Recorded recorded;
        QWidget window;
        window.resize(UiScale::px(c.windowWidth), UiScale::px(800));
        auto *controls = new PreferenceControls(&window);
        controls->setProps({dataFor(true, false, true), recorded.actions()});
        window.show();
        QPointer<QWidget> opened;
        bool checked = false;
        // One handler serves two signals, because the provider picker announces its list itself
        // while the theme and language dialogs are announced by the controls.
        const auto check = [&](QWidget *content) {
            opened = content;
            QTimer::singleShot(0, content, [&, content] {
                // The content sits inside another top-level widget, so its window() is the dialog.
                // The cast gives null for any other kind of container, and the width check is
                // skipped then, since EXPECT does not stop the code.
                auto *dialog = qobject_cast<PopupDialog *>(content->window());
                EXPECT_NE(dialog, nullptr) << "a dialog, not a bottom sheet";
                EXPECT_NE(content->window(), &window);
                if (dialog) {
                    // The window was sized in scaled pixels, so the width is converted back before
                    // it is compared with the logical limit.
                    EXPECT_LE(UiScale::logical(dialog->width()), c.maxWidth);
                }
                if (c.choice == Choice::theme) {
                    // Three cards a row in the dialog's room.
                    EXPECT_EQ(static_cast<ThemeDialogContent *>(content)->grid()->columns(), 3);
                }
                static_cast<PopupContent *>(content)->finish(std::nullopt);
                checked = true;
            });
        };
        QObject::connect(controls, &PreferenceControls::dialogOpened, check);
        QObject::connect(controls->providerPicker(), &SearchProviderPicker::listOpened, check);
        QWidget *button = c.choice == Choice::theme      ? controls->themeButton()
                          : c.choice == Choice::language ? controls->languageButton()
                                                         : controls->providerPicker();
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return checked; }, 30000));
        EXPECT_TRUE(recorded.calls.isEmpty()) << "a closed dialog changes nothing";
    }
}

} // namespace
} // namespace corvel
