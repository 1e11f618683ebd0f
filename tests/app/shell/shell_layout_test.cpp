/*
 * Runs the real application window on a temporary store and checks how it arranges its navigation,
 * rails, work area and browser pane, on both sides of the width where the phone layout gives way
 * to the desktop one. The tests resize the window, send mouse and key events or call the
 * controller, then read widget geometry and the stored document. Geometry may settle only after
 * events are processed, and stored values only once the controller is idle. Zoom and layout
 * direction belong to the whole process, so they are put back after each test.
 */
#include "app/shell/shell_layout.h"

#include "app/browser/browser_pane.h"
#include "app/browser/phone_browser.h"
#include "app/pages/chat_list_page.h"
#include "app/pages/chat_page.h"
#include "app/pages/home_page.h"
#include "app/pages/setting_rows.h"
#include "app/pages/settings_page.h"
#include "app/shell/app_shell.h"
#include "app/shell/shell_browser.h"
#include "app/shell/workspace_area.h"
#include "app/ui/bottom_sections.h"
#include "app/ui/browser_buttons.h"
#include "app/ui/desktop_navigation.h"
#include "app/ui/desktop_rail.h"
#include "app/ui/icon_button.h"
#include "app/ui/page_frame.h"
#include "app/ui/pane_grip.h"
#include "app/ui/ui_scale.h"
#include "tests/support/header_layout_check.h"
#include "tests/support/qstring_printer.h"

#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QFile>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>

namespace corvel {
namespace {

Chat makeChat(const QString &id, bool favorite = false, bool archived = false)
{
    Chat chat;
    chat.id = id;
    chat.title = QStringLiteral("Чат ") + id;
    chat.favorite = favorite;
    chat.archived = archived;
    return chat;
}

// The real shell on a store in a temporary folder, past the first-run setup.
class ShellLayoutTest : public ::testing::Test
{
protected:
    // Shared by every shell a test starts, so a document saved by one is still there under the
    // next.
    QTemporaryDir dir;
    std::unique_ptr<AppShell> shell;

    void SetUp() override { start({}); }
    void TearDown() override
    {
        // The window goes first, so that it does not lay itself out again while the zoom and
        // direction are reset.
        shell.reset();
        UiScale::setZoom(100);
        QApplication::setLayoutDirection(Qt::LeftToRight);
    }

    void start(Workspace::Changes changes, int width = 1280, int height = 800)
    {
        // The old window is gone before the new one is built, so two shells never work on one
        // store at the same time.
        shell.reset();
        changes.profileConfigured = true;
        // Defaults apply only to fields the test left unset; an empty list of chats counts as set
        // and stays empty. The default chats are a plain one, a favourite and an archived one.
        if (!changes.chats)
            changes.chats =
                QList<Chat>{makeChat(QStringLiteral("a")), makeChat(QStringLiteral("b"), true),
                            makeChat(QStringLiteral("c"), false, true)};
        if (!changes.chatPaneMode)
            changes.chatPaneMode = DesktopPaneMode::expanded;
        AppShell::Services services;
        // Tests read geometry right after a change, which a running animation would make
        // unreliable.
        services.platformReducedMotion = true;
        shell = std::make_unique<AppShell>(
            WorkspaceStore(dir.path(), dir.path()), Workspace::initial().copyWith(changes),
            QList<LanguagePack>{LanguagePack::russian()}, nullptr, QStringList{}, services);
        shell->resize(width, height);
        shell->show();
        // A failed assertion here ends start() only; the calling test goes on.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(shell.get()));
        QApplication::processEvents();
    }

    ShellLayout *layout() const { return shell->layout(); }
    ShellController *controller() const { return shell->controller(); }

    nlohmann::ordered_json stored() const
    {
        QFile file(dir.path() + QStringLiteral("/workspace.json"));
        if (!file.open(QIODevice::ReadOnly))
            return nullptr;
        return nlohmann::ordered_json::parse(file.readAll().toStdString());
    }

