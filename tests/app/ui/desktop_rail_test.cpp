/*
 * Drives a DesktopRail inside a shown window and checks its open and closed widths, hovering, mode
 * buttons, row clicks, scroll position, edge alignment and zoom. The tests build their props with
 * props(), hand them to setProps and read the rail's widgets and model back. The rail announces
 * its width through shownWidthChanged and the fixture turns that into a geometry, so checks of
 * width() also cover the signal. The action callbacks just record what was asked for; a test that
 * wants the mode to change must pass new props.
 */
#include "app/ui/desktop_rail.h"

#include "app/core/translation.h"
#include "app/ui/elided_text.h"
#include "app/ui/icon_button.h"
#include "app/ui/ui_scale.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace corvel {
namespace {

// Ids are the row numbers as text and row 1 is the active one: chats(3) gives "0", "1" and "2"
// with "1" active, so a list needs at least two entries to have an active row.
QList<DesktopRailItem> chats(int count, bool closable = false)
{
    QList<DesktopRailItem> items;
    for (int i = 0; i < count; ++i)
        items.append({QString::number(i), QStringLiteral("chat"), QStringLiteral("Чат %1").arg(i),
                      i == 1, closable});
    return items;
}

class DesktopRailTest : public ::testing::Test
{
protected:
    // The rail stands in a window, as the shell lays it over the work area.
    QWidget window;
    // Owned by the window as its Qt parent, so the fixture never deletes it.
    DesktopRail *rail = nullptr;
    // These logs start empty in each test, since gtest builds a new fixture object for each one;
    // exact comparisons with a whole list rely on that.
    QList<DesktopPaneMode> modes;
    QStringList opened, closed;
    int added = 0;

    void SetUp() override
    {
        // The zoom is shared by the whole process, and the literal widths 56 and 240 hold only at
        // 100.
        UiScale::setZoom(100);
        window.resize(800, 600);
        rail = new DesktopRail(&window);
        // Connected before any setProps, so that the very first width is applied too.
        QObject::connect(rail, &DesktopRail::shownWidthChanged, &window,
                         [this] { rail->setGeometry(0, 0, rail->shownWidth(), 600); });
        window.show();
        // isVisible() on a child is true only while its window is shown, so the visibility checks
        // need this to have succeeded; a failed ASSERT here skips the test body.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // The defaults turn animation off, which lets a test read the final widths right after
    // setProps, and leave onClose unset.
    DesktopRailProps props(DesktopPaneMode mode, QList<DesktopRailItem> items = chats(3),
                           bool tips = true, bool animate = false, bool withClose = false)
    {
        DesktopRailProps p;
        p.data.mode = mode;
        p.data.title = QStringLiteral("История чатов");
        p.data.addLabel = QStringLiteral("Новый чат");
        p.data.items = std::move(items);
        p.data.tips = tips;
        p.data.width = 240;
        p.data.animate = animate;
        p.actions.onAdd = [this] { ++added; };
        p.actions.onMode = [this](DesktopPaneMode m) { modes << m; };
        p.actions.onOpen = [this](const QString &id) { opened << id; };
        if (withClose)
            p.actions.onClose = [this](const QString &id) { closed << id; };
        return p;
    }

    // Sends the events straight to the rail instead of moving the cursor, so the real mouse
    // position does not matter. sendEvent returns after delivery, and the new state can be read at
    // once.
    void hover(bool inside)
    {
        if (inside) {
            QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), rail->mapToGlobal(QPointF(10, 10)));
            QApplication::sendEvent(rail, &enter);
        } else {
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(rail, &leave);
        }
    }

    // In viewport coordinates, so clicks at this point must go to the list's viewport and not to
    // the list.
    QPoint rowCenter(int row) const
    {
        return rail->list()->visualRect(rail->model()->index(row)).center();
    }
};

TEST_F(DesktopRailTest, IconsAndHiddenModesAreClosedAt56Pixels)
{
    // The second pass goes from icons straight to hidden, so the closed state must also survive a
    // change between the two modes.
    for (DesktopPaneMode mode : {DesktopPaneMode::icons, DesktopPaneMode::hidden}) {
        rail->setProps(props(mode));
        EXPECT_FALSE(rail->isOpen());
        EXPECT_EQ(rail->shownWidth(), 56);
        EXPECT_EQ(rail->width(), 56);
        EXPECT_FALSE(rail->title()->isVisible());
        EXPECT_FALSE(rail->collapseButton()->isVisible());
        EXPECT_TRUE(rail->expandButton()->isVisible());
        EXPECT_FALSE(rail->addButton()->isOpen());
    }
    rail->setProps(props(DesktopPaneMode::expanded));
    EXPECT_TRUE(rail->isOpen());
    EXPECT_EQ(rail->width(), 240);
    EXPECT_TRUE(rail->title()->isVisible());
    EXPECT_EQ(rail->title()->text(), TranslationContext::tr(QStringLiteral("История чатов")));
    EXPECT_FALSE(rail->expandButton()->isVisible());
    EXPECT_EQ(rail->content()->width(), 240);
}

