/*
 * Tests the bottom navigation bar at three levels: the plain swipeTarget() rule, the sizes of the
 * items and the card, and a shown bar driven by synthetic mouse events. The bar reports a choice
 * through its callback and leaves the mark where it is until new props name another current
 * section. The drag tests share a fixture that records each choice in order.
 */
#include "app/ui/bottom_sections.h"
#include "app/ui/ui_scale.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace corvel {
namespace {

// The bar's order is home, chats, more. A movement to the left (negative) goes to the next section
// and one to the right to the previous; past either end there is no target, however long the
// swipe.
TEST(SwipeTarget, MovesToTheNeighbourFrom36Pixels)
{
    struct Case
    {
        Destination current;
        double movement;
        std::optional<Destination> target;
    } const cases[] = {
        {Destination::chats, -35, std::nullopt},
        {Destination::chats, 35.9, std::nullopt},
        {Destination::chats, -36, Destination::more},
        {Destination::chats, 36, Destination::home},
        {Destination::home, 80, std::nullopt},
        {Destination::home, -36, Destination::chats},
        {Destination::more, -200, std::nullopt},
        {Destination::more, 40, Destination::chats},
        // A section outside the bar counts as the position before home.
        {Destination::settings, -36, Destination::home},
        {Destination::settings, 36, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(swipeTarget(c.current, c.movement), c.target)
            << int(c.current) << " " << c.movement;
}

TEST(BottomSections, ItemsGrowWithTheNavigationSize)
{
    UiScale::setZoom(100);
    BottomSections bar;
    bar.resize(400, 100);
    // The three sizes give heights of 44, 50 and 56 and paddings of 3, 5 and 7.
    for (int size : {0, 1, 2}) {
        bar.setProps({{Destination::home, false, size, false}, {[](Destination) {}}});
        EXPECT_EQ(bottomItemHeight(size), 44 + 6 * size);
        EXPECT_EQ(bottomItemPadding(size), 3 + 2 * size);
        // Only a lower bound, since an item's content may ask for more height than the minimum.
        EXPECT_GE(bar.item(Destination::home)->sizeHint().height(), 44 + 6 * size);
    }
    // The bar still has size 2 from the last pass, hence 44 + 6 * 2 = 56.
    EXPECT_GE(bar.item(Destination::more)->sizeHint().height(), 56);
    // At most 430 px wide, centred.
    bar.resize(1000, bar.sizeHint().height());
    EXPECT_EQ(bar.cardGeometry().width(), 430);
    EXPECT_EQ(bar.cardGeometry().left(), (1000 - 430) / 2);
}

class BottomSectionsDrag : public testing::Test
{
protected:
    BottomSections bar;
    QList<Destination> selected;

    void SetUp() override
    {
        // The zoom is shared by the whole program, so it is set before the size hint below is
        // read.
        UiScale::setZoom(100);
        bar.resize(420, bar.sizeHint().height());
        bar.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    }

    void setSwipe(bool swipe)
    {
        bar.setProps(
            {{Destination::chats, false, 0, swipe}, {[this](Destination d) { selected << d; }}});
    }

    // A press on the chats item, a move just past the press's slop (where the drag starts),
    // then `dx` further in steps, and the release there.
    void drag(double dx)
    {
        // The slop takes the sign of dx, so the whole drag goes one way. With a start distance of
        // 10 and dx = -36 the moves land at -10, -19, -28, -37 and -46 from the press, of which 36
        // count.
        const double slop = QApplication::startDragDistance() * (dx < 0 ? -1 : 1);
        QWidget *item = bar.item(Destination::chats);
        const QPointF start(item->width() / 2.0, item->height() / 2.0);
        // Every event goes to the pressed item, even when the position has left it, as it would
        // while that item holds the mouse grab.
        const auto send = [item](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
            QMouseEvent event(type, at, item->mapToGlobal(at), Qt::LeftButton, buttons,
                              Qt::NoModifier);
            QApplication::sendEvent(item, &event);
        };
        send(QEvent::MouseButtonPress, start, Qt::LeftButton);
        send(QEvent::MouseMove, start + QPointF(slop, 0), Qt::LeftButton);
        for (int step = 1; step <= 4; ++step)
            send(QEvent::MouseMove, start + QPointF(slop + dx * step / 4, 0), Qt::LeftButton);
        send(QEvent::MouseButtonRelease, start + QPointF(slop + dx, 0), Qt::NoButton);
    }
};

TEST_F(BottomSectionsDrag, ASwipeLeftOnChatsSelectsMoreAndAShortOneNothing)
{
    setSwipe(true);
    // Movement counts from where the drag begins.
    drag(-35);
    // An empty list also shows that the release was not taken for a tap on the chats item.
    EXPECT_TRUE(selected.isEmpty());
    drag(-36);
    EXPECT_EQ(selected, QList<Destination>{Destination::more});
}

TEST_F(BottomSectionsDrag, WithoutSwipeTheBarTakesNoDrags)
{
    setSwipe(false);
    drag(-120);
    // Only the swipe's target is ruled out; the test leaves open whether the release selects
    // anything else.
    EXPECT_FALSE(selected.contains(Destination::more));
}

TEST_F(BottomSectionsDrag, ATapSelectsItsSectionAndTheCurrentOneIsMarked)
{
    setSwipe(true);
    EXPECT_TRUE(bar.item(Destination::chats)->isChecked());
    EXPECT_FALSE(bar.item(Destination::home)->isChecked());
    EXPECT_EQ(bar.item(Destination::chats)->fill(), 1.0);
    QTest::mouseClick(bar.item(Destination::home), Qt::LeftButton);
    EXPECT_EQ(selected, QList<Destination>{Destination::home});
    // The mark follows the props, not the click.
    EXPECT_TRUE(bar.item(Destination::chats)->isChecked());
    EXPECT_FALSE(bar.item(Destination::home)->isChecked());
    // Without a callback there is nothing to run, so the items are disabled; without animation the
    // fills jump to their new values at once.
    bar.setProps({{Destination::home, false, 0, true}, {}});
    EXPECT_TRUE(bar.item(Destination::home)->isChecked());
    EXPECT_EQ(bar.item(Destination::home)->fill(), 1.0);
    EXPECT_EQ(bar.item(Destination::chats)->fill(), 0.0);
    EXPECT_FALSE(bar.item(Destination::home)->isEnabled());
}

TEST_F(BottomSectionsDrag, AnimatedFillsTakeTheirTime)
{
    bar.setProps({{Destination::chats, true, 0, false}, {[](Destination) {}}});
    // The first props make chats current; only this change of section gives the animation
    // something to do.
    bar.setProps({{Destination::more, true, 0, false}, {[](Destination) {}}});
    // Changing, not jumped: the new fill starts below one and gets there.
    EXPECT_LT(bar.item(Destination::more)->fill(), 1.0);
    EXPECT_TRUE(
        QTest::qWaitFor([this] { return bar.item(Destination::more)->fill() == 1.0; }, 30000));
    // Checked without a further wait, so the old section's fill must have run out by the time the
    // new one is full.
    EXPECT_EQ(bar.item(Destination::chats)->fill(), 0.0);
}

} // namespace
} // namespace corvel
