/*
 * Checks the controller of the web view against a fake native side that records the calls it gets
 * and answers them as scripted. The scenarios walk a controller through its states (no view,
 * attached, ready, detached, disposed) and compare the full list of calls that went out. Other
 * tests cover error replies, a channel without a handler, events that come back to the delegate,
 * and the printed forms of the types. Messages and replies travel through the event loop, so a
 * test acts, drains the events and only then looks at the result.
 */
#include "veltane/platform_bridge_io.h"
#include "veltane/webview_controller.h"

#include "tests/support/fake_native_webview.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace corvel;
using namespace corvel::veltane;
using corvel::engine::EncodableMap;
using corvel::engine::EncodableValue;
using corvel::testing::drainEvents;
using corvel::testing::FakeNativeWebView;
using Answer = FakeNativeWebView::Answer;
using Methods = std::vector<std::string>;

namespace {

// Runs the event loop for at most 1000 rounds, since the reply that completes the future arrives
// as an event. ASSERT_TRUE returns from this helper only: after a failure the calling test goes on
// with an unfinished future.
template <typename Future> void waitFor(Future &future)
{
    for (int round = 0; round < 1000 && !future.isFinished(); ++round)
        QCoreApplication::processEvents();
    ASSERT_TRUE(future.isFinished());
}

// What the host view does when it is built: take the parameters, then send "create".
void buildView(WebViewController &controller)
{
    // The empty second argument means that no one here watches the create reply; the controller
    // learns of it by itself. That takes the event loop, so the controller is not ready yet when
    // this returns.
    platformBridgeInstance().createWindowsView(controller.buildCreationParams(), {});
}

EncodableMap idMap(EncodableValue id)
{
    return EncodableMap{{"controllerId", std::move(id)}};
}

// One row of the state table. The loop at the end of the test gives run a new fake and a new
// controller, drains once more and compares the methods sent, in order, with expected. An extra
// call fails the row just as a missing one does.
struct Scenario
{
    const char *name;
    std::function<void(FakeNativeWebView &, WebViewController &)> run;
    Methods expected;
};

} // namespace

