/*
 * Runs the plug-in with the Qt WebEngine behind it and checks the answers, events and texture
 * frames that come back. For each test the fixture starts a loopback server and a harness; calls
 * go in through viewCall, the engine fetches its pages from the server, and what the views report
 * gathers in harness->events. Loading, painting and input all finish some time after the call that
 * starts them, so a test acts and then waits for a condition. Where an earlier event could satisfy
 * that wait or upset a count, the recorded events are cleared before the action.
 */
#include "platform/browser/qt_web_engine.h"
#include "tests/plugin/plugin_harness.h"
#include "tests/support/scripted_http_server.h"
#include "tests/support/web_engine_test_support.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>

#include <map>

namespace corvel::plugin::testing {
namespace {

using corvel::testing::ScriptedHttpReply;
using corvel::testing::ScriptedHttpRequest;
using corvel::testing::ScriptedHttpServer;

// Keyed by path without the query, so "/submitted?k=v" is answered by "/submitted". Each title
// repeats the name in the path, which lets getTitle tell which page a view really holds.
const std::map<QByteArray, QByteArray> pages = {
    {"/one", "<title>one</title><a id=l href=\"/two\">next</a>"},
    {"/two", "<title>two</title>"},
    {"/link", "<title>link</title><body style=\"margin:0\"><a id=l href=\"/two\" "
              "style=\"display:block;width:100%;height:300px;background:#00ff00\">go</a></body>"},
    {"/field", "<title>field</title><input id=t><p id=p>Some words to select.</p>"},
    {"/form", "<title>form</title><form id=f method=post action=\"/submitted\">"
              "<input name=k value=v></form>"},
    {"/submitted", "<title>submitted</title>"},
    {"/search", "<title>search</title><form method=get action=\"/submitted\">"
                "<input name=k value=v></form>"},
    {"/messages",
     "<title>messages</title><script>"
     "window.chrome.webview.postMessage('\\x01__veltan__:other\\nignored');"
     "bridge.postMessage('hello');"
     "navigator.geolocation.getCurrentPosition(function(){bridge.postMessage('granted');},"
     "function(e){bridge.postMessage('denied:'+e.code);});"
     "</script>"},
};

// The real engine behind the plug-in, with pages from a loopback server.
class PluginEngineTest : public ::testing::Test
{
protected:
    PluginEngineTest()
        : server([](const ScriptedHttpRequest &request) {
              // Only the lookup drops the query. The recorded request keeps its full target, which
              // the test of the address form compares.
              const QByteArray path = request.target.left(request.target.indexOf('?') < 0
                                                              ? request.target.size()
                                                              : request.target.indexOf('?'));
              // "/colour/rrggbb": a page filled with that colour, titled after it.
              if (path.startsWith("/colour/")) {
                  // 8 is the length of "/colour/", so "/colour/ff0000" gives "ff0000" for both the
                  // title and the background.
                  const QByteArray colour = path.mid(8);
                  return ScriptedHttpReply::status(
                      200, "OK", "Content-Type: text/html; charset=utf-8\r\n",
                      "<title>" + colour + "</title><body style=\"margin:0;background:#" + colour +
                          "\"></body>");
              }
              const auto page = pages.find(path);
              // A path outside the table, such as an icon the engine asks for by itself, gets a
              // plain 404.
              if (page == pages.end())
                  return ScriptedHttpReply::status(404, "Not Found");
              return ScriptedHttpReply::status(
                  200, "OK", "Content-Type: text/html; charset=utf-8\r\n", page->second);
          })
    {}

    void SetUp() override
    {
        ASSERT_TRUE(server.isListening());
        CORVEL_REQUIRE_WEB_ENGINE();
        VeltanePlugin::Options options;
        options.userDataFolder = corvel::testing::webEngineProfileFolder();
        harness = std::make_unique<PluginHarness>(std::move(options),
                                                  std::make_unique<browser::QtWebEngine>());
        // Set before any view is made, because create() and the other helpers wait through this
        // function.
        harness->waitFor = [](const std::function<bool()> &condition) {
            return corvel::testing::waitUntil(condition);
        };
    }

