/*
 * Runs BrowserTab against FakeNativeWebView, so no real engine takes part. A test builds the tab
 * with build(), plays the engine's page events into it with send() or loadPage(), and then reads
 * the tab's widgets, its state and the calls that the fake recorded. build() has to come first,
 * because the other helpers go through the tab pointer. The fixture's props are the test's own
 * copy: a change to them reaches the tab only through another setProps().
 */
#include "app/browser/browser_tab.h"

#include "app/browser/browser_start_page.h"
#include "app/browser/browser_widgets.h"
#include "app/ui/icon_button.h"
#include "app/ui/push_button.h"
#include "app/ui/ui_scale.h"
#include "tests/support/event_wait.h"
#include "tests/support/fake_native_webview.h"
#include "veltane/webview_host.h"
#include "veltane/webview_widget.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

using namespace corvel;
using corvel::engine::EncodableMap;
using corvel::engine::EncodableValue;
using corvel::testing::drainEvents;
using corvel::testing::FakeNativeWebView;
using corvel::testing::waitUntil;

namespace {

// Turns a menu into strings, so that one comparison covers the entries' order, wording and enabled
// state. A disabled reload entry reads "Обновить (off)", an enabled one just "Обновить".
QStringList menuTexts(QMenu *menu)
{
    QStringList out;
    for (QAction *action : menu->actions())
        out << action->text() + (action->isEnabled() ? "" : " (off)");
    return out;
}

class BrowserTabTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Events left over from an earlier test run first, and the calls they cause are then
        // cleared with the rest. In the other order they would be counted as calls of this test.
        drainEvents();
        native.clear();
        window.resize(800, 600);
    }

    void build(bool compact)
    {
        tab = new BrowserTab(&window);
        tab->resize(window.size());
        props.data.compact = compact;
        props.data.active = true;
        props.data.tabCount = 3;
        props.actions.onPin = [this](const BrowserVisit &v) { pins.push_back(v); };
        props.actions.onTabs = [this] { ++tabsOpened; };
        props.actions.onBack = [this] { ++backs; };
        // These two do nothing but must be set: an empty callback disables its control, as
        // AnEmptyCallbackDisablesItsControl shows for the history button.
        props.actions.onProvider = [](SearchProvider) {};
        props.actions.onHistory = [] {};
        tab->setProps(props);
        window.show();
    }

    // The fake never reports progress by itself, so the start and the finish are played by hand
    // once the tab has asked for the page. A loadRequest recorded earlier satisfies the wait at
    // once, so a test that looks for a later load clears the fake first.
    void loadPage(const std::string &url)
    {
        tab->open(QString::fromStdString(url));
        ASSERT_TRUE(waitUntil([&] { return !native.callsOf("loadRequest").empty(); }));
        send("onPageStarted", {{"url", url}});
        send("onPageFinished", {{"url", url}});
    }

    // Addresses the event to this tab's controller by adding its id to the arguments. Events are
    // drained before returning, so the caller can check the widgets right away.
    void send(const std::string &method, EncodableMap arguments)
    {
        arguments.set(EncodableValue("controllerId"),
                      EncodableValue(tab->state()->controller()->controllerId()));
        native.sendEvent(method, EncodableValue(std::move(arguments)));
        drainEvents();
    }

    // Declared before the window so that it is destroyed after it: the window and its child
    // widgets go while the fake still exists.
    FakeNativeWebView native;
    QWidget window;
    BrowserTab *tab = nullptr;
    BrowserTabProps props;
    std::vector<BrowserVisit> pins;
    int tabsOpened = 0;
    int backs = 0;
};

} // namespace