// The rules behind the rows: before any view, settings and the address are kept for "create",
// while commands such as reload are queued. Between "create" and its reply, settings and loads are
// queued as well. Once ready, commands go out directly. The queue is sent one call at a time, each
// waiting for the answer to the one before. Detaching starts this over, and disposing ends it.
TEST(WebViewControllerStates, ScenariosSendExactlyTheExpectedCalls)
{
    const Scenario scenarios[] = {
        {"a load before any view goes out only as the initial address",
         [](FakeNativeWebView &native, WebViewController &c) {
             // With no view the address is only remembered. If it were queued too, the page would
             // load twice: from initialUrl and again by a loadRequest after the reply.
             c.loadRequest(QStringLiteral("https://a.example/x"));
             drainEvents();
             EXPECT_TRUE(native.calls().empty());
             buildView(c);
             drainEvents();
             const auto create = native.callsOf("create").at(0);
             EXPECT_EQ(*create.argument("initialUrl"), EncodableValue("https://a.example/x"));
             EXPECT_EQ(*create.argument("initialMethod"), EncodableValue("GET"));
         },
         {"create"}},
        {"a reload before ready goes out right after the create reply",
         [](FakeNativeWebView &native, WebViewController &c) {
             native.script("create", Answer::hold());
             buildView(c);
             c.reload();
             drainEvents();
             EXPECT_EQ(native.methods(), Methods{"create"});
             EXPECT_FALSE(c.isReady());
             native.releaseHeld(EncodableValue(std::int64_t{5}));
             drainEvents();
             EXPECT_TRUE(c.isReady());
         },
         {"create", "reload"}},
        {"canGoBack before ready is false without a call",
         [](FakeNativeWebView &native, WebViewController &c) {
             native.script("create", Answer::hold());
             buildView(c);
             // A query is not queued: its future completes with false while the create reply is
             // still held, and no canGoBack appears among the calls.
             auto answer = c.canGoBack();
             waitFor(answer);
             EXPECT_FALSE(answer.result());
         },
         {"create"}},
        {"a second view-created notice flushes the queue once",
         [](FakeNativeWebView &native, WebViewController &c) {
             c.runJavaScript(QStringLiteral("1"));
             c.goForward();
             buildView(c);
             drainEvents();
             // The create reply has already made the controller ready and emptied the queue. If
             // the queue were sent but not emptied, this notice would send both commands again.
             native.sendEvent("onViewCreated",
                              idMap(EncodableValue(std::int64_t{c.controllerId()})));
             drainEvents();
         },
         {"create", "runJavaScript", "goForward"}},
        {"a failing queued operation ends the flush",
         [](FakeNativeWebView &native, WebViewController &c) {
             native.script("goBack", Answer::error("BROKEN", "no"));
             // A queued command gets a finished future at once, before it is sent, so this one
             // cannot carry the later error. The error arrives during the flush and stops it,
             // which is why goForward and reload do not go out.
             auto queued = c.goBack();
             c.goForward();
             c.reload();
             EXPECT_TRUE(queued.isFinished()); // the caller is not told about the failure
             buildView(c);
             drainEvents();
         },
         {"create", "goBack"}},
        {"queued operations wait for each answer in turn",
         [](FakeNativeWebView &native, WebViewController &c) {
             native.script("runJavaScript", Answer::hold());
             c.runJavaScript(QStringLiteral("slow()"));
             c.reload();
             buildView(c);
             drainEvents();
             EXPECT_EQ(native.methods(), (Methods{"create", "runJavaScript"}));
             native.releaseHeld();
             drainEvents();
         },
         {"create", "runJavaScript", "reload"}},
        {"a queued operation that is never answered holds back the rest, not new commands",
         [](FakeNativeWebView &native, WebViewController &c) {
             // With no answer the flush stays at goBack, so goForward is not sent. The later
             // reload is not put behind it, because a ready controller does not use the queue for
             // new commands.
             native.script("goBack", Answer::never());
             c.goBack();
             c.goForward();
             buildView(c);
             drainEvents();
             c.reload(); // ready now, so it goes out at once
             drainEvents();
         },
         {"create", "goBack", "reload"}},
        {"dispose twice sends one dispose and nothing after it",
         [](FakeNativeWebView &, WebViewController &c) {
             buildView(c);
             drainEvents();
             c.dispose();
             c.dispose();
             c.loadRequest(QStringLiteral("https://b.example/"));
             c.runJavaScript(QStringLiteral("x"));
             c.setBackgroundColor(Qt::white);
             c.setJavaScriptEnabled(false);
             c.reload();
             drainEvents();
         },
         {"create", "dispose"}},
        {"settings before any view are stored and travel with create",
         [](FakeNativeWebView &native, WebViewController &c) {
             // Opaque white is 0xFFFFFFFF, or 4294967295, which is above the int32 maximum of
             // 2147483647. That is why backgroundColor travels as int64 in the types below.
             c.setBackgroundColor(QColor::fromRgba(0xFFFFFFFFu));
             c.setJavaScriptMode(JavaScriptMode::unrestricted);
             // The fields are given by position: page started, page finished, resource error,
             // navigation decision, url change. Only the fourth is set, and "create" reports it as
             // hasNavigationDecision.
             c.setNavigationDelegate(NavigationDelegate{
                 {},
                 {},
                 {},
                 [](const NavigationRequest &) { return NavigationDecision::navigate; },
                 {}});
             drainEvents();
             EXPECT_TRUE(native.calls().empty());
             buildView(c);
             drainEvents();
             const auto create = native.callsOf("create").at(0);
             // Pins the order of the arguments and their types on the wire. Absent values are sent
             // as null and not left out; without a load, initialUrl is null but the method and
             // headers still have their types.
             EXPECT_EQ(create.wireTypes,
                       "controllerId:int32 javaScriptEnabled:bool backgroundColor:int64 "
                       "zoomEnabled:bool hasNavigationDecision:bool channelNames:list "
                       "userAgent:null initialHtml:null initialBaseUrl:null initialUrl:null "
                       "initialMethod:string initialHeaders:map initialBody:null");
             EXPECT_EQ(*create.argument("backgroundColor"),
                       EncodableValue(std::int64_t{0xFFFFFFFF}));
             EXPECT_EQ(*create.argument("javaScriptEnabled"), EncodableValue(true));
             EXPECT_EQ(*create.argument("zoomEnabled"), EncodableValue(true));
             EXPECT_EQ(*create.argument("hasNavigationDecision"), EncodableValue(true));
         },
         {"create"}},
        {"settings while attached but not ready wait in the queue",
         [](FakeNativeWebView &native, WebViewController &c) {
             // The parameters of "create" are taken in buildView, so later settings cannot travel
             // with it. They and the load become calls of their own, queued until the reply.
             native.script("create", Answer::hold());
             buildView(c);
             c.setJavaScriptEnabled(false);
             c.loadRequest(QStringLiteral("https://c.example/"));
             drainEvents();
             EXPECT_EQ(native.methods(), Methods{"create"});
             native.releaseHeld(EncodableValue(std::int64_t{1}));
             drainEvents();
             const auto load = native.callsOf("loadRequest").at(0);
             EXPECT_EQ(load.wireTypes,
                       "controllerId:int32 url:string method:string headers:map body:null");
         },
         {"create", "setJavaScriptEnabled", "loadRequest"}},
        {"a texture id of -1 never makes the controller ready",
         [](FakeNativeWebView &native, WebViewController &c) {
             // The reply is a success, yet -1 does not count as a texture id: the controller stays
             // not ready and the queued reload is not sent.
             native.script("create", Answer::with(EncodableValue(std::int64_t{-1})));
             c.reload();
             buildView(c);
             drainEvents();
             EXPECT_FALSE(c.isReady());
         },
         {"create"}},
        {"a create reply after the view was taken away does not make it ready",
         [](FakeNativeWebView &native, WebViewController &c) {
             native.script("create", Answer::hold());
             buildView(c);
             c.reload();
             drainEvents();
             // The view goes while its reply is still held. Neither that late reply nor the notice
             // after it may make the controller ready, and the reload queued for this view must
             // not go out.
             c.handleWidgetUnmounted();
             native.releaseHeld(EncodableValue(std::int64_t{3}));
             native.sendEvent("onViewCreated",
                              idMap(EncodableValue(std::int64_t{c.controllerId()})));
             drainEvents();
             EXPECT_FALSE(c.isReady());
         },
         {"create"}},
        {"a detached controller built again sends create with its last address",
         [](FakeNativeWebView &native, WebViewController &c) {
             // While ready, the load goes out as a call and its address is also remembered. After
             // the view is gone goBack is queued, so it follows the second "create", which has the
             // same id and the last address loaded.
             buildView(c);
             drainEvents();
             c.loadRequest(QStringLiteral("https://d.example/"));
             c.handleWidgetUnmounted();
             c.goBack(); // waits for the next view
             drainEvents();
             buildView(c);
             drainEvents();
             const auto creates = native.callsOf("create");
             ASSERT_EQ(creates.size(), 2u);
             EXPECT_EQ(creates[1].id(), c.controllerId());
             EXPECT_EQ(*creates[1].argument("initialUrl"), EncodableValue("https://d.example/"));
         },
         {"create", "loadRequest", "create", "goBack"}},
    };

    for (const auto &scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        // Declared outside the inner block so that it outlives the controller and can receive the
        // call caused by its destruction.
        FakeNativeWebView native;
        {
            WebViewController controller;
            scenario.run(native, controller);
            drainEvents();
            EXPECT_EQ(native.methods(), scenario.expected);
            for (const auto &call : native.calls())
                EXPECT_EQ(call.id(), controller.controllerId()) << call.method;
        }
        drainEvents(); // the controller's closing "dispose" lands here, not in the next case
    }
}