    void TearDown() override
    {
        // SetUp can end before the harness is made, and TearDown still runs then. View 1 is the
        // one most helpers use; tests that make views with other ids dispose of those themselves.
        if (harness)
            harness->viewCall(1, "dispose");
        // Takes the plug-in and its engine down while the server they load from still exists.
        harness.reset();
    }

    // The path starts with the slash that follows the origin.
    std::string page(const char *path) const { return server.origin().toStdString() + path; }

    // Makes view 1 and returns once it has announced itself. It returns void because the ASSERT
    // macros need that.
    void create(EncodableMap args = {})
    {
        harness->create(1, std::move(args));
        ASSERT_TRUE(harness->waitFor([&] { return harness->lastEvent("onViewCreated"); }));
    }

    // Waits for the page with this address to finish loading.
    bool finished(const std::string &url)
    {
        // An onPageFinished left from an earlier load of the same address would satisfy this at
        // once, so the events are cleared before each navigation that is waited for here.
        return harness->waitFor([&] {
            const Event *event = harness->lastEvent("onPageFinished");
            return event && event->text("url") == url;
        });
    }

    void load(const std::string &url)
    {
        // Cleared before the request, so that afterwards the events belong to this load alone and
        // a test can count them.
        harness->events.clear();
        harness->viewCall(1, "loadRequest", {{"url", url}});
        ASSERT_TRUE(finished(url)) << url;
    }

    EncodableValue script(const std::string &text)
    {
        // The answer is the script's value as a channel value: a whole number comes back as a
        // 64-bit integer, a string as text.
        const auto response =
            harness->viewCall(1, "runJavaScriptReturningResult", {{"script", text}});
        // A missing answer fails the test here, and the text returned in its place lets the
        // caller's comparison go on without reading a null response.
        EXPECT_TRUE(response);
        return response ? response->value : EncodableValue("<no answer>");
    }

    // The events of one view, with the name given.
    std::vector<const Event *> eventsOf(std::int64_t id, const std::string &name) const
    {
        // The pointers lead into harness->events and are no longer valid once that list is
        // cleared.
        std::vector<const Event *> found;
        for (const Event &event : harness->events) {
            // An event without an integer controllerId belongs to no view here and is passed over.
            const EncodableValue *from = event.map.find("controllerId");
            if (event.name == name && from && from->isInteger() && from->integerValue() == id)
                found.push_back(&event);
        }
        return found;
    }

    // The ids of the views that announced themselves, in order.
    std::vector<std::int64_t> announced() const
    {
        std::vector<std::int64_t> ids;
        for (const Event &event : harness->events) {
            // Relies on onViewCreated always carrying an integer controllerId.
            if (event.name == "onViewCreated")
                ids.push_back(event.map.find("controllerId")->integerValue());
        }
        return ids;
    }

    bool finishedIn(std::int64_t id, const std::string &url)
    {
        // Looks through all recorded finishes of this view, not just the latest one, so it holds
        // when other views finish in between or when the page was done before the wait began.
        return harness->waitFor([&] {
            for (const Event *event : eventsOf(id, "onPageFinished")) {
                if (event->text("url") == url)
                    return true;
            }
            return false;
        });
    }

    // Waits until the texture's frame is all of one colour (corners and centre).
    bool shows(std::int64_t texture, QSize size, QRgb colour)
    {
        // The frame is fetched again on each check. Its size is compared first, which keeps the
        // pixel reads below inside the image and turns away a frame from before a resize.
        return harness->waitFor([&] {
            const QImage frame = harness->textures().frame(texture);
            if (frame.size() != size)
                return false;
            // For 64 by 48 these are (0,0), (63,47) and (32,24). Looking at opposite corners as
            // well as the centre catches a frame that is only partly painted.
            for (const QPoint at : {QPoint(0, 0), QPoint(size.width() - 1, size.height() - 1),
                                    QPoint(size.width() / 2, size.height() / 2)}) {
                // The comparison includes alpha: qRgb gives 255, so a translucent pixel does not
                // match.
                if (frame.pixelColor(at).rgba() != colour)
                    return false;
            }
            return true;
        });
    }

