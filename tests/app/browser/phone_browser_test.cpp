/*
 * Drives the phone browser page through real mouse events on its edge strip, and once through its
 * drag methods, then checks what it reports. Each fixture test calls build() first, which shows
 * the page and routes its close and provider callbacks into `closes` and `providers`. The drag
 * offset and the shown shift are checked apart, because the offset follows the finger even when
 * the page itself doesn't move.
 */
#include "app/browser/phone_browser.h"

#include "app/browser/browser_pane.h"
#include "app/browser/browser_start_page.h"
#include "app/browser/browser_tab.h"
#include "app/ui/icon_button.h"
#include "app/ui/push_button.h"
#include "app/ui/ui_scale.h"
#include "tests/support/event_wait.h"

#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace corvel;
using corvel::testing::waitUntil;

namespace {

class PhoneBrowserTest : public ::testing::Test
{
protected:
    // Sizes are logical pixels scaled by UiScale. The page must be exposed before events are sent;
    // a failed ASSERT here leaves only this helper, not the calling test.
    void build(bool animate, bool reduceMotion = false)
    {
        page = std::make_unique<PhoneBrowser>(&session);
        page->resize(UiScale::px(390), UiScale::px(760));
        PhoneBrowserProps props;
        props.data.animate = animate;
        props.data.reduceMotion = reduceMotion;
        props.data.provider = SearchProvider::google;
        props.actions.onClose = [this] { ++closes; };
        props.actions.onProvider = [this](SearchProvider p) { providers.push_back(p); };
        props.actions.onData = [](const BrowserData &) {};
        page->setProps(props);
        page->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    }

    // A drag on the edge strip: `steps` moves of `step` logical pixels, `pauseMs` apart.
    void drag(double step, int steps, int pauseMs, bool release = true)
    {
        QWidget *strip = page->edgeStrip();
        QPoint at(UiScale::px(10), UiScale::px(300));
        QTest::mousePress(strip, Qt::LeftButton, {}, at);
        for (int i = 0; i < steps; ++i) {
            at += QPoint(UiScale::px(step), 0);
            QTest::qWait(pauseMs);
            // The event is built by hand so that it carries the left button as held, which marks
            // the move as part of a drag.
            QMouseEvent move(QEvent::MouseMove, at, strip->mapToGlobal(at), Qt::NoButton,
                             Qt::LeftButton, {});
            QApplication::sendEvent(strip, &move);
        }
        if (release)
            QTest::mouseRelease(strip, Qt::LeftButton, {}, at);
    }

    // Declared before `page`, which holds a pointer to it: members are destroyed in reverse order,
    // so the session outlives the page.
    BrowserSession session;
    std::unique_ptr<PhoneBrowser> page;
    int closes = 0;
    std::vector<SearchProvider> providers;
};

} // namespace