// Each controller of the loop is gone before the next is made, so an id handed out again would
// show up. If the first got 7, the others must get 8, 9 and 10.
TEST(WebViewController, IdsAreConsecutiveAndNeverReused)
{
    std::vector<std::int64_t> ids;
    for (int i = 0; i < 3; ++i) {
        WebViewController controller;
        ids.push_back(controller.controllerId());
    }
    WebViewController last;
    EXPECT_EQ(ids[1], ids[0] + 1);
    EXPECT_EQ(ids[2], ids[1] + 1);
    EXPECT_EQ(last.controllerId(), ids[2] + 1);
}

TEST(WebViewController, CommandErrorsReachTheCallerAndQueriesReadBools)
{
    FakeNativeWebView native;
    WebViewController controller;
    buildView(controller);
    drainEvents();
    ASSERT_TRUE(controller.isReady());

    native.script("reload", Answer::error("JS_ERROR", "ExecuteScript failed"));
    auto failing = controller.reload();
    // Without this, the blocking wait below would stop the event loop on this thread, and with it
    // the reply it waits for.
    waitFor(failing);
    try {
        failing.waitForFinished();
        ADD_FAILURE() << "the error reply was swallowed";
    } catch (const engine::ChannelError &error) {
        EXPECT_EQ(error.error().code, "JS_ERROR");
    }

    struct Case
    {
        Answer answer;
        bool expected;
    };
    // Only the bool true counts as yes. Null, the integer 1 and a method that is not implemented
    // read as false, and none of them may surface as an exception from result().
    const Case cases[] = {{Answer::with(EncodableValue(true)), true},
                          {Answer::with(EncodableValue(false)), false},
                          {Answer::with(EncodableValue()), false},
                          {Answer::with(EncodableValue(1)), false},
                          {Answer::notImplemented(), false}};
    for (const auto &c : cases) {
        native.script("canGoForward", c.answer);
        auto answer = controller.canGoForward();
        waitFor(answer);
        EXPECT_EQ(answer.result(), c.expected);
    }
    controller.dispose();
    drainEvents();
}