    // The same as script(), for a view other than 1.
    EncodableValue scriptIn(std::int64_t id, const std::string &text)
    {
        const auto response =
            harness->viewCall(id, "runJavaScriptReturningResult", {{"script", text}});
        EXPECT_TRUE(response);
        return response ? response->value : EncodableValue("<no answer>");
    }

    int count(const std::string &name) const
    {
        int n = 0;
        // The comparison adds 1 for a match and 0 otherwise.
        for (const Event &event : harness->events)
            n += event.name == name;
        return n;
    }

    // Declared before the harness, so it is destroyed after it.
    ScriptedHttpServer server;
    std::unique_ptr<PluginHarness> harness;
};

// Takes one view through ordinary loads, history and inline documents on both sides of the size
// limit, and checks which address is reported each time.
TEST_F(PluginEngineTest, LoadsPagesFollowsHistoryAndServesInlineDocuments)
{
    create();
    load(page("/one"));
    EXPECT_EQ(harness->viewCall(1, "getTitle")->value, EncodableValue("one"));
    EXPECT_EQ(script("6*7"), EncodableValue(std::int64_t(42)));

    harness->events.clear();
    // The click makes the page itself navigate, which leaves "/one" behind in the history for
    // goBack to return to.
    harness->viewCall(1, "runJavaScript", {{"script", "document.getElementById('l').click()"}});
    ASSERT_TRUE(finished(page("/two")));
    harness->events.clear();
    harness->viewCall(1, "goBack");
    ASSERT_TRUE(finished(page("/one")));
    EXPECT_EQ(harness->viewCall(1, "currentUrl")->value, EncodableValue(page("/one")));
    // Going back keeps "/two" as the entry ahead.
    EXPECT_EQ(harness->viewCall(1, "canGoForward")->value, EncodableValue(true));

    // A document given inline stands at about:blank, also when history comes back to it.
    harness->events.clear();
    harness->viewCall(1, "loadHtmlString", {{"html", "<title>inline</title><p>x</p>"}});
    ASSERT_TRUE(finished("about:blank"));
    EXPECT_EQ(harness->lastEvent("onPageStarted")->text("url"), "about:blank");
    EXPECT_EQ(harness->lastEvent("onUrlChange")->text("url"), "about:blank");
    EXPECT_EQ(harness->viewCall(1, "currentUrl")->value, EncodableValue("about:blank"));
    EXPECT_EQ(harness->viewCall(1, "getTitle")->value, EncodableValue("inline"));
    // Puts a page after the inline document, so that goBack has to restore that document from
    // history.
    load(page("/two"));
    harness->events.clear();
    harness->viewCall(1, "goBack");
    ASSERT_TRUE(finished("about:blank"));
    EXPECT_EQ(harness->viewCall(1, "currentUrl")->value, EncodableValue("about:blank"));

    // The largest document loaded directly, made of markup that takes three bytes for one
    // when written into an address by percent-encoding.
    std::string markup;
    // 15 is the length of one paragraph and 4 that of "<ul>". 1499996 bytes hold 99999 paragraphs,
    // 1499985 bytes, and the 11 left over are filled with spaces below, for exactly 1500000.
    while (markup.size() + 15 <= 1500000 - 4)
        markup += "<p>a&nbsp;b</p>";
    const std::string direct = "<ul>" + markup + std::string(1500000 - 4 - markup.size(), ' ');
    ASSERT_EQ(direct.size(), 1500000u);
    harness->events.clear();
    harness->viewCall(1, "loadHtmlString", {{"html", direct}});
    ASSERT_TRUE(finished("about:blank"));
    EXPECT_EQ(harness->lastEvent("onWebResourceError"), nullptr);
    // Finding all 99999 paragraphs shows that the document arrived whole.
    EXPECT_EQ(script("document.getElementsByTagName('p').length"),
              EncodableValue(std::int64_t(markup.size() / 15)));

    // Larger than a direct load takes: served from memory, seen as about:blank.
    const std::string body(1500001 - 13, 'a');
    harness->events.clear();
    // The two tags take 13 bytes, so with 1499988 letters the document is 1500001 bytes, one more
    // than the direct load above.
    harness->viewCall(1, "loadHtmlString", {{"html", "<body>" + body + "</body>"}});
    ASSERT_TRUE(finished("about:blank"));
    EXPECT_EQ(harness->lastEvent("onPageStarted")->text("url"), "about:blank");
    EXPECT_EQ(harness->lastEvent("onUrlChange")->text("url"), "about:blank");
    EXPECT_EQ(script("document.body.textContent.length"),
              EncodableValue(std::int64_t(body.size())));

    // With an https base the document's links resolve against it.
    harness->events.clear();
    harness->viewCall(1, "loadHtmlString",
                      {{"html", "<html><body><a href=\"rel\">r</a></body></html>"},
                       {"baseUrl", "https://b.test/dir/"}});
    // The base address affects only how links resolve; the page is still reported as about:blank.
    ASSERT_TRUE(finished("about:blank"));
    EXPECT_EQ(script("document.querySelector('a').href"), EncodableValue("https://b.test/dir/rel"));
}

TEST_F(PluginEngineTest, DecisionsFormsAndCookies)
{
    // With this flag the plug-in asks about navigations through onNavigationRequest and
    // harness->decide gives the answer. Until a test sets decide, loads are let through, as the
    // first one here needs.
    create({{"hasNavigationDecision", true}});
    load(page("/form"));
    // One load is asked about once and started once; a second count would mean the approved load
    // was treated as a new navigation.
    EXPECT_EQ(count("onNavigationRequest"), 1);
    EXPECT_EQ(count("onPageStarted"), 1);

    // A form that sends its data in the body goes through as it is and is not asked about.
    harness->events.clear();
    harness->viewCall(1, "runJavaScript", {{"script", "document.getElementById('f').submit()"}});
    ASSERT_TRUE(finished(page("/submitted")));
    EXPECT_EQ(count("onNavigationRequest"), 0);
    // The engine may ask for other things (an icon) around it: look for the page itself.
    const auto &requests = server.requests();
    // Searches from the end to get the latest request for that target.
    const auto submitted =
        std::find_if(requests.crbegin(), requests.crend(),
                     [](const ScriptedHttpRequest &r) { return r.target == "/submitted"; });
    ASSERT_NE(submitted, requests.crend());
    EXPECT_EQ(submitted->method, "POST");
    EXPECT_EQ(submitted->header("Content-Length"), "3"); // k=v

    harness->events.clear();
    // Going back is not asked about either, so the count stays at zero.
    harness->viewCall(1, "goBack");
    ASSERT_TRUE(finished(page("/form")));
    EXPECT_EQ(count("onNavigationRequest"), 0);

    // A refused address is not loaded.
    harness->decide = [](const EncodableMap &) { return EncodableValue(false); };
    harness->events.clear();
    harness->viewCall(1, "loadRequest", {{"url", page("/two")}});
    // A refused load has no finish to wait for, so the wait is for the question itself.
    ASSERT_TRUE(harness->waitFor([&] { return count("onNavigationRequest") == 1; }));
    // Set back to approval, or the load of "/two" further down would be refused too.
    harness->decide = [](const EncodableMap &) { return EncodableValue(true); };
    EXPECT_EQ(harness->viewCall(1, "currentUrl")->value, EncodableValue(page("/form")));

    // The domain is the loopback host the pages come from; for another one document.cookie would
    // not show the cookie. It is set before the load so that the page starts with it.
    EXPECT_TRUE(harness
                    ->call("setCookie",
                           EncodableMap{{"name", "a"}, {"value", "1"}, {"domain", "127.0.0.1"}})
                    ->value.isNull());
    load(page("/two"));
    EXPECT_EQ(script("document.cookie"), EncodableValue("a=1"));
    EXPECT_EQ(harness->call("clearCookies", EncodableMap{})->value, EncodableValue(true));
    // The reload finishes at the same address as the load before it, so without this the old event
    // would end the wait too early.
    harness->events.clear();
    harness->viewCall(1, "reload");
    ASSERT_TRUE(finished(page("/two")));
    EXPECT_EQ(script("document.cookie"), EncodableValue(""));
}

TEST_F(PluginEngineTest, AFormSentByAddressIsAskedLikeAnyNavigation)
{
    create({{"hasNavigationDecision", true}});
    load(page("/search"));
    const std::string result = page("/submitted?k=v");
    // Counts what the server really received, with the full query, whatever the events say.
    auto sent = [&] {
        return std::count_if(server.requests().cbegin(), server.requests().cend(),
                             [](const ScriptedHttpRequest &r) {
                                 return r.method == "GET" && r.target == "/submitted?k=v";
                             });
    };

    // Refused: the page stays and the form never reaches the server.
    harness->decide = [](const EncodableMap &) { return EncodableValue(false); };
    harness->events.clear();
    harness->viewCall(1, "runJavaScript", {{"script", "document.forms[0].submit()"}});
    ASSERT_TRUE(harness->waitFor([&] { return count("onNavigationRequest") == 1; }));
    // The question already carries the address with the form's fields added, not the bare action.
    EXPECT_EQ(harness->lastEvent("onNavigationRequest")->text("url"), result);
    EXPECT_EQ(harness->viewCall(1, "currentUrl")->value, EncodableValue(page("/search")));

    // Approved: loaded by its address, once.
    harness->decide = [](const EncodableMap &) { return EncodableValue(true); };
    harness->events.clear();
    harness->viewCall(1, "runJavaScript", {{"script", "document.forms[0].submit()"}});
    ASSERT_TRUE(finished(result));
    EXPECT_EQ(count("onNavigationRequest"), 1);
    EXPECT_EQ(harness->lastEvent("onPageStarted")->text("url"), result);
    // Covers both attempts: a request that slipped out after the refusal, or a second load after
    // the approval, would make this 2.
    EXPECT_EQ(sent(), 1);
}

TEST_F(PluginEngineTest, ChannelMessagesPermissionsAndNewWindows)
{
    // Only "bridge" is registered. The page also posts a message by hand for a channel called
    // "other", which has to be dropped.
    create({{"channelNames", EncodableList{EncodableValue("bridge")}}});
    load(page("/messages"));
    // The second message comes from the error callback of the location request, which may run
    // after the page has finished. Code 1 is that interface's "permission denied".
    ASSERT_TRUE(harness->waitFor([&] { return count("onJavaScriptMessage") >= 2; }));
    std::vector<std::string> messages;
    for (const Event &event : harness->events) {
        if (event.name == "onJavaScriptMessage")
            messages.push_back(event.text("channel") + ":" + event.text("message"));
    }
    // The unregistered channel's message never arrives; the location request is refused.
    EXPECT_EQ(messages, (std::vector<std::string>{"bridge:hello", "bridge:denied:1"}));

    harness->events.clear();
    // The mailto address must not replace the page, while "/two" opens in this same view instead
    // of a new window.
    harness->viewCall(1, "runJavaScript",
                      {{"script", "window.open('mailto:a@b.test'); window.open('/two');"}});
    ASSERT_TRUE(finished(page("/two")));
    EXPECT_EQ(harness->viewCall(1, "currentUrl")->value, EncodableValue(page("/two")));
}

TEST_F(PluginEngineTest, FramesFollowTheSizeAndInputReachesThePage)
{
    // Goes to the harness directly because the texture id is needed, which the fixture's create()
    // does not return.
    const std::int64_t texture = harness->create(1);
    ASSERT_TRUE(harness->waitFor([&] { return harness->lastEvent("onViewCreated"); }));
    engine::TextureRegistrar &textures = harness->textures();
    // Checks the size and the centre only. A null image has another size, so no pixel of it is
    // read.
    auto frameIs = [&](QSize size, QRgb centre) {
        const QImage frame = textures.frame(texture);
        return frame.size() == size &&
               frame.pixelColor(size.width() / 2, size.height() / 2).rgba() == centre;
    };

    harness->viewCall(1, "setSize", {{"width", 200}, {"height", 120}, {"scaleFactor", 1.0}});
    harness->events.clear();
    harness->viewCall(1, "loadHtmlString",
                      {{"html", "<body style=\"margin:0;background:#0000ff\"></body>"}});
    ASSERT_TRUE(harness->waitFor([&] { return harness->lastEvent("onPageFinished"); }));
    // A finished page need not be painted yet, so the frame is waited for separately.
    ASSERT_TRUE(harness->waitFor([&] { return frameIs(QSize(200, 120), qRgb(0, 0, 255)); }))
        << "frame " << textures.frame(texture).width() << "x" << textures.frame(texture).height();
    // The page is not loaded again: the blue has to arrive in a new frame of the new size.
    harness->viewCall(1, "setSize", {{"width", 300}, {"height", 150}, {"scaleFactor", 1.0}});
    ASSERT_TRUE(harness->waitFor([&] { return frameIs(QSize(300, 150), qRgb(0, 0, 255)); }));

    // With a scale of 2 one CSS pixel takes two pixels of the frame.
    harness->viewCall(1, "setSize", {{"width", 300}, {"height", 150}, {"scaleFactor", 2.0}});
    // 300 frame pixels at a scale of 2 leave 150 CSS pixels. The page learns of the change later
    // than the call, hence the wait; the frame itself stays 300 by 150.
    EXPECT_TRUE(harness->waitFor(
        [&] { return script("window.innerWidth") == EncodableValue(std::int64_t(150)); }));
    EXPECT_EQ(textures.frame(texture).size(), QSize(300, 150));
    // Back to a scale of 1, so that pointer positions below are the same in the frame and in CSS
    // pixels.
    harness->viewCall(1, "setSize", {{"width", 300}, {"height", 150}, {"scaleFactor", 1.0}});

    // A click on a link navigates; the user clicks what is on screen, so the page is shown first.
    load(page("/link"));
    // The link is 300 pixels high and as wide as the page, so it covers the whole 150-pixel view,
    // the centre and the point clicked at (40,40) included.
    ASSERT_TRUE(harness->waitFor([&] { return frameIs(QSize(300, 150), qRgb(0, 255, 0)); }))
        << std::hex << textures.frame(texture).pixel(150, 75);
    harness->events.clear();
    // "buttons" tells which buttons are held during the event: 1 while pressed, 0 for the move
    // before and for the release.
    for (const char *kind : {"move", "down", "up"})
        harness->viewCall(1, "pointerEvent",
                          {{"kind", kind},
                           {"button", 1},
                           {"buttons", std::string(kind) == "down" ? 1 : 0},
                           {"x", 40.0},
                           {"y", 40.0},
                           {"shift", false},
                           {"control", false}});
    ASSERT_TRUE(finished(page("/two")));

    // Typed text reaches a field through the key scripts.
    load(page("/field"));
    // The view and the field inside the page both need the focus before the keys are sent.
    harness->viewCall(1, "setFocus", {{"focused", true}});
    harness->viewCall(1, "runJavaScript", {{"script", "document.getElementById('t').focus()"}});
    for (const char *letter : {"h", "i"})
        harness->viewCall(1, "keyEvent",
                          {{"logicalKey", std::string("Key ") + letter}, {"character", letter}});
    EXPECT_TRUE(harness->waitFor(
        [&] { return script("document.getElementById('t').value") == EncodableValue("hi"); }));

    // "Select all" from the context menu selects the page.
    harness->viewCall(1, "runJavaScript", {{"script", "document.activeElement.blur()"}});
    // Works from a timer started before the click, so the entry is chosen even if the open menu
    // keeps control in an event loop of its own.
    QTimer chooser;
    QObject::connect(&chooser, &QTimer::timeout, [&] {
        // Null until the menu is on screen; the next tick looks again.
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction *action : menu->actions()) {
            // Compares only the start of the text, in either case, so anything after the words
            // does no harm.
            if (action->text().startsWith("Select all", Qt::CaseInsensitive)) {
                // Return triggers the active entry, the way a user would choose it from the
                // keyboard.
                menu->setActiveAction(action);
                QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                QCoreApplication::sendEvent(menu, &enter);
                return;
            }
        }
        // A menu without the entry is closed, so that it does not stay open and hold up the rest;
        // the selection check then fails.
        menu->close();
    });
    chooser.start(20);
    // Button 2 is the one that brings up the context menu. It is released with no buttons held.
    for (const char *kind : {"down", "up"})
        harness->viewCall(1, "pointerEvent",
                          {{"kind", kind},
                           {"button", 2},
                           {"buttons", std::string(kind) == "down" ? 2 : 0},
                           {"x", 100.0},
                           {"y", 60.0},
                           {"shift", false},
                           {"control", false}});
    EXPECT_TRUE(harness->waitFor([&] {
        // String() turns the selection object into its text. The selection covers the whole page,
        // so the paragraph is searched for within it and not compared as a whole.
        const EncodableValue selected = script("String(window.getSelection())");
        const std::string *text = selected.getIf<std::string>();
        return text && text->find("Some words to select.") != std::string::npos;
    }));
}

TEST_F(PluginEngineTest, TwoViewsMadeOneAfterTheOtherEachShowTheirOwnPage)
{
    const QSize size(64, 48);
    // Each row gives the same colour twice, as the text in the address and as the pixel expected.
    const struct
    {
        std::int64_t id;
        const char *colour;
        QRgb rgb;
    } views[] = {{10, "ff0000", qRgb(255, 0, 0)}, {11, "0000ff", qRgb(0, 0, 255)}};
    std::vector<std::int64_t> textures;
    for (const auto &view : views) {
        textures.push_back(harness->create(view.id));
        ASSERT_GE(textures.back(), 0);
        // Looks for this view's own event, because the first view's announcement is still recorded
        // when the second is made.
        ASSERT_TRUE(harness->waitFor([&] { return !eventsOf(view.id, "onViewCreated").empty(); }))
            << "view " << view.id << " never announced itself";
        harness->viewCall(view.id, "setSize", {{"width", size.width()}, {"height", size.height()}});
        const std::string url = page("/colour/") + view.colour;
        harness->viewCall(view.id, "loadRequest", {{"url", url}});
        ASSERT_TRUE(finishedIn(view.id, url));
    }
    EXPECT_EQ(announced(), (std::vector<std::int64_t>{10, 11}));
    // Checked only after both pages have loaded, so a title or frame of the second view that ended
    // up in the first would show.
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(harness->viewCall(views[i].id, "getTitle")->value,
                  EncodableValue(views[i].colour));
        EXPECT_TRUE(shows(textures[i], size, views[i].rgb)) << "view " << views[i].id;
    }
    harness->viewCall(10, "dispose");
    harness->viewCall(11, "dispose");
}

