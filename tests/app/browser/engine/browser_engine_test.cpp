// The browser pane on the real engine: the application's controllers talk over the process's
// channel to the plug-in, which renders pages from a loopback server into textures.

#include "app/browser/browser_pane.h"

#include "app/browser/browser_tab.h"
#include "app/ui/ui_scale.h"
#include "platform/browser/qt_web_engine.h"
#include "platform/engine/engine.h"
#include "plugin/veltane_plugin.h"
#include "tests/support/scripted_http_server.h"
#include "tests/support/web_engine_test_support.h"
#include "veltane/webview_host.h"
#include "veltane/webview_widget.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <map>

using namespace corvel;
using corvel::testing::ScriptedHttpReply;
using corvel::testing::ScriptedHttpRequest;
using corvel::testing::ScriptedHttpServer;

namespace {

// Generous: the engine renders in other processes, which a busy machine slows down.
constexpr int kWait = 30000;

// Pages that fill the view with one colour, a link that fills it, and one that never rests.
QByteArray pageFor(const QByteArray &path)
{
    // Skips the seven characters of "/color/" and uses the rest as the colour, so "/color/ff0000"
    // is a red page.
    if (path.startsWith("/color/"))
        return "<title>c</title><body style=\"margin:0;background:#" + path.mid(7) + "\"></body>";
    // The link covers the whole view, so a click at the centre hits it at any size. Following it
    // turns the picture from green to blue, which is how a test sees the navigation.
    if (path == "/link")
        return "<title>link</title><body style=\"margin:0\"><a href=\"/color/0000ff\" "
               "style=\"display:block;width:100vw;height:100vh;background:#00ff00\">go</a></body>";
    // A test sets window.expected to a CSS width and a pixel ratio, and the page compares them
    // every 30 ms. While it is null the page stays blue. The width may be off by 1.5 to allow for
    // rounding.
    if (path == "/measure") // green while its width and pixel ratio are the ones expected
        return "<title>measure</title><body style=\"margin:0;background:#0000ff\"><script>"
               "window.expected=null;setInterval(function(){var e=window.expected;"
               "var ok=!!e&&Math.abs(innerWidth-e[0])<=1.5&&Math.abs(devicePixelRatio-e[1])<0.02;"
               "document.body.style.background=ok?'#00ff00':'#0000ff';},30);</script></body>";
    if (path == "/moving")
        return "<title>moving</title><body style=\"margin:0\"><script>var n=0;"
               "setInterval(function(){n++;document.body.style.background="
               "(n%2)?'#102030':'#203040';},40);</script></body>";
    // An empty body tells the server below that the path is unknown, and it answers 404.
    return {};
}

// The plug-in on the process's channel, as the program registers it; once per process.
void registerPlugIn()
{
    // A static is initialised on the first call only, so later tests in the process reuse the
    // plug-in registered by the first. The profile folder is set before the options are moved into
    // the plug-in.
    static const bool registered = [] {
        engine::PluginRegistrar &registrar = engine::Engine::instance().plugins();
        plugin::VeltanePlugin::Options options;
        options.userDataFolder = corvel::testing::webEngineProfileFolder();
        registrar.addPlugin(std::make_unique<plugin::VeltanePlugin>(
            registrar,
            std::make_unique<engine::MethodChannel>(registrar.messenger(),
                                                    std::string(plugin::channelName)),
            std::make_unique<browser::QtWebEngine>(), std::move(options)));
        return true;
    }();
    (void)registered;
}

// Compares channel by channel and ignores alpha, leaving room for small shifts in rendering. With
// the default tolerance a red of 231 still passes for 255, and 230 does not.
bool near(QColor a, QColor b, int tolerance = 24)
{
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

class BrowserEngineTest : public ::testing::Test
{
protected:
    BrowserEngineTest()
        : server([](const ScriptedHttpRequest &request) {
              const QByteArray body = pageFor(request.target);
              if (body.isEmpty())
                  return ScriptedHttpReply::status(404, "Not Found");
              return ScriptedHttpReply::status(200, "OK",
                                               "Content-Type: text/html; charset=utf-8\r\n", body);
          })
    {}

    void SetUp() override
    {
        ASSERT_TRUE(server.isListening());
        CORVEL_REQUIRE_WEB_ENGINE();
        // Comes before the pane is made, so that its controllers find the plug-in on the channel
        // from their first call.
        registerPlugIn();
        window.resize(640, 480);
        pane = new BrowserPane(&session, std::nullopt, &window);
        pane->setGeometry(window.rect());
        BrowserPaneProps props;
        // Plays the owner of the data: the pane reports a change, and the test stores it and hands
        // it back as new props. Later reports then build on it, which the link test needs to find
        // both pages in the history.
        props.actions.onData = [this](const BrowserData &data) {
            reported.push_back(data);
            BrowserPaneProps next = pane->props();
            next.data.data = data;
            pane->setProps(next);
        };
        pane->setProps(props);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    void TearDown() override
    {
        // The pane holds a pointer to the session, and the session is declared after the window,
        // so it is destroyed before it. Left to the window as its child, the pane would outlive
        // the session. Deleting null is harmless when SetUp stopped early.
        delete pane;
        pane = nullptr;
        // Runs the event loop briefly, so that work queued by closing the pages is done before the
        // next test.
        QTest::qWait(50);
    }

    QString page(const char *path) const { return server.origin() + QLatin1String(path); }

    // Gives null while the tab or its web view does not exist, so polling code can call it before
    // the page is there.
    veltane::WebViewHost *hostOf(int id) const
    {
        BrowserTab *tab = pane->page(id);
        return tab && tab->webView() ? tab->webView()->host() : nullptr;
    }

    // Reads the picture from the texture registry and not from the widget, so it tells what the
    // engine delivered whether or not it has been painted. The image is null until the host has a
    // texture.
    QImage frameOf(int id) const
    {
        veltane::WebViewHost *host = hostOf(id);
        if (!host || !host->textureId())
            return {};
        return engine::Engine::instance().textures().frame(*host->textureId());
    }

    // Waits until the tab's texture shows the colour at its centre.
    bool shows(int id, QColor colour)
    {
        // A missing frame counts as not yet, so this can be called straight after opening a page.
        return corvel::testing::waitUntil(
            [&] {
                const QImage frame = frameOf(id);
                return !frame.isNull() &&
                       near(frame.pixelColor(frame.width() / 2, frame.height() / 2), colour);
            },
            kWait);
    }

    // What the user sees of the active tab's web view.
    QColor seenAtCentre(int id)
    {
        veltane::WebViewHost *host = hostOf(id);
        // Grabbing paints the widget, so this covers the step from texture to screen that
        // frameOf() leaves out. The host must exist, so callers wait for shows() first.
        const QImage seen = host->grab().toImage();
        return seen.pixelColor(seen.width() / 2, seen.height() / 2);
    }

    // The buttons are those held after the event: a press and a drag pass the left button, a
    // release passes none. A move names no button as its cause, as Qt expects. The event goes
    // straight to the widget and is handled before this returns.
    void sendMouse(QWidget *target, QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, at, target->mapToGlobal(at),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, {});
        QApplication::sendEvent(target, &event);
    }

    ScriptedHttpServer server;
    QWidget window;
    BrowserSession session;
    BrowserPane *pane = nullptr;
    std::vector<BrowserData> reported;
};

} // namespace

TEST_F(BrowserEngineTest, APageLoadsIntoItsTabsTextureAndIsRecorded)
{
    // The session starts with a tab of id 0 and the address opens in a new one, hence id 1 here
    // and in the tests below.
    pane->state()->openAddress(page("/color/ff0000"));
    ASSERT_TRUE(shows(1, QColor(255, 0, 0)));
    // The picture and the history entry arrive independently, so each has its own wait.
    ASSERT_TRUE(corvel::testing::waitUntil([&] { return !reported.empty(); }, kWait));
    EXPECT_EQ(reported.back().history.front().address, page("/color/ff0000"));
    EXPECT_EQ(reported.back().history.front().label, QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(corvel::testing::waitUntil([&] { return near(seenAtCentre(1), QColor(255, 0, 0)); },
                                           kWait));
}

TEST_F(BrowserEngineTest, ALinkClickIsFollowedAndRecorded)
{
    pane->state()->openAddress(page("/link"));
    ASSERT_TRUE(shows(1, QColor(0, 255, 0)));
    veltane::WebViewHost *host = hostOf(1);
    const QPoint centre = host->rect().center();
    // Presses in the first moments after a page is shown are dropped by the engine.
    ASSERT_TRUE(corvel::testing::waitUntil(
        [&] {
            sendMouse(host, QEvent::MouseButtonPress, centre, Qt::LeftButton);
            sendMouse(host, QEvent::MouseButtonRelease, centre, Qt::NoButton);
            // One attempt waits 1.5 seconds for the blue page, and the outer wait clicks again
            // until its 30 seconds are over. The clicking stops as soon as the link has been
            // followed.
            return corvel::testing::waitUntil(
                [&] {
                    const QImage frame = frameOf(1);
                    return !frame.isNull() &&
                           near(frame.pixelColor(frame.width() / 2, frame.height() / 2),
                                QColor(0, 0, 255));
                },
                1500);
        },
        kWait));
    ASSERT_TRUE(corvel::testing::waitUntil(
        [&] {
            return !reported.empty() &&
                   reported.back().history.front().address == page("/color/0000ff");
        },
        kWait));
    // The history has the newest entry first, so the page with the link is now at index 1. The
    // size is asserted before that index is read.
    ASSERT_GE(reported.back().history.size(), 2);
    EXPECT_EQ(reported.back().history[1].address, page("/link"));
    ASSERT_TRUE(
        corvel::testing::waitUntil([&] { return pane->page(1)->state()->canGoBack(); }, kWait));
}

TEST_F(BrowserEngineTest, EightTabsEachShowTheirOwnPage)
{
    const char *colours[] = {"ff0000", "00ff00", "0000ff", "ffff00",
                             "00ffff", "ff00ff", "804000", "008040"};
    for (const char *colour : colours) {
        pane->state()->openAddress(page(QByteArray("/color/").append(colour).constData()));
        // The starting tab is closed once another one is open, which leaves exactly the eight
        // pages.
        if (session.tabSet().contains(0))
            pane->state()->closeTab(0);
    }
    ASSERT_EQ(session.tabs().size(), 8);
    const QList<BrowserTabEntry> tabs = session.tabs();
    // The second round returns to tabs that have been hidden since, to prove that each kept its
    // own picture and did not take over a neighbour's.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 8; ++i) {
            const int id = tabs[i].id;
            pane->state()->selectTab(id);
            // Reads the digits as a hexadecimal number: "804000" becomes red 128, green 64 and
            // blue 0. The tabs are in the order they were opened, so the same index serves both
            // lists.
            const QColor expected(QRgb(QByteArray(colours[i]).toUInt(nullptr, 16)));
            ASSERT_TRUE(shows(id, expected)) << "tab " << i << " round " << round;
            // What the pane shows is the page of the selected tab.
            ASSERT_TRUE(
                corvel::testing::waitUntil([&] { return near(seenAtCentre(id), expected); }, kWait))
                << "tab " << i;
        }
    }
}