    // A press on the grip, moves by `steps` (logical pixels each), and the release. The mouse
    // moves on the screen; the grip may move under it.
    void drag(QWidget *grip, const QList<double> &steps, std::function<void()> during = {})
    {
        // The position is kept in screen coordinates and turned into the grip's own for each
        // event. Adding up local positions would go wrong as soon as the grip moved with the rail.
        QPointF global = grip->mapToGlobal(QPointF(grip->width() / 2.0, grip->height() / 2.0));
        const auto send = [grip](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
            QMouseEvent event(type, grip->mapFromGlobal(at), at, Qt::LeftButton, buttons,
                              Qt::NoModifier);
            QApplication::sendEvent(grip, &event);
        };
        send(QEvent::MouseButtonPress, global, Qt::LeftButton);
        for (double step : steps) {
            // Steps are logical pixels and the screen uses real ones, so a step of 20 becomes 24
            // at a factor of 1.2.
            global += QPointF(step * UiScale::factor(), 0);
            send(QEvent::MouseMove, global, Qt::LeftButton);
            // Runs after each move while the button is still down, which is where a test can check
            // that nothing has been stored yet.
            if (during)
                during();
        }
        // The released button is already missing from the pressed buttons, as in a real release
        // event.
        send(QEvent::MouseButtonRelease, global, Qt::NoButton);
    }