TEST_F(PluginEngineTest, EightViewsMadeBackToBackWorkSideBySideAndOutliveADisposedOne)
{
    const QSize size(48, 32);
    // No two colours are alike, so a frame delivered to the wrong texture cannot pass for the
    // right one.
    const std::vector<std::pair<const char *, QRgb>> colours = {
        {"ff0000", qRgb(255, 0, 0)},   {"00ff00", qRgb(0, 255, 0)},
        {"0000ff", qRgb(0, 0, 255)},   {"ffff00", qRgb(255, 255, 0)},
        {"ff00ff", qRgb(255, 0, 255)}, {"00ffff", qRgb(0, 255, 255)},
        {"000000", qRgb(0, 0, 0)},     {"ffffff", qRgb(255, 255, 255)},
    };
    std::vector<std::int64_t> ids, textures;
    // Every "create" is sent as soon as the previous one is answered, long before any view
    // exists.
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const std::int64_t id = 20 + std::int64_t(i);
        ids.push_back(id);
        // The address goes in with "create", so the page loads without a later loadRequest.
        textures.push_back(
            harness->create(id, {{"initialUrl", page("/colour/") + colours[i].first}}));
        ASSERT_GE(textures.back(), 0);
        // The size arrives before the view exists and has to be kept for it: shows() below accepts
        // only frames of this size.
        harness->viewCall(id, "setSize", {{"width", size.width()}, {"height", size.height()}});
    }
    ASSERT_TRUE(harness->waitFor([&] { return announced().size() == ids.size(); }))
        << announced().size() << " of " << ids.size() << " views announced themselves";
    // The announcements must come in the order of the creates, 20 to 27.
    EXPECT_EQ(announced(), ids);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        // Pages may finish in any order, some before the loop gets to them, so the events are not
        // cleared in this test.
        ASSERT_TRUE(finishedIn(ids[i], page("/colour/") + colours[i].first)) << "view " << ids[i];
        EXPECT_EQ(harness->viewCall(ids[i], "getTitle")->value, EncodableValue(colours[i].first));
        EXPECT_TRUE(shows(textures[i], size, colours[i].second)) << "view " << ids[i];
    }

    // One goes; the others keep loading, running scripts and delivering frames of their own.
    const std::size_t gone = 3;
    // This is view 23, the yellow one. Its texture goes with it, and a later call to it is
    // answered with null.
    harness->viewCall(ids[gone], "dispose");
    EXPECT_FALSE(harness->textures().isRegistered(textures[gone]));
    EXPECT_TRUE(harness->viewCall(ids[gone], "getTitle")->value.isNull());
    const std::string next = page("/colour/808080");
    harness->viewCall(ids[0], "loadRequest", {{"url", next}});
    ASSERT_TRUE(finishedIn(ids[0], next));
    // Hexadecimal 80 is 128, a grey that none of the eight views had before.
    EXPECT_TRUE(shows(textures[0], size, qRgb(128, 128, 128)));
    // Starts at 1 because view 20 has just been given its new page. View 21, for example, turns
    // from green to red.
    for (std::size_t i = 1; i < ids.size(); ++i) {
        if (i == gone)
            continue;
        // Each page takes the colour of the view before it.
        scriptIn(ids[i],
                 std::string("document.body.style.background='#") + colours[i - 1].first + "'");
        // The script changed only the background, so the title must still be the page's own
        // colour; another one would mean the script ran in a different view.
        EXPECT_EQ(scriptIn(ids[i], "document.title"), EncodableValue(colours[i].first));
        EXPECT_TRUE(shows(textures[i], size, colours[i - 1].second)) << "view " << ids[i];
    }
    for (std::size_t i = 0; i < ids.size(); ++i)
        harness->viewCall(ids[i], "dispose");
}