TEST_F(BrowserTabTest, TheDesktopToolbarAppearsWithThePage)
{
    build(false);
    // The desktop toolbar is told from the compact one by its empty object name. Visibility is
    // asked relative to the tab throughout, so the answer does not depend on whether the window
    // itself is on the screen.
    EXPECT_EQ(tab->toolbar()->objectName(), QString());
    EXPECT_FALSE(tab->backButton()->isVisibleTo(tab));
    EXPECT_FALSE(tab->forwardButton()->isVisibleTo(tab));
    EXPECT_FALSE(tab->reloadButton()->isVisibleTo(tab));
    EXPECT_TRUE(tab->startPage()->isVisibleTo(tab));
    EXPECT_FALSE(tab->markerBar()->isVisibleTo(tab));
    EXPECT_EQ(tab->addressField()->placeholderText(), QStringLiteral("Адрес или поиск"));

    loadPage("https://example.org/");
    EXPECT_TRUE(tab->backButton()->isVisibleTo(tab));
    // Back is shown but off, because the first page has nothing before it.
    EXPECT_FALSE(tab->backButton()->isEnabled());
    EXPECT_TRUE(tab->forwardButton()->isVisibleTo(tab));
    EXPECT_TRUE(tab->reloadButton()->isVisibleTo(tab));
    EXPECT_TRUE(tab->reloadButton()->isEnabled());
    EXPECT_TRUE(tab->webView()->isVisibleTo(tab));
    EXPECT_TRUE(tab->markerBar()->isVisibleTo(tab));
    // Expected sizes go through UiScale::px, as a plain 47 would hold at one interface scale only.
    EXPECT_EQ(tab->markerBar()->height(), UiScale::px(47));
    EXPECT_EQ(tab->addressField()->text(), QStringLiteral("https://example.org/"));
    EXPECT_TRUE(tab->pinButton()->isEnabled());
    QTest::mouseClick(tab->pinButton(), Qt::LeftButton);
    ASSERT_EQ(pins.size(), 1u);
    EXPECT_EQ(pins[0].label, QStringLiteral("example.org"));

    // A window of 520 logical pixels or less has no room for forward and reload.
    window.resize(UiScale::px(520), 600);
    // No layout ties the tab to the window, so it is given the new size by hand. The width of 520
    // tests the limit itself, which still counts as narrow.
    tab->resize(window.size());
    drainEvents();
    EXPECT_TRUE(tab->backButton()->isVisibleTo(tab));
    EXPECT_FALSE(tab->forwardButton()->isVisibleTo(tab));
    EXPECT_FALSE(tab->reloadButton()->isVisibleTo(tab));
}

TEST_F(BrowserTabTest, TheMarkerBarSwitchesBetweenColoursAndPageActions)
{
    build(false);
    // A search results page is needed here, since the button that repeats a search is expected
    // below.
    loadPage(searchResults(SearchProvider::brave, u"погода").toString().toStdString());
    EXPECT_EQ(tab->markerButton()->text(), QStringLiteral("Маркер"));
    EXPECT_TRUE(tab->searchAgainButton()->isVisibleTo(tab));
    for (ColorSwatch *swatch : tab->colorSwatches())
        EXPECT_FALSE(swatch->isVisibleTo(tab));

    QTest::mouseClick(tab->markerButton(), Qt::LeftButton);
    drainEvents();
    EXPECT_TRUE(tab->state()->isMarking());
    EXPECT_EQ(tab->markerButton()->text(), QStringLiteral("Готово"));
    EXPECT_FALSE(tab->searchAgainButton()->isVisibleTo(tab));
    EXPECT_FALSE(tab->pinButton()->isVisibleTo(tab));
    ASSERT_EQ(tab->colorSwatches().size(), 4);
    EXPECT_TRUE(tab->colorSwatches()[0]->isChecked());
    QTest::mouseClick(tab->colorSwatches()[1], Qt::LeftButton);
    drainEvents();
    // The first two digits are the alpha, so this is the colour #f05454 that the script at the end
    // of the test must carry.
    EXPECT_EQ(tab->state()->markerColor(), QColor::fromRgba(0xFFF05454));
    EXPECT_TRUE(tab->colorSwatches()[1]->isChecked());
    EXPECT_FALSE(tab->colorSwatches()[0]->isChecked());
    EXPECT_EQ(tab->colorSwatches()[1]->toolTip(), QStringLiteral("Красный"));

    // Back with the marker on turns it off instead of going back.
    tab->addressField()->clearFocus();
    // The focus leaves the address field first, so that Escape acts as Back for the tab and not on
    // the text being edited.
    tab->markerButton()->setFocus();
    QTest::keyClick(tab->markerButton(), Qt::Key_Escape);
    drainEvents();
    EXPECT_FALSE(tab->state()->isMarking());
    const auto scripts = native.callsOf("runJavaScript");
    // The marker was turned on, recoloured and turned off, and the count is exact: one script too
    // many or too few fails here. The last one disables the marker yet still names the chosen ink.
    ASSERT_EQ(scripts.size(), 3u);
    EXPECT_NE(scripts.back().argument("script")->getIf<std::string>()->find(
                  "var enabled = false, ink = \"#f05454\", clear = false;"),
              std::string::npos);
}