    bool idle()
    {
        return QTest::qWaitFor([&] { return !controller()->busy(); }, 10000);
    }
};

TEST_F(ShellLayoutTest, TheDesktopLayoutStartsAt740LogicalPixelsAtEveryZoom)
{
    for (int zoom : {75, 100, 160}) {
        UiScale::setZoom(zoom);
        // The last real width below 740 logical pixels, and the first at it.
        const int first = int(std::ceil(740 * zoom / 100.0));
        for (const auto &[real, desktop] : {std::pair{first - 1, false}, std::pair{first, true}}) {
            shell->resize(real, 800);
            QApplication::processEvents();
            EXPECT_EQ(layout()->isDesktop(), desktop) << zoom << " " << real;
            EXPECT_EQ(layout()->navigation()->isVisible(), desktop);
            EXPECT_EQ(layout()->chatRail()->isVisible(), desktop);
            // The phone's section bar stands below the work area on home.
            EXPECT_EQ(layout()->bottomSections()->isVisible(), !desktop);
            if (!desktop) {
                // QRect::bottom() is the last row inside the rectangle, so one more is the first
                // row below it: the bar follows without gap or overlap.
                EXPECT_EQ(layout()->area()->geometry().bottom() + 1,
                          layout()->bottomSections()->geometry().top());
            }
        }
    }
}

TEST_F(ShellLayoutTest, AZoomChangeMovesTheBreakpoint)
{
    shell->resize(800, 800);
    QApplication::processEvents();
    ASSERT_TRUE(layout()->isDesktop());
    // The window is not resized and no events are processed, so the layout has to react to the
    // zoom change itself.
    UiScale::setZoom(120);
    // 800 real pixels are 667 logical ones now.
    EXPECT_FALSE(layout()->isDesktop());
    EXPECT_TRUE(layout()->bottomSections()->isVisible());
    UiScale::setZoom(100);
    EXPECT_TRUE(layout()->isDesktop());
    EXPECT_EQ(layout()->chatRail()->width(), 232);
}

TEST_F(ShellLayoutTest, RailsTakeTheirWidthsFromTheWindow)
{
    Workspace::Changes changes;
    changes.sidebarWidth = 1000;
    changes.tabsPaneMode = DesktopPaneMode::expanded;
    start(changes, 2000, 800);
    // The requested 1000 is held to the upper bound of 380; 0.29 of this window would be 580 and
    // does not matter here.
    EXPECT_EQ(layout()->chatRail()->width(), 380);
    EXPECT_EQ(layout()->tabsRail()->width(), 220);
    // The work area takes the rest, after the grip beside the expanded rail.
    EXPECT_EQ(layout()->railGrip()->geometry().left(), 380);
    EXPECT_EQ(layout()->area()->geometry().left(), 380 + 8);
    EXPECT_EQ(layout()->area()->geometry().right(), 2000 - 220 - 1);

    shell->resize(800, 800);
    QApplication::processEvents();
    // At 800 the share of the window decides: 0.29 * 800 = 232, although the stored width is still
    // 1000.
    EXPECT_EQ(layout()->chatRail()->width(), 232);
    EXPECT_EQ(layout()->tabsRail()->width(), 160);

    // Archived chats stay off the rail; the open one is marked.
    const QList<DesktopRailItem> &items = layout()->chatRail()->model()->items();
    // Of the three default chats a and b remain. b is the favourite and so has the filled star.
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[1].icon, QStringLiteral("star-filled"));
    EXPECT_FALSE(items[0].active);
    controller()->openChat(controller()->workspace().chats.first());
    EXPECT_TRUE(layout()->chatRail()->model()->items()[0].active);
}

TEST_F(ShellLayoutTest, TheGripMovesOnlyTheRailUntilTheDragEnds)
{
    QSignalSpy changes(controller(), &ShellController::changed);
    // Kept to show later that the drag did not replace the page.
    QWidget *page = layout()->page();
    int during = 0;
    drag(layout()->railGrip(), {20, 20, 20}, [&] {
        ++during;
        EXPECT_EQ(changes.count(), 0);
        EXPECT_TRUE(stored().is_null());
    });
    // Without this count, the checks inside the callback would also pass if it never ran.
    EXPECT_EQ(during, 3);
    ASSERT_TRUE(idle());
    // 232 + 60, stored once at the end, and nothing of the window made anew.
    EXPECT_EQ(stored()["sidebarWidth"], 292);
    EXPECT_EQ(layout()->chatRail()->width(), 292);
    EXPECT_EQ(layout()->page(), page);
    EXPECT_FALSE(controller()->dragSidebarWidth());

    // The width never leaves 180..380, nor 0.29 of the window (371 at 1280).
    drag(layout()->railGrip(), {200});
    ASSERT_TRUE(idle());
    // 292 + 200 is stored as 380, but the rail shows only 371 in this window. The stored width
    // ignores the share of the window, so a wider window can show all of it.
    EXPECT_EQ(stored()["sidebarWidth"], 380);
    EXPECT_EQ(layout()->chatRail()->width(), 371);
    drag(layout()->railGrip(), {-100, -100, -100});
    ASSERT_TRUE(idle());
    EXPECT_EQ(stored()["sidebarWidth"], 180);
}

TEST_F(ShellLayoutTest, RightToLeftPutsTheChatRailAtTheRightAndMirrorsItsGrip)
{
    // Set before start(), so the window is built mirrored from the beginning.
    QApplication::setLayoutDirection(Qt::RightToLeft);
    Workspace::Changes changes;
    changes.tabsPaneMode = DesktopPaneMode::icons;
    start(changes);
    EXPECT_EQ(layout()->chatRail()->geometry().right(), 1279);
    EXPECT_EQ(layout()->tabsRail()->geometry().left(), 0);
    // The rail covers 1048 to 1279, so the grip's last column is 1047, directly beside it.
    EXPECT_EQ(layout()->railGrip()->geometry().right(), 1279 - 232);
    // Towards the work area is now to the left.
    drag(layout()->railGrip(), {-40});
    ASSERT_TRUE(idle());
    // Moving 40 pixels to the left widens the mirrored rail: 232 + 40 = 272.
    EXPECT_EQ(stored()["sidebarWidth"], 272);
    EXPECT_EQ(layout()->chatRail()->geometry().left(), 1280 - 272);
}

TEST_F(ShellLayoutTest, TheDividerKeepsItsBoundsAndFollowsTheBrowsersSide)
{
    Workspace::Changes changes;
    changes.browserFraction = 0.5;
    changes.chatPaneMode = DesktopPaneMode::hidden;
    // With the browser shown, the chat rail takes its mode from this field instead of
    // chatPaneMode, so both are hidden to keep the rail away.
    changes.chatWithBrowserPane = DesktopPaneMode::hidden;
    start(changes);
    controller()->setBrowserVisible(true);
    QApplication::processEvents();
    WorkspaceArea *area = layout()->area();
    ASSERT_TRUE(area->browserPane()->isVisible());
    const double width = UiScale::logical(area->width());
    EXPECT_DOUBLE_EQ(controller()->areaWidth(), width);

    // The pane at the right: dragging right widens the page.
    QSignalSpy changed(controller(), &ShellController::changed);
    drag(area->divider(), {50, 50}, [&] { EXPECT_EQ(changed.count(), 0); });
    ASSERT_TRUE(idle());
    // Moving 100 pixels to the right takes 100 / width from the browser's share. In an area 1000
    // wide, 0.5 would become 0.4.
    EXPECT_NEAR(stored()["browserFraction"].get<double>(), 0.5 - 100 / width, 1e-9);
    EXPECT_LT(area->browserSlot()->width(), area->width() / 2);

    // On the left, the same drag widens the browser.
    controller()->setBrowserOnLeft(true);
    // Read again, because the first drag has already changed the stored share. With the browser on
    // the left the sign turns round, and the same movement adds to it.
    const double before = controller()->workspace().browserFraction;
    drag(area->divider(), {50, 50});
    ASSERT_TRUE(idle());
    EXPECT_NEAR(stored()["browserFraction"].get<double>(), before + 100 / width, 1e-9);
    EXPECT_EQ(area->browserSlot()->geometry().left(), 0);

    // The share stays within 0.27..0.73 however far the divider goes.
    drag(area->divider(), {2000});
    ASSERT_TRUE(idle());
    // A bounded share is exactly the limit, so it is compared more strictly than the computed ones
    // above.
    EXPECT_DOUBLE_EQ(stored()["browserFraction"].get<double>(), 0.73);
    drag(area->divider(), {-4000});
    ASSERT_TRUE(idle());
    EXPECT_DOUBLE_EQ(stored()["browserFraction"].get<double>(), 0.27);
}

TEST_F(ShellLayoutTest, ADividerDragWithoutAnAreaWidthIsIgnored)
{
    controller()->setBrowserVisible(true);
    QApplication::processEvents();
    const nlohmann::ordered_json before = stored();
    // A drag is turned into a share by dividing by the area's width. Zero has no usable result and
    // a negative width would reverse the direction, so the drag must leave both the live and the
    // stored share alone.
    for (double width : {0.0, -5.0}) {
        controller()->setAreaWidth(width);
        drag(layout()->area()->divider(), {30, 30});
        ASSERT_TRUE(idle());
        EXPECT_EQ(stored(), before) << width;
        EXPECT_FALSE(controller()->dragBrowserFraction());
        EXPECT_DOUBLE_EQ(controller()->workspace().browserFraction, 0.59);
    }
}

TEST_F(ShellLayoutTest, TheBrowserPaneLivesOnHiddenAndThroughALayoutSwitch)
{
    WorkspaceArea *area = layout()->area();
    BrowserPane *pane = area->browserPane();
    // Hidden: laid out unseen at 360 × 420 in a slot without size.
    EXPECT_FALSE(pane->isVisible());
    // The pane keeps a real size although its slot has none, so its contents stay laid out while
    // it is hidden.
    EXPECT_EQ(pane->size(), QSize(360, 420));
    EXPECT_EQ(area->browserSlot()->objectName(), QStringLiteral("hidden-browser-slot"));
    EXPECT_EQ(area->browserSlot()->size(), QSize(0, 0));

    layout()->openTab(std::nullopt);
    QApplication::processEvents();
    EXPECT_TRUE(pane->isVisible());
    EXPECT_EQ(area->browserSlot()->objectName(), QStringLiteral("visible-browser-slot"));
    BrowserSession *session = shell->browser()->desktopSession();
    ASSERT_EQ(session->tabs().size(), 2);
    // The page object itself is remembered. Finding the same pointer after the trip through the
    // phone layout shows that the tab was kept and not loaded into a new page.
    BrowserTab *tab = pane->activePage();
    ASSERT_NE(tab, nullptr);

    shell->resize(600, 800);
    QApplication::processEvents();
    ASSERT_FALSE(layout()->isDesktop());
    EXPECT_EQ(area->browserPane(), pane);
    EXPECT_FALSE(pane->isVisible());
    EXPECT_EQ(pane->size(), QSize(360, 420));

    shell->resize(1280, 800);
    QApplication::processEvents();
    ASSERT_TRUE(layout()->isDesktop());
    EXPECT_EQ(area->browserPane(), pane);
    EXPECT_EQ(pane->activePage(), tab);
    EXPECT_EQ(session->tabs().size(), 2);
    // The choice to show the browser survives the phone layout, so the pane returns without being
    // asked for.
    EXPECT_TRUE(pane->isVisible());
}

TEST_F(ShellLayoutTest, ATabChosenOnTheRailShowsTheHiddenPaneInOneStep)
{
    Workspace::Changes changes;
    changes.tabsPaneMode = DesktopPaneMode::expanded;
    start(changes);
    BrowserPaneState *pane = layout()->area()->browserPane()->state();
    // The new tab becomes the active one at index 1, so the click on row 0 below has to switch
    // tabs as well as show the pane.
    pane->addTab();
    controller()->setBrowserVisible(false);
    QApplication::processEvents();
    BrowserSession *session = shell->browser()->desktopSession();
    ASSERT_EQ(session->tabs().size(), 2);
    ASSERT_EQ(session->active(), 1);
    // No tab is marked while the pane is hidden.
    for (const DesktopRailItem &item : layout()->tabsRail()->model()->items())
        EXPECT_FALSE(item.active);

    DesktopRailList *list = layout()->tabsRail()->list();
    // Item views receive mouse events on their viewport, and visualRect() is given in its
    // coordinates.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(layout()->tabsRail()->model()->index(0)).center());
    EXPECT_TRUE(controller()->browserVisible());
    EXPECT_EQ(session->active(), 0);
    EXPECT_TRUE(layout()->tabsRail()->model()->items()[0].active);
    EXPECT_TRUE(layout()->area()->browserPane()->isVisible());

    // The rail's close button closes the tab in the pane.
    const QModelIndex second = layout()->tabsRail()->model()->index(1);
    // The close area is computed from the row's rectangle and the text direction, so the click
    // lands on the button and not on the rest of the row, which would select the tab.
    const QRect close = list->railDelegate()->closeRect(list->visualRect(second), Qt::LeftToRight);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, close.center());
    EXPECT_EQ(session->tabs().size(), 1);
    EXPECT_EQ(layout()->tabsRail()->model()->items().size(), 1);
}