TEST(WebViewController, WithoutTheNativePlugInEveryCallIsANoOp)
{
    WebViewController controller; // nothing answers on the channel
    controller.loadRequest(QStringLiteral("https://e.example/"));
    // Starts with a value so that the check for an empty id proves the callback wrote it. answered
    // tells a reply without an id from no reply.
    std::optional<std::int64_t> texture{42};
    bool answered = false;
    platformBridgeInstance().createWindowsView(
        controller.buildCreationParams(),
        [&](std::optional<std::int64_t> id, std::exception_ptr error) {
            answered = true;
            texture = id;
            EXPECT_FALSE(error);
        });
    drainEvents();
    EXPECT_TRUE(answered);
    EXPECT_FALSE(texture.has_value());
    EXPECT_FALSE(controller.isReady());

    auto back = controller.canGoBack();
    waitFor(back);
    EXPECT_FALSE(back.result());
    auto disposed = controller.dispose();
    waitFor(disposed);
    EXPECT_NO_THROW(disposed.waitForFinished());
}

// The first batch of events is delivered by one drain, so the log also shows that they arrive in
// the order sent. Missing fields get defaults. An id sent as a double, or one that belongs to no
// controller, leaves no entry.
TEST(WebViewBridge, EventsReachTheDelegateByIdOfEitherWidth)
{
    FakeNativeWebView native;
    WebViewController controller;
    std::vector<QString> log;
    controller.setNavigationDelegate(NavigationDelegate{
        [&](const QString &url) { log.push_back("started " + url); },
        [&](const QString &url) { log.push_back("finished " + url); },
        [&](const WebResourceError &error) { log.push_back(error.toString()); },
        {},
        [&](const UrlChange &change) {
            log.push_back("url " + change.url.value_or(QStringLiteral("(none)")));
        }});
    const std::int64_t id = controller.controllerId();
    const auto send = [&](const char *method, EncodableMap map) {
        native.sendEvent(method, EncodableValue(std::move(map)));
    };
    send("onPageStarted", {{"controllerId", static_cast<std::int32_t>(id)}, {"url", "a"}});
    send("onPageStarted", {{"controllerId", std::int64_t{id}}, {"url", "b"}});
    send("onPageStarted", {{"controllerId", std::int64_t{id}}});
    send("onProgress", {{"controllerId", std::int64_t{id}}, {"progress", 100}});
    send("onPageFinished", {{"controllerId", std::int64_t{id}}, {"url", "c"}});
    // Unlike a page start, a url change without a url keeps the value absent and does not turn it
    // into an empty string.
    send("onUrlChange", {{"controllerId", std::int64_t{id}}});
    send("onUrlChange", {{"controllerId", std::int64_t{id}}, {"url", "d"}});
    send("onWebResourceError", {{"controllerId", std::int64_t{id}}});
    send("onWebResourceError", {{"controllerId", std::int64_t{id}},
                                {"errorCode", std::int64_t{7}},
                                {"description", "Navigation failed"},
                                {"errorType", "hostLookup"},
                                {"isForMainFrame", true},
                                {"url", "e"}});
    // The type as spelt here is not a known name, so it is read as unknown, just like a missing
    // one.
    send("onWebResourceError", {{"controllerId", std::int64_t{id}}, {"errorType", "Timeout"}});
    send("onPageStarted", {{"controllerId", 1.0 * id}, {"url", "not an integer id"}});
    send("onPageStarted", {{"controllerId", std::int64_t{id + 1000}}, {"url", "unknown id"}});
    drainEvents();
    const std::vector<QString> expected = {
        "started a",
        "started b",
        "started ",
        "finished c",
        "url (none)",
        "url d",
        "WebResourceError(errorCode: -1, description: Unknown, errorType: "
        "WebResourceErrorType.unknown, isForMainFrame: null, url: null)",
        "WebResourceError(errorCode: 7, description: Navigation failed, errorType: "
        "WebResourceErrorType.hostLookup, isForMainFrame: true, url: e)",
        "WebResourceError(errorCode: -1, description: Unknown, errorType: "
        "WebResourceErrorType.unknown, isForMainFrame: null, url: null)",
    };
    EXPECT_EQ(log, expected);

    controller.dispose();
    log.clear();
    send("onPageStarted", {{"controllerId", std::int64_t{id}}, {"url", "after dispose"}});
    drainEvents();
    EXPECT_TRUE(log.empty());
}