TEST_F(BrowserTabTest, TheCompactToolbarHasTheTabsAndThePageMenu)
{
    build(true);
    EXPECT_EQ(tab->toolbar()->objectName(), QStringLiteral("compact-browser-toolbar"));
    EXPECT_EQ(tab->toolbar()->height(), UiScale::px(48));
    EXPECT_EQ(tab->tabsButton()->count(), 3);
    EXPECT_EQ(tab->tabsButton()->toolTip(), QStringLiteral("Вкладки браузера"));
    QTest::mouseClick(tab->tabsButton(), Qt::LeftButton);
    EXPECT_EQ(tabsOpened, 1);
    // Before a page is loaded the five entries are listed but off, and there is no entry for
    // repeating a search.
    EXPECT_EQ(menuTexts(tab->buildPageMenu()),
              (QStringList{"Назад (off)", "Вперёд (off)", "Обновить (off)", "Закрепить сайт (off)",
                           "Маркер (off)"}));

    loadPage(searchResults(SearchProvider::google, u"кошки").toString().toStdString());
    // For a search the field shows the query, "кошки", and not the address of the results page.
    EXPECT_EQ(tab->addressField()->text(), QStringLiteral("кошки"));
    EXPECT_FALSE(tab->markerBar()->isVisibleTo(tab)) << "compact: only while marking";
    EXPECT_EQ(menuTexts(tab->buildPageMenu()),
              (QStringList{"Назад (off)", "Вперёд (off)", "Обновить", "Закрепить сайт", "Маркер",
                           "Искать через другую систему"}));

    // The fixture's onPin only records, so the test changes the data itself and hands it back. The
    // fourth entry then offers to unpin.
    props.data.data = props.data.data.togglePin(*tab->state()->visit());
    tab->setProps(props);
    EXPECT_EQ(menuTexts(tab->buildPageMenu())[3], QStringLiteral("Открепить сайт"));

    tab->buildPageMenu()->actions()[4]->trigger();
    drainEvents();
    EXPECT_TRUE(tab->markerBar()->isVisibleTo(tab));
}

TEST_F(BrowserTabTest, AnEmptyCallbackDisablesItsControl)
{
    build(false);
    EXPECT_TRUE(tab->startPage()->historyButton()->isEnabled());
    props.actions.onHistory = {};
    tab->setProps(props);
    EXPECT_FALSE(tab->startPage()->historyButton()->isEnabled());

    loadPage("https://example.org/");
    // With a page loaded the button is on, so the change below can come only from the empty
    // callback.
    EXPECT_TRUE(tab->pinButton()->isEnabled());
    props.actions.onPin = {};
    tab->setProps(props);
    EXPECT_FALSE(tab->pinButton()->isEnabled());
}