TEST_F(ShellLayoutTest, ASourceOpensInThePaneWhenWideAndInThePhoneBrowserWhenNarrow)
{
    const QString address = QStringLiteral("https://ru.wikipedia.org/wiki/Corvus");
    layout()->openSource(address);
    EXPECT_TRUE(controller()->browserVisible());
    BrowserSession *desktop = shell->browser()->desktopSession();
    // The address goes to the pane after the frame, in a new tab.
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop->tabs().size() == 2; }, 5000));
    ASSERT_TRUE(desktop->tabs().last().visit);
    EXPECT_EQ(desktop->tabs().last().visit->address, address);
    EXPECT_EQ(layout()->phoneRoute(), nullptr);

    // Hidden first, so that the later check can tell whether opening a source in the narrow window
    // shows the pane.
    controller()->setBrowserVisible(false);
    shell->resize(600, 800);
    QApplication::processEvents();
    layout()->openSource(address);
    EXPECT_FALSE(controller()->browserVisible());
    ASSERT_NE(layout()->phoneRoute(), nullptr);
    EXPECT_EQ(layout()->phoneRoute()->geometry(), layout()->rect());
    BrowserSession *phone = shell->browser()->phoneSession();
    // Waits for the address and not just for a tab, since the last tab may still be blank when the
    // phone browser opens.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return phone->tabs().last().visit && phone->tabs().last().visit->address == address;
        },
        5000));
    // The phone browser has its own session, so the desktop tabs stay as they were.
    EXPECT_EQ(desktop->tabs().size(), 2);

    // Closed and opened again, the phone browser finds its tabs.
    const int tabs = int(phone->tabs().size());
    layout()->phoneRoute()->pop();
    // pop() may finish later, and opening the browser again makes sense only once the old route is
    // gone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return layout()->phoneRoute() == nullptr; }, 5000));
    layout()->openPhoneBrowser();
    ASSERT_NE(layout()->phoneRoute(), nullptr);
    EXPECT_EQ(int(phone->tabs().size()), tabs);
}