TEST_F(PluginEngineTest, AHiddenViewDeliversNoFramesUntilItIsShownAgain)
{
    const QSize size(64, 48);
    const std::int64_t texture = harness->create(1);
    ASSERT_TRUE(harness->waitFor([&] { return harness->lastEvent("onViewCreated"); }));
    harness->viewCall(1, "setSize", {{"width", size.width()}, {"height", size.height()}});
    load(page("/colour/ff0000"));
    // Red has to be on the texture before hiding, so that blue can only come from the change made
    // afterwards.
    ASSERT_TRUE(shows(texture, size, qRgb(255, 0, 0)));

    harness->viewCall(1, "setVisibility", {{"visible", false}});
    // Scripts still run and answer while the view is hidden; only the frames stop.
    script("document.body.style.background='#0000ff'");
    // Nothing can show the change while the view is hidden; give it time to go wrong.
    EXPECT_FALSE(corvel::testing::waitUntil(
        [&] {
            // One pixel is enough here, since even a partly painted blue frame counts as a
            // failure. The wait is expected to run out, so the time given is short.
            return harness->textures().frame(texture).pixelColor(0, 0).rgba() == qRgb(0, 0, 255);
        },
        600))
        << "a hidden view delivered a frame";
    // Showing the view must by itself bring a frame with the change made meanwhile; the page is
    // not touched again.
    harness->viewCall(1, "setVisibility", {{"visible", true}});
    EXPECT_TRUE(shows(texture, size, qRgb(0, 0, 255)));
}

} // namespace
} // namespace corvel::plugin::testing