TEST_F(DesktopRailTest, ClosedIconsHaveToolTipsOnlyWhenAsked)
{
    rail->setProps(props(DesktopPaneMode::icons, chats(3), true));
    EXPECT_EQ(rail->model()->index(1).data(Qt::ToolTipRole).toString(), QStringLiteral("Чат 1"));
    EXPECT_EQ(rail->addButton()->toolTip(), TranslationContext::tr(QStringLiteral("Новый чат")));
    rail->setProps(props(DesktopPaneMode::icons, chats(3), false));
    // A null variant, not an empty string, is expected when tips are off.
    EXPECT_TRUE(rail->model()->index(1).data(Qt::ToolTipRole).isNull());
    EXPECT_TRUE(rail->addButton()->toolTip().isEmpty());
    // The label names the entry for accessibility either way, and the active one is marked.
    EXPECT_EQ(rail->model()->index(1).data(Qt::AccessibleTextRole).toString(),
              QStringLiteral("Чат 1"));
    EXPECT_TRUE(rail->model()->index(1).data(DesktopRailModel::ActiveRole).toBool());
    EXPECT_FALSE(rail->model()->index(0).data(DesktopRailModel::ActiveRole).toBool());
    // The selection has to follow the active flag: exactly one index, row 1, although nothing was
    // clicked.
    EXPECT_EQ(rail->list()->selectionModel()->selectedIndexes(),
              QModelIndexList{rail->model()->index(1)});
}

TEST_F(DesktopRailTest, HoverOpensTheRailOverTimeAndLeavingClosesIt)
{
    // The last argument turns animation on; this test needs the widths in between.
    rail->setProps(props(DesktopPaneMode::hover, chats(3), true, true));
    EXPECT_EQ(rail->shownWidth(), 56);
    QElapsedTimer clock;
    clock.start();
    hover(true);
    EXPECT_TRUE(rail->isOpen());
    // The content is laid out at once at the new width; the rail's own width follows.
    EXPECT_EQ(rail->content()->width(), 240);
    // No event loop has run since the enter event, so the animation cannot have reached its end
    // yet.
    EXPECT_LT(rail->shownWidth(), 240);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rail->shownWidth() == 240; }, 5000));
    // The clock was started before the hover, so it covers the whole animation; 20 ms are allowed
    // for timer inaccuracy. The 5000 ms above is just a ceiling, as qWaitFor returns once the
    // width is reached.
    EXPECT_GE(clock.elapsed(), kRailAnimationMs - 20);
    EXPECT_EQ(rail->width(), 240);

    hover(false);
    EXPECT_FALSE(rail->isOpen());
    // Closing works the same way round: the content takes 56 at once while the rail is still
    // shrinking.
    EXPECT_EQ(rail->content()->width(), 56);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rail->shownWidth() == 56; }, 5000));
}

TEST_F(DesktopRailTest, TheModeButtonsAskForTheOtherMode)
{
    rail->setProps(props(DesktopPaneMode::hover));
    hover(true);
    ASSERT_TRUE(rail->isOpen());
    QTest::mouseClick(rail->collapseButton(), Qt::LeftButton);
    EXPECT_EQ(modes, QList<DesktopPaneMode>{DesktopPaneMode::icons});
    EXPECT_EQ(rail->collapseButton()->toolTip(),
              TranslationContext::tr(QStringLiteral("Свернуть панель")));

    // The shell stores icons and rebuilds: a new mode starts closed even under the mouse.
    rail->setProps(props(DesktopPaneMode::icons));
    // No leave event was sent after the hover above, so it is the mode change that must clear the
    // hovered state.
    EXPECT_FALSE(rail->hovered());
    EXPECT_FALSE(rail->isOpen());
    QTest::mouseClick(rail->expandButton(), Qt::LeftButton);
    EXPECT_EQ(modes.last(), DesktopPaneMode::expanded);
    EXPECT_EQ(rail->expandButton()->toolTip(),
              TranslationContext::tr(QStringLiteral("Развернуть панель")));

    // Outside hover mode the mouse opens nothing.
    hover(true);
    EXPECT_FALSE(rail->isOpen());

    // Switched to hover while the mouse is over it, the rail waits for the mouse to come in.
    rail->setProps(props(DesktopPaneMode::hover));
    // The enter event sent in icons mode must not count later: still without a leave, the rail
    // stays closed until a new enter arrives.
    EXPECT_FALSE(rail->isOpen());
}