TEST_F(ShellLayoutTest, SettingsControlsAreInertWhileAnActionRunsButTheZoomIsOffered)
{
    controller()->select(Destination::settings);
    auto *page = qobject_cast<SettingsPage *>(layout()->page());
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->largeTextSwitch()->isEnabled());
    EXPECT_TRUE(page->chatPaneChoice()->isEnabled());

    QObject release;
    controller()->perform(
        [&release]() -> QCoro::Task<> { co_await qCoro(&release, &QObject::objectNameChanged); },
        QStringLiteral("busy"));
    ASSERT_TRUE(controller()->busy());
    // The same page stays while the controller is busy; its controls are disabled in place, so the
    // pointer remains usable for the checks below.
    EXPECT_EQ(layout()->page(), page);
    EXPECT_FALSE(page->largeTextSwitch()->isEnabled());
    EXPECT_FALSE(page->chatPaneChoice()->isEnabled());
    EXPECT_FALSE(page->navigationAtBottomSwitch()->isEnabled());
    EXPECT_TRUE(page->zoomIn()->isEnabled());
    // A zoom asked for meanwhile is dropped by the guarded runner.
    QTest::mouseClick(page->zoomIn(), Qt::LeftButton);
    release.setObjectName(QStringLiteral("go"));
    ASSERT_TRUE(idle());
    // The button took the click, but the running action kept the request from being carried out or
    // queued.
    EXPECT_EQ(controller()->workspace().zoom, 100);
    EXPECT_TRUE(page->largeTextSwitch()->isEnabled());

    // Larger text is stored and scales every text by 1.18.
    QTest::mouseClick(page->largeTextSwitch(), Qt::LeftButton);
    ASSERT_TRUE(idle());
    EXPECT_TRUE(controller()->workspace().largeText);
    EXPECT_DOUBLE_EQ(UiScale::textScale(), 1.18);
    // 14 * 1.18 = 16.52, rounded to 17. Sizes that are not text, such as px(14), are left alone.
    EXPECT_EQ(UiScale::font(14).pixelSize(), 17);
    EXPECT_EQ(UiScale::px(14), 14);
    Workspace::Changes off;
    off.largeText = false;
    // Brings the text scale back before the test ends; TearDown names only the zoom and the layout
    // direction.
    QCoro::waitFor(controller()->save(controller()->workspace().copyWith(off)));
    EXPECT_DOUBLE_EQ(UiScale::textScale(), 1.0);
}