TEST_F(BrowserTabTest, TypingSurvivesUpdatesAndPageReports)
{
    build(false);
    loadPage("https://example.org/");
    tab->addressField()->setFocus();
    // The cursor goes to the end with nothing selected, so the typed text is appended and not put
    // in place of the address.
    tab->addressField()->end(false);
    QTest::keyClicks(tab->addressField(), QStringLiteral(" more"));
    // QLineEdit::setText moves the cursor to the end. A cursor left at 4 therefore reveals a
    // rewrite even when the text comes out the same.
    tab->addressField()->setCursorPosition(4);
    // Kept to prove that the updates below reuse the same field, as a rebuilt one would lose
    // focus, text and cursor.
    QLineEdit *field = tab->addressField();
    props.data.tabCount = 5;
    props.data.data.pins = {
        BrowserVisit{QStringLiteral("https://x.example/"), QStringLiteral("x.example")}};
    tab->setProps(props);
    send("onUrlChange", {{"url", "https://example.org/elsewhere"}});
    EXPECT_EQ(tab->addressField(), field);
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(field->text(), QStringLiteral("https://example.org/ more"))
        << "the user's typing is never overwritten";
    EXPECT_EQ(field->cursorPosition(), 4);

    // Refused text keeps the field for the user to mend; an address takes the focus away.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(tab->messageLine()->text(), QStringLiteral("Введите адрес сайта с HTTP или HTTPS."))
        << "a space inside an address is refused";
    field->setText(QStringLiteral("example.net"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_FALSE(field->hasFocus());
    EXPECT_EQ(field->text(), QStringLiteral("https://example.net"));
}

TEST_F(BrowserTabTest, TheMessageLineShowsTheTranslatedMessageWhileThereIsOne)
{
    build(false);
    EXPECT_FALSE(tab->messageLine()->isVisibleTo(tab));
    tab->open(QStringLiteral("file:///etc/passwd"));
    EXPECT_TRUE(tab->messageLine()->isVisibleTo(tab));
    // Plain text keeps any markup in a message from being rendered.
    EXPECT_EQ(tab->messageLine()->textFormat(), Qt::PlainText);
    EXPECT_EQ(tab->messageLine()->text(), QStringLiteral("Введите адрес сайта с HTTP или HTTPS."));
    loadPage("https://example.org/");
    EXPECT_FALSE(tab->messageLine()->isVisibleTo(tab));
    EXPECT_FALSE(tab->progressLine()->isVisibleTo(tab));
    // A start without a finish leaves the load under way, which is when the progress line shows.
    send("onPageStarted", {{"url", "https://example.org/next"}});
    EXPECT_TRUE(tab->progressLine()->isVisibleTo(tab));
}

TEST_F(BrowserTabTest, ProviderMenusChooseAndRepeatTheSearch)
{
    std::vector<SearchProvider> chosen;
    props.actions.onProvider = [&](SearchProvider p) { chosen.push_back(p); };
    build(false);
    // build() puts its own callback into onProvider, so the recording one goes in after it.
    props.actions.onProvider = [&](SearchProvider p) { chosen.push_back(p); };
    tab->setProps(props);
    loadPage(searchResults(SearchProvider::yandex, u"two words").toString().toStdString());
    // Forgets the request made by loadPage(), so that the checks below see only loads started from
    // the menus.
    native.clear();

    // The address field's menu only reports the choice.
    QMenu *field = tab->buildProviderMenu(false);
    ASSERT_EQ(field->actions().size(), 4);
    EXPECT_TRUE(field->actions()[0]->isChecked());
    field->actions()[2]->trigger();
    drainEvents();
    EXPECT_EQ(chosen, std::vector<SearchProvider>{SearchProvider::duckDuckGo});
    EXPECT_TRUE(native.callsOf("loadRequest").empty());

    // The marker bar's menu repeats the current search with the one chosen.
    tab->buildProviderMenu(true)->actions()[1]->trigger();
    ASSERT_TRUE(waitUntil([&] { return !native.callsOf("loadRequest").empty(); }));
    EXPECT_EQ(chosen.back(), SearchProvider::google);
    const auto loads = native.callsOf("loadRequest");
    // The query "two words" is carried over and only the provider changes, from Yandex to Google.
    EXPECT_EQ(QString::fromStdString(*loads.back().argument("url")->getIf<std::string>()),
              searchResults(SearchProvider::google, u"two words").toString());
}

TEST_F(BrowserTabTest, ThePageFollowsTheInterfaceZoom)
{
    // The zoom is shared by the whole process. A destructor restores it even when a failed ASSERT
    // leaves the test early, so later tests start at 100.
    struct ZoomBack
    {
        ~ZoomBack() { UiScale::setZoom(100); }
    } zoomBack;
    // The scale and the physical width of the last size sent for the tab's page.
    const auto lastSize = [&]() -> std::pair<double, std::int64_t> {
        const auto sizes = native.callsOf("setSize");
        // The -1 stands for no size sent yet, which lets the wait below poll for a positive scale.
        if (sizes.empty())
            return {-1, -1};
        const auto &last = sizes.back();
        return {*last.argument("scaleFactor")->getIf<double>(),
                last.argument("width")->integerValue()};
    };
    const auto physicalWidth = [&] {
        veltane::WebViewHost *host = tab->webView()->host();
        // Logical width times the pixel ratio, rounded to the nearest pixel: 801 at a ratio of 1.5
        // is 1201.5 and gives 1202.
        return std::int64_t(std::lround(host->width() * host->devicePixelRatioF()));
    };

    // A page opened while the interface is zoomed starts zoomed.
    UiScale::setZoom(150);
    build(false);
    loadPage("https://example.org/");
    ASSERT_TRUE(waitUntil([&] { return lastSize().first > 0; }));
    const double ratio = tab->webView()->host()->devicePixelRatioF();
    // The zoom multiplies the screen's own ratio: on a screen with a ratio of 2 the page gets 3.0.
    EXPECT_DOUBLE_EQ(lastSize().first, 1.5 * ratio);

    for (const int percent : {125, 75, 160, 100}) {
        // Clearing first means that lastSize() can only report a size sent for this zoom.
        // Neighbouring values differ, so each step has something to send, and the last one checks
        // the way back to 100.
        native.clear();
        UiScale::setZoom(percent);
        drainEvents();
        EXPECT_DOUBLE_EQ(lastSize().first, percent / 100.0 * ratio) << percent;
        // The picture keeps the view's own pixels: only the page inside it is zoomed.
        EXPECT_EQ(lastSize().second, physicalWidth()) << percent;
    }
}