// Both limits are exclusive: 65 stays and 65.5 closes, 400 stays and 401 closes. Distance wins
// even over a fast backward move (300 at -900), and speed keeps its sign, so 30 at -500 stays.
// Without a velocity, distance alone decides.
TEST(PhoneSwipe, ClosesByDistanceOrSpeed)
{
    const struct
    {
        double offset;
        std::optional<double> velocity;
        bool closes;
    } cases[] = {
        {60, 100, false},  {65, 0, false},   {65.5, std::nullopt, true}, {70, 0, true},
        {10, 401, true},   {10, 400, false}, {0, std::nullopt, false},   {300, -900, true},
        {30, -500, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(phoneSwipeCloses(c.offset, c.velocity), c.closes)
            << c.offset << " " << c.velocity.value_or(-1);
}

TEST_F(PhoneBrowserTest, ASlowShortDragSlidesBackAndALongOneCloses)
{
    build(true);
    // 60 pixels is under the 65 limit, and 10 pixels per 60 ms is about 167 a second, far below
    // 400, so neither rule closes.
    drag(10, 6, 60, false);
    EXPECT_TRUE(page->isDragging());
    EXPECT_NEAR(page->dragOffset(), 60, 1);
    EXPECT_EQ(page->shownShift(), UiScale::px(60)) << "the page follows the finger at once";
    QTest::mouseRelease(page->edgeStrip(), Qt::LeftButton, {},
                        QPoint(UiScale::px(70), UiScale::px(300)));
    EXPECT_EQ(closes, 0);
    // The offset resets at once on release, while the shown shift needs time to run back to 0.
    EXPECT_EQ(page->dragOffset(), 0);
    EXPECT_FALSE(page->isDragging());
    ASSERT_TRUE(waitUntil([&] { return page->shownShift() == 0; })) << "it slides back";

    drag(10, 7, 60);
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(page->isClosing());
    // Once closing, nothing more happens.
    page->endDrag(true);
    EXPECT_EQ(closes, 1);
}

TEST_F(PhoneBrowserTest, AFlingCloses)
{
    build(true);
    // Calling the methods directly fixes the speed at 450, free of timer jitter; 20 pixels alone
    // would not close.
    page->startDrag();
    page->updateDrag(20);
    page->releaseDrag(450);
    EXPECT_EQ(closes, 1);
}

TEST_F(PhoneBrowserTest, WithoutAnimationThePageStaysInPlaceButStillCloses)
{
    build(false);
    drag(10, 7, 20, false);
    EXPECT_GT(page->dragOffset(), 65);
    EXPECT_EQ(page->shownShift(), 0);
    EXPECT_EQ(page->content()->x(), 0);
    QTest::mouseRelease(page->edgeStrip(), Qt::LeftButton);
    EXPECT_EQ(closes, 1);
}

TEST_F(PhoneBrowserTest, WithReducedMotionThePageJumpsBack)
{
    build(true, true);
    // 40 pixels at about 167 a second stays under both limits. The shift is read with no wait, so
    // a running slide would fail the check.
    drag(10, 4, 60);
    EXPECT_EQ(closes, 0);
    EXPECT_EQ(page->shownShift(), 0) << "no slide back";
}

TEST_F(PhoneBrowserTest, TheBackToChatButtonClosesAndATapOnTheStripReachesIt)
{
    build(true);
    BrowserTab *tab = page->pane()->activePage();
    ASSERT_NE(tab, nullptr);
    EXPECT_TRUE(tab->props().data.compact);
    // The button sits under the edge strip: a tap there is handed on to it.
    QWidget *strip = page->edgeStrip();
    // Strip and toolbar are not ancestors of each other, so the point is mapped through the page
    // that contains both.
    const QPoint onButton = strip->mapFrom(
        page.get(), tab->toolbar()->mapTo(page.get(), QPoint(UiScale::px(16), UiScale::px(24))));
    ASSERT_TRUE(strip->rect().contains(onButton));
    // Press and release share one point, so no swipe distance builds up and the single close must
    // come from the button.
    QTest::mouseClick(strip, Qt::LeftButton, {}, onButton);
    EXPECT_EQ(closes, 1);
}

TEST_F(PhoneBrowserTest, AProviderChosenInAPageBecomesThePagesProvider)
{
    build(true);
    EXPECT_EQ(page->provider(), SearchProvider::google);
    BrowserTab *tab = page->pane()->activePage();
    QTest::mouseClick(tab->startPage()->providerChip(SearchProvider::brave), Qt::LeftButton);
    EXPECT_EQ(providers, std::vector<SearchProvider>{SearchProvider::brave});
    // The callback only records the choice and the test sets no new props, so the page itself has
    // passed the provider on to its tab.
    EXPECT_EQ(page->provider(), SearchProvider::brave);
    EXPECT_EQ(tab->props().data.provider, SearchProvider::brave);
    EXPECT_TRUE(tab->startPage()->providerChip(SearchProvider::brave)->isChecked());
}