TEST_F(ShellLayoutTest, TheBrowserSwitchOnTheChatListBringsAChatAlong)
{
    controller()->select(Destination::chats);
    BrowserButtons *buttons = layout()->browserButtons();
    ASSERT_NE(buttons, nullptr);
    EXPECT_FALSE(buttons->swapButton()->isVisible());
    QTest::mouseClick(buttons->toggleButton(), Qt::LeftButton);
    EXPECT_TRUE(controller()->newChat());
    EXPECT_TRUE(controller()->browserVisible());
    // Fetched again, because the click replaced the chat list with a chat page and the earlier
    // buttons may be gone with it.
    buttons = layout()->browserButtons();
    ASSERT_NE(buttons, nullptr);
    EXPECT_TRUE(buttons->swapButton()->isVisible());
    EXPECT_TRUE(buttons->toggleButton()->isChecked());
    QTest::mouseClick(buttons->swapButton(), Qt::LeftButton);
    EXPECT_TRUE(controller()->browserOnLeft());
    QTest::mouseClick(buttons->toggleButton(), Qt::LeftButton);
    EXPECT_FALSE(controller()->browserVisible());
    // Sections without the browser have no such buttons.
    controller()->select(Destination::files);
    EXPECT_EQ(layout()->browserButtons(), nullptr);
}

// The frame of the page shown, when it is one whose header takes the browser buttons.
PageFrame *headerFrame(QWidget *page)
{
    // A page of another kind gives null, which the caller has to check before using the frame.
    if (auto *chat = qobject_cast<ChatPage *>(page))
        return chat->frame();
    if (auto *home = qobject_cast<HomePage *>(page))
        return home->frame();
    if (auto *list = qobject_cast<ChatListPage *>(page))
        return list->frame();
    return nullptr;
}