TEST_F(BrowserEngineTest, AHiddenTabStopsCapturing)
{
    pane->state()->openAddress(page("/moving"));
    ASSERT_TRUE(corvel::testing::waitUntil([&] { return !frameOf(1).isNull(); }, kWait));
    const std::int64_t texture = *hostOf(1)->textureId();
    int frames = 0;
    // The signal fires for every texture, so the handler adds one only when the id is that of this
    // tab. With the pane as context, the connection ends when the pane is deleted.
    QObject::connect(&engine::Engine::instance().textures(),
                     &engine::TextureRegistrar::frameAvailable, pane,
                     [&](qint64 id) { frames += id == texture; });
    ASSERT_TRUE(corvel::testing::waitUntil([&] { return frames >= 3; }, kWait))
        << "a visible page that changes keeps sending frames";

    // The new tab becomes the active one, which hides the first.
    pane->state()->addTab();
    QTest::qWait(500); // a frame already on its way may still arrive
    frames = 0;
    // The page changes every 40 ms, so a tab still being captured would have some 37 changes to
    // send in this time.
    QTest::qWait(1500);
    EXPECT_EQ(frames, 0) << "the hidden tab is not captured";
    EXPECT_NE(pane->page(1), nullptr) << "and keeps its page";

    pane->state()->selectTab(1);
    // The counter was at zero while the tab was hidden, so three frames now mean that capturing
    // has started again.
    EXPECT_TRUE(corvel::testing::waitUntil([&] { return frames >= 3; }, kWait));
}