TEST_F(DesktopRailTest, RowsOpenAndCloseThroughTheirCallbacks)
{
    rail->setProps(props(DesktopPaneMode::expanded, chats(3, true), true, false, true));
    // Lets pending layout work finish before row rectangles are read from the list.
    QApplication::processEvents();
    QWidget *viewport = rail->list()->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, rowCenter(2));
    EXPECT_EQ(opened, QStringList{QStringLiteral("2")});
    const QRect row = rail->list()->visualRect(rail->model()->index(0));
    const QRect close = rail->list()->railDelegate()->closeRect(row, Qt::LeftToRight);
    EXPECT_TRUE(rail->list()->hitsClose(rail->model()->index(0), close.center()));
    QTest::mouseClick(viewport, Qt::LeftButton, {}, close.center());
    EXPECT_EQ(closed, QStringList{QStringLiteral("0")});
    // The click on the close button must not open the row as well, so the count stays at the one
    // from row 2.
    EXPECT_EQ(opened.size(), 1);
    QTest::mouseClick(rail->addButton(), Qt::LeftButton);
    EXPECT_EQ(added, 1);

    // Entries without a close action have no close button, even open.
    rail->setProps(props(DesktopPaneMode::expanded, chats(3, false)));
    // Reuses the point measured while row 0 had its button. With the button gone the same point
    // belongs to the row, so the click below opens "0" and closes nothing.
    EXPECT_FALSE(rail->list()->hitsClose(rail->model()->index(0), close.center()));
    QTest::mouseClick(viewport, Qt::LeftButton, {}, close.center());
    EXPECT_EQ(closed.size(), 1);
    EXPECT_EQ(opened.last(), QStringLiteral("0"));

    // Closed, an entry is an icon button without a close button.
    rail->setProps(props(DesktopPaneMode::icons, chats(3, true), true, false, true));
    QApplication::processEvents();
    // The entries are closable and onClose is set again, so being closed is the one reason left
    // for having no button.
    EXPECT_FALSE(rail->list()->hitsClose(rail->model()->index(0), close.center()));
    QTest::mouseClick(viewport, Qt::LeftButton, {}, rowCenter(1));
    EXPECT_EQ(opened.last(), QStringLiteral("1"));
}

TEST_F(DesktopRailTest, AnUpdateKeepsTheListAndItsScrollPosition)
{
    rail->setProps(props(DesktopPaneMode::expanded, chats(200)));
    QApplication::processEvents();
    QScrollBar *bar = rail->list()->verticalScrollBar();
    // Without overflow the position would be 0 before and after, and the comparison below would
    // prove nothing.
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum() / 2);
    const int at = bar->value();
    // The ids stay the same while row 150 gets a new label and the active flag moves from row 1 to
    // row 7, so the update changes contents but not the order.
    QList<DesktopRailItem> renamed = chats(200);
    renamed[150].label = QStringLiteral("Новое имя");
    renamed[1].active = false;
    renamed[7].active = true;
    rail->setProps(props(DesktopPaneMode::expanded, renamed));
    // Making row 7 active must not scroll to it, though the list stands halfway down its range.
    EXPECT_EQ(bar->value(), at);
    EXPECT_EQ(rail->model()->index(150).data().toString(), QStringLiteral("Новое имя"));
    EXPECT_TRUE(rail->model()->index(7).data(DesktopRailModel::ActiveRole).toBool());
}

TEST_F(DesktopRailTest, TheContentHangsFromTheRailsEdgeInEitherDirection)
{
    // The edges are logical: start is the left side in a left-to-right layout and the right side
    // in a right-to-left one, and end is the opposite.
    struct Case
    {
        RailEdge edge;
        Qt::LayoutDirection direction;
        bool atLeft;
    } const cases[] = {
        {RailEdge::start, Qt::LeftToRight, true},
        {RailEdge::end, Qt::LeftToRight, false},
        {RailEdge::start, Qt::RightToLeft, false},
        {RailEdge::end, Qt::RightToLeft, true},
    };
    for (const Case &c : cases) {
        rail->setLayoutDirection(c.direction);
        DesktopRailProps p = props(DesktopPaneMode::expanded);
        p.data.alignment = c.edge;
        rail->setProps(p);
        // While it closes the rail is wider than its content, which stays at its edge.
        rail->resize(300, 600);
        // The 240 pixel content leaves 60 pixels free in a rail of 300. At the right edge it spans
        // 60 to 299, since QRect::right() is left + width - 1.
        const QRect content = rail->content()->geometry();
        if (c.atLeft)
            EXPECT_EQ(content.left(), 0) << int(c.edge) << c.direction;
        else
            EXPECT_EQ(content.right(), 299) << int(c.edge) << c.direction;
    }
}

TEST_F(DesktopRailTest, TheZoomScalesTheRail)
{
    rail->setProps(props(DesktopPaneMode::icons));
    EXPECT_EQ(rail->shownWidth(), 56);
    UiScale::setZoom(150);
    // 56 * 150 / 100 = 84, reached without another setProps; that width() agrees shows the signal
    // was sent on the zoom change too.
    EXPECT_EQ(rail->shownWidth(), 84);
    EXPECT_EQ(rail->width(), 84);
    // Puts the shared zoom back for tests in other suites that run later in the process.
    UiScale::setZoom(100);
}

} // namespace
} // namespace corvel