TEST_F(ShellLayoutTest, HeadersBesideTheBrowserPaneNeverOverlapAtNarrowDesktopWidths)
{
    // Two directions, three shares, two sections, with and without an open chat, at four widths:
    // 96 layouts in all. The shares are both limits and the default, and the narrowest width is
    // exactly the desktop breakpoint.
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        QApplication::setLayoutDirection(direction);
        for (const double fraction : {0.27, 0.59, 0.73}) {
            Workspace::Changes changes;
            Chat chat = makeChat(QStringLiteral("a"));
            // A long title competes with the buttons for the narrow header, which is where an
            // overlap would show.
            chat.title = QStringLiteral("Планирование поездки в горы на длинные выходные");
            changes.chats = QList<Chat>{chat, makeChat(QStringLiteral("b"), true)};
            changes.chatWithBrowserPane = DesktopPaneMode::expanded;
            changes.tabsPaneMode = DesktopPaneMode::expanded;
            changes.browserFraction = fraction;
            start(changes, 1024, 760);
            controller()->setBrowserVisible(true);
            for (const Destination destination : {Destination::home, Destination::chats}) {
                for (const bool inChat : {false, true}) {
                    controller()->select(destination);
                    if (inChat)
                        controller()->openChat(controller()->workspace().chats.first());
                    for (const int width : {1024, 900, 760, 740}) {
                        shell->resize(width, 760);
                        QApplication::processEvents();
                        // Names the combination in any failure inside the loops, which would
                        // otherwise all point at the same few lines.
                        SCOPED_TRACE(
                            QStringLiteral("%1 %2 at %3, browser share %4, %5")
                                .arg(inChat ? QStringLiteral("chat from") : QStringLiteral("page"))
                                .arg(int(destination))
                                .arg(width)
                                .arg(fraction)
                                .arg(direction == Qt::RightToLeft ? "rtl" : "ltr")
                                .toStdString());
                        ASSERT_TRUE(layout()->isDesktop());
                        ASSERT_TRUE(controller()->browserVisible());
                        PageFrame *frame = headerFrame(layout()->page());
                        ASSERT_NE(frame, nullptr);
                        // An empty string means that no fault was found; comparing strings prints
                        // the description of the fault when there is one.
                        EXPECT_EQ(headerLayoutFault(*frame), QString());
                        // On a chat, the browser switch is in the row or in the menu.
                        BrowserButtons *buttons = layout()->browserButtons();
                        ASSERT_NE(buttons, nullptr);
                        if (auto *chatPage = qobject_cast<ChatPage *>(layout()->page())) {
                            // A narrow header may move the switch into the menu, so an invisible
                            // button is accepted if it is among the folded ones.
                            EXPECT_TRUE(
                                buttons->toggleButton()->isVisible() ||
                                chatPage->foldedButtons().contains(buttons->toggleButton()));
                        }
                    }
                }
            }
        }
    }
}

TEST_F(ShellLayoutTest, AQuestionSentFromHomeKeepsTheFocusInTheComposerOfItsChat)
{
    Workspace::Changes changes;
    // No chats to begin with, so the single chat awaited below can only be the one made by the
    // question.
    changes.chats = QList<Chat>{};
    changes.tamsoAutoSearch = false;
    start(changes);
    shell->activateWindow();
    // A widget has the keyboard focus only in an active window, so the focus checks mean nothing
    // before this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(shell.get()));
    auto *home = qobject_cast<HomePage *>(layout()->page());
    ASSERT_NE(home, nullptr);
    MessageField *typed = home->composerBlock()->composer()->field();
    typed->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(typed, QStringLiteral("Hello there"));
    QTest::keyClick(typed, Qt::Key_Return);

    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The page, the end of the running action and the new chat are awaited together, since
            // any one of them may come before the others.
            return qobject_cast<ChatPage *>(layout()->page()) && !controller()->busy() &&
                   controller()->workspace().chats.size() == 1;
        },
        10'000));
    auto *chat = qobject_cast<ChatPage *>(layout()->page());
    // Lets a focus request that is still queued take effect before the check.
    QApplication::processEvents();
    EXPECT_TRUE(chat->composerBlock()->composer()->field()->hasFocus())
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                        : "nothing");
    // When a focused widget goes away, Qt can pass the focus along to another one in the window;
    // it must not end up on the brand.
    EXPECT_FALSE(layout()->navigation()->brand()->hasFocus());
}