TEST_F(BrowserEngineTest, TheMarkerDrawsAStrokeAndClearingRemovesIt)
{
    // A colour of its own, so that the frame shows the page itself and not the empty view; the
    // page takes input once it has been drawn.
    const QColor paper(0xee, 0xee, 0xee);
    pane->state()->openAddress(page("/color/eeeeee"));
    ASSERT_TRUE(shows(1, paper));
    BrowserTab *tab = pane->page(1);
    // The colour can show before the load is reported as finished, and the marker is available
    // only for a loaded page.
    ASSERT_TRUE(corvel::testing::waitUntil([&] { return tab->state()->isLoaded(); }, kWait));
    QTest::mouseClick(tab->markerButton(), Qt::LeftButton);
    ASSERT_TRUE(corvel::testing::waitUntil([&] { return tab->state()->isMarking(); }, kWait));

    veltane::WebViewHost *host = hostOf(1);
    const int y = host->height() / 2;
    const auto drawStroke = [&] {
        sendMouse(host, QEvent::MouseButtonPress, QPoint(60, y), Qt::LeftButton);
        // Moves in steps of 10 pixels, 24 in all, with a pause that lets the engine take each one,
        // so the stroke is a path and not a jump.
        for (int x = 70; x <= 300; x += 10) {
            sendMouse(host, QEvent::MouseMove, QPoint(x, y), Qt::LeftButton);
            QTest::qWait(10);
        }
        sendMouse(host, QEvent::MouseButtonRelease, QPoint(300, y), Qt::NoButton);
    };
    // No swatch is clicked, so this is the colour the marker starts with.
    const QColor ink(0xff, 0xb7, 0x00);
    // Samples nine columns from 100 to 260, well inside the stroke's ends, and five rows around
    // its line, 45 points at most. Positions are scaled from widget to frame pixels: with a frame
    // twice as wide as the host, x 100 is read at 200. Nine hits, one per column on average, count
    // as a stroke.
    const auto inkOnPath = [&] {
        const QImage frame = frameOf(1);
        if (frame.isNull())
            return 0;
        const double scale = double(frame.width()) / host->width();
        int hits = 0;
        for (int x = 100; x <= 260; x += 20)
            for (int dy = -2; dy <= 2; ++dy)
                hits += near(frame.pixelColor(int(x * scale), int((y + dy) * scale)), ink, 40);
        return hits;
    };
    // The engine drops presses that come in the first moments after a page is shown, so the
    // stroke is drawn again until one is seen.
    ASSERT_TRUE(corvel::testing::waitUntil(
        [&] {
            // Each attempt follows the same path, so drawing again adds no ink elsewhere.
            drawStroke();
            return corvel::testing::waitUntil([&] { return inkOnPath() >= 9; }, 1500);
        },
        kWait))
        << "the stroke is drawn in the ink colour along the path";
    const QImage drawn = frameOf(1);
    EXPECT_TRUE(near(drawn.pixelColor(drawn.width() / 2, 10), paper)) << "and nowhere else";

    QTest::mouseClick(tab->clearMarksButton(), Qt::LeftButton);
    EXPECT_TRUE(corvel::testing::waitUntil([&] { return inkOnPath() == 0; }, kWait))
        << "clearing removes the stroke";
}