// Each request in the table gets a success reply, not an error. The value is a bool when a live
// controller is found, true if it has no decision callback, and null when the arguments lead to no
// controller.
TEST(WebViewBridge, NavigationRequestsAreAnsweredByTheTable)
{
    FakeNativeWebView native;
    struct Case
    {
        const char *name;
        std::function<void(WebViewController &)> setUp;
        std::function<EncodableValue(std::int64_t)> arguments;
        EncodableValue expected;
    };
    const auto request = [](std::int64_t id) {
        return EncodableValue(EncodableMap{
            {"controllerId", id}, {"url", "https://f.example/"}, {"isMainFrame", true}});
    };
    // Makes a setUp function that installs a delegate with a fixed decision. The decision is
    // captured by value, since the inner lambdas run after decide has returned.
    const auto decide = [](NavigationDecision decision) {
        return [decision](WebViewController &c) {
            c.setNavigationDelegate(NavigationDelegate{
                {}, {}, {}, [decision](const NavigationRequest &) { return decision; }, {}});
        };
    };
    const Case cases[] = {
        {"no delegate", [](WebViewController &) {}, request, EncodableValue(true)},
        {"delegate without a decision",
         [](WebViewController &c) { c.setNavigationDelegate(NavigationDelegate{}); }, request,
         EncodableValue(true)},
        {"navigate", decide(NavigationDecision::navigate), request, EncodableValue(true)},
        {"prevent", decide(NavigationDecision::prevent), request, EncodableValue(false)},
        {"disposed controller", [](WebViewController &c) { c.dispose(); }, request,
         EncodableValue()},
        {"unknown id", [](WebViewController &) {},
         [&](std::int64_t id) { return request(id + 5000); }, EncodableValue()},
        {"argument not a map", [](WebViewController &) {},
         [](std::int64_t) { return EncodableValue("x"); }, EncodableValue()},
        {"id not an integer", [](WebViewController &) {},
         [](std::int64_t) {
             return EncodableValue(EncodableMap{{"controllerId", "1"}});
         },
         EncodableValue()},
    };
    for (const auto &c : cases) {
        WebViewController controller;
        c.setUp(controller);
        // Empty until the callback runs, which tells a null answer, expected by some cases, from
        // no answer.
        std::optional<engine::ChannelReply> reply;
        native.sendEvent("onNavigationRequest", c.arguments(controller.controllerId()),
                         [&](const engine::ChannelReply &r) { reply = r; });
        drainEvents();
        ASSERT_TRUE(reply) << c.name;
        EXPECT_EQ(reply->kind, engine::ChannelReply::Kind::success) << c.name;
        EXPECT_EQ(reply->value, c.expected) << c.name;
    }

    // The request the delegate sees: the url, and isMainFrame true when it is missing.
    WebViewController controller;
    std::optional<NavigationRequest> seen;
    controller.setNavigationDelegate(NavigationDelegate{{},
                                                        {},
                                                        {},
                                                        [&](const NavigationRequest &r) {
                                                            seen = r;
                                                            return NavigationDecision::navigate;
                                                        },
                                                        {}});
    native.sendEvent("onNavigationRequest",
                     EncodableMap{{"controllerId", std::int64_t{controller.controllerId()}}});
    drainEvents();
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->toString(), "NavigationRequest(url: , isMainFrame: true)");
}