TEST_F(ShellLayoutTest, ANewChatTakesTheFocusOnlyWhenItIsBegunWithIt)
{
    shell->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(shell.get()));
    controller()->select(Destination::chats);
    // The browser switch on the chat list brings a chat along without reaching for the keyboard.
    QTest::mouseClick(layout()->browserButtons()->toggleButton(), Qt::LeftButton);
    auto *chat = qobject_cast<ChatPage *>(layout()->page());
    ASSERT_NE(chat, nullptr);
    MessageField *field = chat->composerBlock()->composer()->field();
    // A focus asked for after the next frame would have arrived by now.
    for (int i = 0; i < 4; ++i)
        QApplication::processEvents();
    EXPECT_FALSE(field->hasFocus());
    EXPECT_FALSE(layout()->navigation()->brand()->hasFocus());

    // The rail's new chat asks for it.
    controller()->startChat();
    chat = qobject_cast<ChatPage *>(layout()->page());
    ASSERT_NE(chat, nullptr);
    field = chat->composerBlock()->composer()->field();
    EXPECT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }, 5000));
}

TEST_F(ShellLayoutTest, RailModesAreStoredWhereTheRailReadsThem)
{
    // Beside a shown pane the chat rail keeps a mode of its own.
    controller()->setBrowserVisible(true);
    QApplication::processEvents();
    // The stored mode for this situation starts as hover, although start() set chatPaneMode to
    // expanded.
    EXPECT_EQ(layout()->chatRail()->props().data.mode, DesktopPaneMode::hover);
    QTest::mouseClick(layout()->chatRail()->expandButton(), Qt::LeftButton);
    ASSERT_TRUE(idle());
    EXPECT_EQ(stored()["chatWithBrowserPane"], "expanded");
    // The click wrote only the mode used beside the browser. Once the pane is hidden, the collapse
    // button writes chatPaneMode instead.
    EXPECT_EQ(controller()->workspace().chatPaneMode, DesktopPaneMode::expanded);
    controller()->setBrowserVisible(false);
    QTest::mouseClick(layout()->chatRail()->collapseButton(), Qt::LeftButton);
    ASSERT_TRUE(idle());
    EXPECT_EQ(stored()["chatPaneMode"], "icons");
    EXPECT_EQ(layout()->chatRail()->width(), 56);
    // An icon rail has a fixed width of 56, so there is nothing to drag.
    EXPECT_FALSE(layout()->railGrip()->isVisible());

    // The navigation bar goes to the bottom when asked.
    Workspace::Changes bottom;
    bottom.navigationAtBottom = true;
    layout()->desktopPreferences(controller()->workspace().copyWith(bottom));
    ASSERT_TRUE(idle());
    // The last row of a window 800 high is 799. The work area begins at 0 now that no bar stands
    // above it.
    EXPECT_EQ(layout()->navigation()->geometry().bottom(), 799);
    EXPECT_EQ(layout()->area()->geometry().top(), 0);
}

TEST_F(ShellLayoutTest, ThePhoneBarSelectsSectionsAndLeavesChats)
{
    shell->resize(600, 800);
    QApplication::processEvents();
    BottomSections *bar = layout()->bottomSections();
    ASSERT_TRUE(bar->isVisible());
    QTest::mouseClick(bar->item(Destination::more), Qt::LeftButton);
    EXPECT_EQ(controller()->destination(), Destination::more);
    controller()->select(Destination::files);
    // Files are reached through "more", so the bar marks that item for them.
    EXPECT_EQ(bar->props().data.current, Destination::more);
    controller()->startChat(false);
    EXPECT_FALSE(bar->isVisible());
    // Without the bar, the work area takes the full height of the window.
    EXPECT_EQ(layout()->area()->geometry().height(), 800);
    controller()->select(Destination::settings);
    EXPECT_FALSE(bar->isVisible());
}

} // namespace
} // namespace corvel