TEST_F(BrowserEngineTest, ThePageIsZoomedWithTheInterfaceAndStaysSharp)
{
    // Puts the process-wide zoom back to 100 however the test ends, since the other tests share
    // it.
    struct ZoomBack
    {
        ~ZoomBack() { UiScale::setZoom(100); }
    } zoomBack;
    const QColor matching(0, 255, 0);
    const QColor other(0, 0, 255);
    pane->state()->openAddress(page("/measure"));
    // Nothing is expected yet, so the measuring page starts out blue.
    ASSERT_TRUE(shows(1, other));
    BrowserTab *tab = pane->page(1);
    ASSERT_TRUE(corvel::testing::waitUntil([&] { return tab->state()->isLoaded(); }, kWait));
    veltane::WebViewController *controller = tab->state()->controller();

    for (const int percent : {125, 75, 160, 100}) {
        // First a state that no zoom matches, so that a green frame is a new one.
        controller->runJavaScript(QStringLiteral("window.expected=null;"));
        ASSERT_TRUE(shows(1, other)) << percent;
        UiScale::setZoom(percent);
        const double zoom = percent / 100.0;
        // The page learns what to expect from the view's size, which settles once the zoomed
        // interface is laid out.
        QSize physical;
        // Polled until the layout settles. The physical size starts out invalid, so the first call
        // always tells the page what to expect, and later calls do so only when the size has
        // changed.
        const auto zoomedAndSharp = [&] {
            veltane::WebViewHost *host = hostOf(1);
            const double ratio = host->devicePixelRatioF();
            const QSize now(int(std::lround(host->width() * ratio)),
                            int(std::lround(host->height() * ratio)));
            if (now != physical) {
                physical = now;
                // The CSS width is the physical width divided by ratio and zoom together. A view
                // 640 pixels wide at a ratio of 1 and 125 percent must report 512 CSS pixels and a
                // pixel ratio of 1.25; at 160 percent, 400 and 1.6.
                controller->runJavaScript(QStringLiteral("window.expected=[%1,%2];")
                                              .arg(now.width() / (ratio * zoom))
                                              .arg(ratio * zoom));
            }
            // Green alone proves the zoom, and the equal size proves the sharpness. Both are asked
            // of the same frame, so an old picture cannot supply one half.
            const QImage frame = frameOf(1);
            // The picture has the view's own pixels, so it is shown neither stretched nor cut.
            return !frame.isNull() && frame.size() == physical &&
                   near(frame.pixelColor(frame.width() / 2, frame.height() / 2), matching);
        };
        EXPECT_TRUE(corvel::testing::waitUntil(zoomedAndSharp, kWait))
            << "CSS pixels follow the zoom at " << percent << "; the frame is "
            << frameOf(1).width() << "x" << frameOf(1).height() << " for " << physical.width()
            << "x" << physical.height();
    }
}