TEST(WebViewTypes, NamesAndPrintedFormsFollowTheChannel)
{
    EXPECT_EQ(webResourceErrorTypeNames.size(), 20u);
    // The index is cast to the enum, so this holds only while the enumerators count up from 0 in
    // the order of the name list. Each name must parse back to its own type.
    for (std::size_t i = 0; i < webResourceErrorTypeNames.size(); ++i) {
        const auto type = static_cast<WebResourceErrorType>(i);
        EXPECT_EQ(parseWebResourceErrorType(webResourceErrorTypeName(type)), type);
    }
    EXPECT_EQ(webResourceErrorTypeName(WebResourceErrorType::authentication), "authentication");
    EXPECT_EQ(webResourceErrorTypeName(WebResourceErrorType::unknown), "unknown");
    // unknown sits among the 20 values, not at their end, so a type inserted before it would shift
    // its number and fail here.
    EXPECT_EQ(static_cast<int>(WebResourceErrorType::unknown), 12);
    EXPECT_EQ(webResourceErrorTypeName(WebResourceErrorType::javaScriptResultTypeIsUnsupported),
              "javaScriptResultTypeIsUnsupported");
    EXPECT_EQ(parseWebResourceErrorType(std::nullopt), WebResourceErrorType::unknown);
    EXPECT_EQ(toString(NavigationDecision::prevent), "NavigationDecision.prevent");
    EXPECT_EQ(toString(WebResourceErrorType::badUrl), "WebResourceErrorType.badUrl");
    EXPECT_EQ((NavigationRequest{"https://g.example/", false}.toString()),
              "NavigationRequest(url: https://g.example/, isMainFrame: false)");
}
