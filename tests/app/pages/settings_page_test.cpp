/*
 * Checks the settings page as a whole: its sections, the callback behind each control, and which
 * controls are hidden or disabled for given props. Recorder supplies callbacks that write to one
 * log, and someData supplies the stored values. The page never stores a choice itself: it reports
 * the wanted value and goes on showing the given one until the next setProps. A callback left out
 * of the props makes its control disabled or hidden.
 */
#include "app/pages/settings_page.h"

#include "app/pages/search_provider_picker.h"
#include "app/pages/setting_rows.h"
#include "app/ui/elided_text.h"
#include "app/ui/icon_button.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace corvel {
namespace {

// Each line names the control and the value it asked for, in order of arrival. Every set of
// callbacks made by all() writes to the same list through this, so the recorder must stay in place
// while a page uses them.
struct Recorder
{
    QList<QString> calls;
    SettingsPageProps::Actions all()
    {
        SettingsPageProps::Actions a;
        a.onBack = [this] { calls << "back"; };
        a.onAutoSearch = [this](bool v) { calls << QStringLiteral("autoSearch %1").arg(v); };
        a.onReplyStyle = [this](ReplyStyle s) { calls << QStringLiteral("style %1").arg(int(s)); };
        a.onLargeText = [this](bool v) { calls << QStringLiteral("largeText %1").arg(v); };
        a.onZoom = [this](int z) { calls << QStringLiteral("zoom %1").arg(z); };
        a.onChatPane = [this](DesktopPaneMode m) {
            calls << QStringLiteral("chat %1").arg(int(m));
        };
        a.onTabsPane = [this](DesktopPaneMode m) {
            calls << QStringLiteral("tabs %1").arg(int(m));
        };
        a.onNavigationAtBottom = [this](bool v) { calls << QStringLiteral("bottom %1").arg(v); };
        a.onSidebarTips = [this](bool v) { calls << QStringLiteral("tips %1").arg(v); };
        a.onProvider = [this](SearchProvider p) {
            calls << QStringLiteral("provider %1").arg(int(p));
        };
        a.onChatWithBrowser = [this](DesktopPaneMode m) {
            calls << QStringLiteral("withBrowser %1").arg(int(m));
        };
        a.onShowLocation = [this] { calls << "show"; };
        a.onChangeLocation = [this] { calls << "change"; };
        a.onClearCache = [this] { calls << "cache"; };
        a.onClearHistory = [this] { calls << "history"; };
        a.onReset = [this] { calls << "reset"; };
        return a;
    }
};

// The zoom, path and chat pane are set because tests compare them directly. The other fields keep
// their defaults, and the values reported by the switches depend on those.
SettingsPageProps::Data someData()
{
    SettingsPageProps::Data d;
    d.zoom = 160;
    d.storagePath = QStringLiteral("/data/корвел");
    d.chatPane = DesktopPaneMode::icons;
    return d;
}

TEST(SettingsPage, SectionsInOrderAndEveryControlReachesItsCallback)
{
    Recorder recorder;
    SettingsPage page;
    page.resize(900, 2400);
    page.setProps({someData(), recorder.all()});
    page.show();
    QStringList titles;
    for (SettingsCard *card : page.sections())
        titles << card->heading()->text();
    // Five sections: the list the page is built from ends with an empty item, which shows
    // nothing.
    EXPECT_EQ(titles, (QStringList{"Ondrel и общение", "Внешний вид", "Панели ПК", "Браузер",
                                   "Данные и хранилище"}));

    QTest::mouseClick(page.backButton(), Qt::LeftButton);
    QTest::mouseClick(page.autoSearchSwitch(), Qt::LeftButton);
    // The signal is emitted directly, without opening the drop-down. The index is passed on as the
    // enum value, so 2 arrives as "style 2".
    emit page.replyStyleChoice()->chosen(2);
    QTest::mouseClick(page.largeTextSwitch(), Qt::LeftButton);
    QTest::mouseClick(page.zoomIn(), Qt::LeftButton); // 170: the shell clamps it back
    // This gives 150, not 160: the first press only reported 170, and the page still holds 160
    // because no new props came.
    QTest::mouseClick(page.zoomOut(), Qt::LeftButton);
    emit page.chatPaneChoice()->chosen(3);
    emit page.tabsPaneChoice()->chosen(0);
    QTest::mouseClick(page.navigationAtBottomSwitch(), Qt::LeftButton);
    QTest::mouseClick(page.sidebarTipsSwitch(), Qt::LeftButton);
    emit page.chatWithBrowserChoice()->chosen(1);
    QTest::mouseClick(page.showLocationRow(), Qt::LeftButton);
    QTest::mouseClick(page.changeLocationRow(), Qt::LeftButton);
    QTest::mouseClick(page.clearCacheRow(), Qt::LeftButton);
    QTest::mouseClick(page.clearHistoryRow(), Qt::LeftButton);
    QTest::mouseClick(page.resetRow(), Qt::LeftButton);
    // The switches report the opposite of what they hold, so 0 means that it was on and 1 that it
    // was off. The whole list is compared, so a click that reached two callbacks would fail as
    // well.
    EXPECT_EQ(recorder.calls,
              (QList<QString>{"back", "autoSearch 0", "style 2", "largeText 1", "zoom 170",
                              "zoom 150", "chat 3", "tabs 0", "bottom 1", "tips 0", "withBrowser 1",
                              "show", "change", "cache", "history", "reset"}));

    // After all those clicks the row still shows the zoom from the props.
    EXPECT_EQ(page.zoomRow()->subtitle()->text(), QStringLiteral("160%"));
    EXPECT_EQ(page.storageRow()->subtitle()->text(), QStringLiteral("/data/корвел"));
    // The path reads left to right in a right-to-left interface too.
    EXPECT_EQ(page.storageRow()->subtitle()->textDirection(), Qt::LeftToRight);
    // Copying needs no callback from the owner: the page writes to the clipboard itself.
    QTest::mouseClick(page.copyPathButton(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("/data/корвел"));
}

// The page first gets every callback and then only back and zoom, so the test covers controls that
// turn off during an update, not just ones that start disabled.
TEST(SettingsPage, WhileBusyTheControlsAreInertButTheZoomIsOffered)
{
    Recorder recorder;
    SettingsPage page;
    page.resize(900, 2400);
    page.setProps({someData(), recorder.all()});
    page.show();
    const SettingsPageProps::Actions all = recorder.all();
    SettingsPageProps::Actions busy;
    busy.onBack = all.onBack;
    busy.onZoom = all.onZoom;
    page.setProps({someData(), busy});
    // This row disappears without its callback, whereas the ones in the list below stay and are
    // only disabled.
    EXPECT_FALSE(page.showLocationRow()->isVisible());
    for (QWidget *w : std::initializer_list<QWidget *>{
             page.autoSearchSwitch(), page.replyStyleChoice(), page.largeTextSwitch(),
             page.chatPaneChoice(), page.tabsPaneChoice(), page.navigationAtBottomSwitch(),
             page.sidebarTipsSwitch(), page.providerPicker(), page.chatWithBrowserChoice(),
             page.changeLocationRow(), page.clearCacheRow(), page.clearHistoryRow(),
             page.resetRow()})
        EXPECT_FALSE(w->isEnabled());
    QTest::mouseClick(page.resetRow(), Qt::LeftButton);
    QTest::mouseClick(page.autoSearchSwitch(), Qt::LeftButton);
    QTest::mouseClick(page.zoomOut(), Qt::LeftButton);
    // The single entry shows two things: the disabled row and switch reported nothing, and the
    // zoom still works from 160 down to 150.
    EXPECT_EQ(recorder.calls, (QList<QString>{"zoom 150"}));
}

// No callbacks are passed here, so what is shown follows from the data alone.
TEST(SettingsPage, TheRailChoiceFollowsTheStoredModeAndTheDesktopRowsNeedADesktop)
{
    SettingsPage page;
    page.resize(900, 2400);
    SettingsPageProps::Data data = someData();
    page.setProps({data, {}});
    page.show();
    EXPECT_EQ(page.chatPaneChoice()->currentText(), QStringLiteral("Только значки"));
    // The rail's own collapse button stored another mode: the drop-down shows it.
    data.chatPane = DesktopPaneMode::hidden;
    // The drop-down has to take the new mode from the props, although nobody chose anything in it.
    page.setProps({data, {}});
    EXPECT_EQ(page.chatPaneChoice()->currentText(), QStringLiteral("Скрыта"));

    // Without a desktop the zoom, the pane section and the pane choice beside the browser
    // disappear, while the search provider stays.
    data.desktop = false;
    page.setProps({data, {}});
    EXPECT_FALSE(page.zoomRow()->isVisible());
    EXPECT_FALSE(page.desktopSection()->isVisible());
    EXPECT_FALSE(page.chatWithBrowserChoice()->isVisible());
    EXPECT_TRUE(page.providerPicker()->isVisible());
}

TEST(SettingsPage, AnUpdateKeepsTheSameWidgets)
{
    SettingsPage page;
    page.setProps({someData(), {}});
    // Remembers the widget itself. A page that rebuilt its rows on each setProps would show the
    // right value but lose things such as the keyboard focus.
    SwitchRow *before = page.autoSearchSwitch();
    SettingsPageProps::Data data = someData();
    data.autoSearch = false;
    page.setProps({data, {}});
    EXPECT_EQ(page.autoSearchSwitch(), before);
    // The kept switch must also take the new value, so reusing the widget does not leave it with
    // old data.
    EXPECT_FALSE(page.autoSearchSwitch()->value());
}

} // namespace
} // namespace corvel
