/*
 * Drives embedded web views through the plugin's method calls and checks two outcomes: the events
 * that come back to the application and the state left in the fake engine. SetUp creates
 * controller 1 with one script channel and then empties the event list, so a test begins with only
 * its own traffic. Calls made with viewCall give back the reply, while work begun on the fake view
 * itself needs settle() before its effects are checked. The navigation tests share a pattern: turn
 * the decision on, set the harness's decide answer, start a load, then compare the number of
 * questions with the address finally shown.
 */
#include "plugin/page_text.h"
#include "tests/plugin/plugin_harness.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>
#include <gtest/gtest.h>

namespace corvel::plugin::testing {
namespace {

using Kind = MethodResponse::Kind;
using browser::FakeWebView;
using browser::NavigationKind;
using browser::WebErrorStatus;

class WebViewInstanceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The view pointer can only be fetched once the create call has produced a view, and the
        // assertion stops a test before it would use a null one.
        harness.create(1, createArgs);
        view = harness.fake->view();
        ASSERT_NE(view, nullptr);
        // Creation reports events of its own, such as onViewCreated. Dropping them here lets the
        // tests compare complete event lists.
        harness.events.clear();
    }

    // Names and urls of the page events, in order.
    std::vector<std::string> pageEvents() const
    {
        // Questions are left out here and counted by questions(), so the expected page sequence is
        // the same whether or not a decision was asked. Progress carries a number in place of an
        // address and is formatted separately; its entry is read without a check, so an onProgress
        // event must contain "progress".
        std::vector<std::string> out;
        for (const Event &event : harness.events) {
            if (event.name == "onProgress")
                out.push_back("onProgress " +
                              std::to_string(event.map.find("progress")->integerValue()));
            else if (event.name != "onNavigationRequest")
                out.push_back(event.name + " " + event.text("url"));
        }
        return out;
    }

    int questions() const
    {
        // Counts since the list was last cleared, so a test that needs a count for one step clears
        // harness.events before that step.
        int count = 0;
        for (const Event &event : harness.events)
            count += event.name == "onNavigationRequest";
        return count;
    }

    PluginHarness harness;
    // The channel "bridge" exists from creation onwards. The message and channel script tests
    // depend on it without adding it themselves.
    EncodableMap createArgs{{"channelNames", EncodableList{EncodableValue("bridge")}}};
    // Borrowed from the fake, and fetched once in SetUp. After a dispose the fake answers null,
    // but this copy does not follow.
    FakeWebView *view = nullptr;
};

TEST_F(WebViewInstanceTest, ALoadReportsStartUrlProgressAndFinish)
{
    harness.viewCall(1, "loadRequest", {{"url", "https://a.test/p"}});
    EXPECT_EQ(pageEvents(), (std::vector<std::string>{
                                "onPageStarted https://a.test/p", "onUrlChange https://a.test/p",
                                "onProgress 100", "onPageFinished https://a.test/p"}));
    const auto url = harness.viewCall(1, "currentUrl");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->value, EncodableValue("https://a.test/p"));
}

TEST_F(WebViewInstanceTest, OperationsSentBeforeTheViewExistsRunInOrder)
{
    // A second harness is used because the fixture's view already exists, and this test needs
    // calls that are sent before creation has finished. send does not wait for the reply, so all
    // four are under way before settle() runs.
    PluginHarness fresh;
    // The first three calls share this slot and their replies are not examined. Only the
    // currentUrl reply in b matters.
    auto a = std::make_shared<std::optional<MethodResponse>>();
    auto b = std::make_shared<std::optional<MethodResponse>>();
    fresh.send("create", EncodableMap{{"controllerId", 1}}, a);
    fresh.send("loadRequest", EncodableMap{{"controllerId", 1}, {"url", "https://a.test/1"}}, a);
    fresh.send("loadRequest", EncodableMap{{"controllerId", 1}, {"url", "https://a.test/2"}}, a);
    fresh.send("currentUrl", EncodableMap{{"controllerId", 1}}, b);
    settle();
    ASSERT_TRUE(*b);
    // Answered when the view came up, before either load had started.
    EXPECT_EQ((*b)->value, EncodableValue("about:blank"));
    std::vector<std::string> started;
    for (const Event &event : fresh.events) {
        if (event.name == "onPageStarted" || event.name == "onViewCreated")
            started.push_back(event.name + " " + event.text("url"));
    }
    EXPECT_EQ(started,
              (std::vector<std::string>{"onViewCreated <none>", "onPageStarted https://a.test/1",
                                        "onPageStarted https://a.test/2"}));
    EXPECT_EQ(fresh.fake->view()->source(), "https://a.test/2");
}

TEST_F(WebViewInstanceTest, InlinePagesUpToTheThresholdAreLoadedDirectly)
{
    // The limit is inclusive: 1500000 characters go straight to the engine, and one more makes the
    // page a served resource with an address of its own.
    const std::string small(1500000, 'a');
    harness.viewCall(1, "setHasNavigationDecision", {{"enabled", true}});
    harness.viewCall(1, "loadHtmlString", {{"html", small}});
    EXPECT_EQ(view->lastNavigateToString.size(), 1500000);
    // Inline content is not put to the application even though the decision is switched on.
    EXPECT_EQ(questions(), 0);
    EXPECT_EQ(pageEvents(),
              (std::vector<std::string>{"onPageStarted about:blank", "onUrlChange about:blank",
                                        "onProgress 100", "onPageFinished about:blank"}));
    EXPECT_EQ(harness.viewCall(1, "currentUrl")->value, EncodableValue("about:blank"));

    const std::string large(1500001, 'b');
    harness.events.clear();
    harness.viewCall(1, "loadHtmlString", {{"html", large}});
    // The number in the address starts at 1 here because the small page before it was loaded
    // directly and used none. The next large page gets 2, so two pages in a row never share an
    // address.
    EXPECT_EQ(view->source(), "http://veltane-inline.invalid/__inline_1.html");
    EXPECT_EQ(view->servedBody.size(), 1500001);
    EXPECT_EQ(questions(), 0);
    // The internal address stays hidden: the events, and currentUrl below, report about:blank just
    // as for the small page.
    EXPECT_EQ(pageEvents(),
              (std::vector<std::string>{"onPageStarted about:blank", "onUrlChange about:blank",
                                        "onProgress 100", "onPageFinished about:blank"}));
    const auto url = harness.viewCall(1, "currentUrl");
    EXPECT_EQ(url->value, EncodableValue("about:blank"));

    harness.viewCall(1, "loadHtmlString", {{"html", large}});
    EXPECT_EQ(view->source(), "http://veltane-inline.invalid/__inline_2.html");
}

TEST_F(WebViewInstanceTest, HtmlWithAnHttpsBaseIsServedAtTheBaseWithTheBaseElement)
{
    harness.viewCall(1, "loadHtmlString",
                     {{"html", "<html><body>x</body></html>"}, {"baseUrl", "https://b.test/"}});
    EXPECT_EQ(view->source(), "https://b.test/");
    // The input has no head element, so one is created to hold the base element, placed ahead of
    // the body.
    EXPECT_EQ(view->servedBody,
              "<html><head><base href=\"https://b.test/\"></head><body>x</body></html>");
    // The engine must be asked to intercept exactly this address, otherwise the request would go
    // to the real host instead of being answered with servedBody.
    EXPECT_EQ(view->filters.last(), "https://b.test/");
    // The view really is at the base address, yet the application is still told about:blank, as
    // for other inline pages.
    EXPECT_EQ(harness.lastEvent("onPageFinished")->text("url"), "about:blank");
}

TEST_F(WebViewInstanceTest, TheNavigationDecisionIsAskedOnceAndApprovalStartsTheLoad)
{
    harness.viewCall(1, "setHasNavigationDecision", {{"enabled", true}});
    harness.viewCall(1, "loadRequest", {{"url", "https://a.test/x"}});
    // Approval leads to a fresh load of the same address. That second navigation must be
    // recognised as already approved, or it would raise another question and the count would be 2.
    EXPECT_EQ(questions(), 1);
    const Event *question = harness.lastEvent("onNavigationRequest");
    EXPECT_EQ(question->text("url"), "https://a.test/x");
    EXPECT_EQ(*question->map.find("isMainFrame"), EncodableValue(true));
    // One start and one finish are expected, so the attempt that was held for the question must
    // leave no trace in the page events.
    EXPECT_EQ(pageEvents(), (std::vector<std::string>{
                                "onPageStarted https://a.test/x", "onUrlChange https://a.test/x",
                                "onProgress 100", "onPageFinished https://a.test/x"}));
}

TEST_F(WebViewInstanceTest, ADecisionTable)
{
    const struct
    {
        // Only the boolean false blocks a load. A null answer, or one of another type such as the
        // string "no", lets it through.
        EncodableValue answer;
        bool loads;
    } cases[] = {{EncodableValue(false), false},
                 {EncodableValue(true), true},
                 {EncodableValue(), true},
                 {EncodableValue("no"), true}};
    harness.viewCall(1, "setHasNavigationDecision", {{"enabled", true}});
    int n = 0;
    for (const auto &c : cases) {
        harness.decide = [&c](const EncodableMap &) { return c.answer; };
        // A new address for each row keeps a page loaded by an earlier row from passing as the
        // result of this one.
        const std::string url = "https://a.test/" + std::to_string(++n);
        harness.viewCall(1, "loadRequest", {{"url", url}});
        EXPECT_EQ(view->source() == QString::fromStdString(url), c.loads) << url;
    }
}

TEST_F(WebViewInstanceTest, BlankDataHistoryReloadAndFormPostsAreNotAsked)
{
    // These two loads come before the decision is turned on, to build the history that goBack and
    // goForward need without raising questions.
    harness.viewCall(1, "loadRequest", {{"url", "https://a.test/1"}});
    harness.viewCall(1, "loadRequest", {{"url", "https://a.test/2"}});
    harness.viewCall(1, "setHasNavigationDecision", {{"enabled", true}});
    // Refusing everything makes the test strict: if any of the following navigations were asked
    // about, it would be blocked and the address checks would fail too.
    harness.decide = [](const EncodableMap &) { return EncodableValue(false); };
    harness.events.clear();
    harness.viewCall(1, "goBack");
    EXPECT_EQ(view->source(), "https://a.test/1");
    harness.viewCall(1, "goForward");
    harness.viewCall(1, "reload");
    view->submitForm("https://a.test/form", true);
    settle();
    EXPECT_EQ(view->source(), "https://a.test/form");
    harness.viewCall(1, "loadRequest", {{"url", "about:blank"}});
    harness.viewCall(1, "loadRequest", {{"url", "data:text/plain,x"}});
    EXPECT_EQ(view->source(), "data:text/plain,x");
    harness.viewCall(1, "loadHtmlString", {{"html", "<p>x</p>"}});
    EXPECT_EQ(questions(), 0);
    // An ordinary load shows that the question is still active. It is refused, so the view stays
    // on the inline page loaded just before, whose address is about:blank.
    harness.viewCall(1, "loadRequest", {{"url", "https://a.test/3"}});
    EXPECT_EQ(questions(), 1);
    EXPECT_EQ(view->source(), "about:blank");
}

TEST_F(WebViewInstanceTest, OnlyFormsThatSendABodyPassWithoutTheQuestion)
{
    harness.viewCall(1, "loadRequest", {{"url", "https://a.test/page"}});
    harness.viewCall(1, "setHasNavigationDecision", {{"enabled", true}});
    const struct
    {
        const char *uri;
        // The deciding property is how the data travels. In the third row allow is false, yet the
        // form still arrives, because no question is asked that could be refused.
        bool carriesBody;
        bool allow;
        int questions;
        const char *shown;
    } cases[] = {
        // A form sent by address is asked; refused, it leaves the page where it was.
        {"https://a.test/find?q=x", false, false, 1, "https://a.test/page"},
        {"https://a.test/find?q=y", false, true, 1, "https://a.test/find?q=y"},
        // One that sends its data in the body goes through as it is.
        {"https://a.test/post", true, false, 0, "https://a.test/post"},
    };
    for (const auto &c : cases) {
        harness.decide = [&c](const EncodableMap &) { return EncodableValue(c.allow); };
        harness.events.clear();
        view->submitForm(c.uri, c.carriesBody);
        settle();
        EXPECT_EQ(questions(), c.questions) << c.uri;
        if (c.questions > 0) {
            EXPECT_EQ(harness.lastEvent("onNavigationRequest")->text("url"), c.uri);
        }
        EXPECT_EQ(view->source(), c.shown) << c.uri;
    }
    // An approved form sent by address is loaded by that address, not re-sent as a form.
    EXPECT_TRUE(view->requests.empty());
}

TEST_F(WebViewInstanceTest, AnApprovedPostIsReissuedInFull)
{
    harness.viewCall(1, "setHasNavigationDecision", {{"enabled", true}});
    harness.viewCall(1, "loadRequest",
                     {{"url", "https://a.test/post"},
                      {"method", "POST"},
                      {"headers", EncodableMap{{"X-A", "1"}, {"X-B", 2}}},
                      {"body", std::vector<std::uint8_t>{'k', '=', 'v'}}});
    // One question but two requests: the attempt that raised it and the one issued after approval.
    // Both are checked, since the second must not lose the method, headers or body.
    ASSERT_EQ(view->requests.size(), 2u);
    for (const auto &request : view->requests) {
        EXPECT_EQ(request.method, "POST");
        // X-B has the integer value 2 and is left out. Only headers with string values are passed
        // on, each ended by a carriage return and line feed.
        EXPECT_EQ(request.headers, "X-A: 1\r\n");
        EXPECT_EQ(request.body, "k=v");
    }
    EXPECT_EQ(questions(), 1);
}

TEST_F(WebViewInstanceTest, RequestsChooseBetweenPlainAndFullLoads)
{
    const struct
    {
        EncodableMap args;
        // An explicit GET without headers still counts as plain. A different method or a header is
        // enough to need the full form.
        bool full;
    } cases[] = {
        {{{"url", "https://a.test/"}}, false},
        {{{"url", "https://a.test/"}, {"method", "GET"}}, false},
        {{{"url", "https://a.test/"}, {"method", "POST"}}, true},
        {{{"url", "https://a.test/"}, {"headers", EncodableMap{{"A", "b"}}}}, true},
    };
    for (const auto &c : cases) {
        // Cleared for each row, because a full load recorded by an earlier one would otherwise be
        // taken for this one's.
        view->requests.clear();
        harness.viewCall(1, "loadRequest", c.args);
        EXPECT_EQ(!view->requests.empty(), c.full);
    }
}

TEST_F(WebViewInstanceTest, FailedNavigationsReportTheirStatusExceptCancellation)
{
    view->failingUris["https://a.test/down"] = WebErrorStatus::cannotConnect;
    view->failingUris["https://a.test/cancel"] = WebErrorStatus::operationCanceled;
    // The cancelled load has to come first: lastEvent searches everything recorded so far, and the
    // error from the other address would hide whether cancellation stayed silent.
    harness.viewCall(1, "loadRequest", {{"url", "https://a.test/cancel"}});
    EXPECT_EQ(harness.lastEvent("onWebResourceError"), nullptr);
    harness.viewCall(1, "loadRequest", {{"url", "https://a.test/down"}});
    const Event *error = harness.lastEvent("onWebResourceError");
    ASSERT_NE(error, nullptr);
    // The whole map is compared, so an added or missing key fails as well. cannotConnect arrives
    // as 12, while the description and type are fixed texts.
    EXPECT_EQ(error->map, (EncodableMap{{"controllerId", EncodableValue(std::int64_t(1))},
                                        {"errorCode", 12},
                                        {"description", "Navigation failed"},
                                        {"errorType", "unknown"},
                                        {"isForMainFrame", true},
                                        {"url", "https://a.test/down"}}));
}

TEST_F(WebViewInstanceTest, WebMessagesReachTheApplicationOnlyForRegisteredChannels)
{
    // The hexadecimal escape ends at the underscore because that is not a hexadecimal digit. A
    // digit or a letter from a to f directly after it would be read as part of the escape.
    const std::string prefix = "\x01__veltan__:";
    const struct
    {
        // After the prefix, the first line feed separates channel from message and later ones
        // belong to the message: "bridge\nb\nc" gives "bridge" and "b\nc". An empty message is
        // still delivered. An unregistered channel, a missing line feed, a missing prefix or a
        // message that is not text gives no event.
        std::optional<QString> posted;
        std::string channel, message;
    } cases[] = {
        {QString::fromStdString(prefix + "bridge\nb\nc"), "bridge", "b\nc"},
        {QString::fromStdString(prefix + "bridge\n"), "bridge", ""},
        {QString::fromStdString(prefix + "other\nx"), "", ""},
        {QString::fromStdString(prefix + "bridge no line feed"), "", ""},
        {QStringLiteral("bridge\nplain"), "", ""},
        {std::nullopt, "", ""},
    };
    for (const auto &c : cases) {
        harness.events.clear();
        view->postWebMessage(c.posted);
        settle();
        const Event *event = harness.lastEvent("onJavaScriptMessage");
        // An empty channel in the table means that no event is expected, so there is nothing to
        // read from it.
        if (c.channel.empty()) {
            EXPECT_EQ(event, nullptr);
            continue;
        }
        ASSERT_NE(event, nullptr);
        EXPECT_EQ(event->text("channel"), c.channel);
        EXPECT_EQ(event->text("message"), c.message);
    }
}

TEST_F(WebViewInstanceTest, NewWindowsLoadInTheSameViewOnlyForHttp)
{
    // The unsupported scheme is tried first, while the view is still blank, so that an unchanged
    // address proves it was ignored.
    view->openWindow("mailto:a@b.test");
    settle();
    EXPECT_EQ(view->source(), "about:blank");
    view->openWindow("https://a.test/popup");
    settle();
    EXPECT_EQ(view->source(), "https://a.test/popup");
}

TEST_F(WebViewInstanceTest, EveryPermissionIsDenied)
{
    for (const char *kind : {"geolocation", "camera", "notifications"})
        EXPECT_EQ(view->requestPermission(kind), browser::PermissionState::deny);
}

TEST_F(WebViewInstanceTest, ScriptResultsBecomeChannelValues)
{
    // A missing result stands for a script that failed, which differs from the text "null", a
    // successful script with a null value.
    view->scriptResult = [](const QString &script) -> std::optional<QString> {
        if (script == "throw 1")
            return std::nullopt;
        return script; // the fake answers with the script text as its JSON value
    };
    const struct
    {
        std::string script;
        Kind kind;
        // Numbers and strings become plain values, but an object is handed over as its JSON text
        // and not as a map.
        EncodableValue value;
    } cases[] = {
        {"42", Kind::success, EncodableValue(std::int64_t(42))},
        {"1.5", Kind::success, EncodableValue(1.5)},
        {"\"abc\"", Kind::success, EncodableValue("abc")},
        {"{\"a\":[1]}", Kind::success, EncodableValue("{\"a\":[1]}")},
        {"null", Kind::success, EncodableValue()},
        {"throw 1", Kind::error, EncodableValue()},
    };
    for (const auto &c : cases) {
        const auto response =
            harness.viewCall(1, "runJavaScriptReturningResult", {{"script", c.script}});
        ASSERT_TRUE(response);
        EXPECT_EQ(response->kind, c.kind) << c.script;
        EXPECT_EQ(response->value, c.value) << c.script;
        if (c.kind == Kind::error) {
            EXPECT_EQ(response->error.code, "JS_ERROR");
            EXPECT_EQ(response->error.message.value_or(""), "ExecuteScript failed");
        }
    }
    // The variant without a result reports success even when the script fails, so the application
    // cannot learn of the failure from this reply.
    const auto plain = harness.viewCall(1, "runJavaScript", {{"script", "throw 1"}});
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->kind, Kind::success);
}

TEST_F(WebViewInstanceTest, ScrollingAndScrollPosition)
{
    view->scriptResult = [](const QString &) {
        // The page script returns JSON text, and the engine encodes its result as JSON again, so
        // the array arrives inside a quoted string and must be decoded twice. The whole number 3
        // still comes out as the double 3.0.
        return std::optional<QString>(QStringLiteral("\"[3,4.5]\""));
    };
    harness.viewCall(1, "scrollTo", {{"x", 10}, {"y", EncodableValue(std::int64_t(-20))}});
    // The missing y counts as 0, which gives window.scrollBy(1, 0) below.
    harness.viewCall(1, "scrollBy", {{"x", 1}});
    const auto position = harness.viewCall(1, "getScrollPosition");
    EXPECT_EQ(position->value, EncodableValue(EncodableMap{{"x", 3.0}, {"y", 4.5}}));
    EXPECT_EQ(view->executedScripts.mid(0, 3),
              (QStringList{"window.scrollTo(10, -20);", "window.scrollBy(1, 0);",
                           "JSON.stringify([window.scrollX||0,window.scrollY||0])"}));
}

TEST_F(WebViewInstanceTest, ChannelScriptsAreReinstalledOnlyWhenTheSetChanges)
{
    ASSERT_EQ(view->documentScripts.size(), 1u);
    // The complete container is kept, identifiers included, so removing and adding the same text
    // again would also show up as a change.
    const auto before = view->documentScripts;
    harness.viewCall(1, "removeJavaScriptChannel", {{"name", "never-added"}});
    EXPECT_EQ(view->documentScripts, before);
    harness.viewCall(1, "addJavaScriptChannel", {{"name", "alpha"}});
    ASSERT_EQ(view->documentScripts.size(), 1u);
    // Both names share one script. Adding a channel replaces the installed script and does not put
    // a second one beside it.
    EXPECT_EQ(view->documentScripts.begin()->second.toStdString(),
              channelScript({"alpha", "bridge"}));
    harness.viewCall(1, "removeJavaScriptChannel", {{"name", "alpha"}});
    harness.viewCall(1, "removeJavaScriptChannel", {{"name", "bridge"}});
    EXPECT_TRUE(view->documentScripts.empty());
}

TEST_F(WebViewInstanceTest, CookieCallsAreCheckedAndQuoted)
{
    const struct
    {
        EncodableMap args;
        // The quotation mark in the first value must come out escaped in the JSON. The other rows
        // lack a domain or a name, or contain a semicolon, a line break or a comma, and are
        // dropped before the engine is called.
        QString call; // empty when nothing reaches the engine
    } cases[] = {
        {{{"name", "a"}, {"value", "b\"c"}, {"domain", "d.test"}, {"path", "/p"}},
         R"(Network.setCookie {"name":"a","value":"b\"c","domain":"d.test","path":"/p"})"},
        {{{"name", "a"}, {"value", "1"}}, ""},
        {{{"domain", "d.test"}}, ""},
        {{{"name", "a;b"}, {"domain", "d.test"}}, ""},
        {{{"name", "a"}, {"value", "1\r\nSet-Cookie: x=y"}, {"domain", "d.test"}}, ""},
        {{{"name", "a"}, {"value", "1,2"}, {"domain", "d.test"}}, ""},
    };
    for (const auto &c : cases) {
        view->devToolsCalls.clear();
        const auto response = harness.viewCall(1, "setCookie", c.args);
        ASSERT_TRUE(response);
        // The reply is null for accepted and rejected cookies alike, so only the recorded engine
        // call tells them apart.
        EXPECT_TRUE(response->value.isNull());
        EXPECT_EQ(view->devToolsCalls.isEmpty() ? QString() : view->devToolsCalls.first(), c.call);
    }
    view->devToolsFails = true;
    EXPECT_EQ(harness.viewCall(1, "clearCookies")->value, EncodableValue(false));
}

TEST_F(WebViewInstanceTest, SettingsReachTheEngine)
{
    harness.viewCall(1, "setJavaScriptEnabled", {{"enabled", false}});
    harness.viewCall(1, "enableZoom", {{"enabled", false}});
    harness.viewCall(1, "setUserAgent", {{"userAgent", "Custom/2"}});
    EXPECT_FALSE(view->scriptEnabled);
    EXPECT_FALSE(view->zoomControlEnabled);
    EXPECT_EQ(view->userAgent(), "Custom/2");
    // An empty string restores the engine's own user agent instead of sending an empty one.
    harness.viewCall(1, "setUserAgent", {{"userAgent", ""}});
    EXPECT_EQ(view->userAgent(), "FakeEngine/1.0");
    EXPECT_EQ(harness.viewCall(1, "loadQtAsset")->value, EncodableValue(false));

    const struct
    {
        // Alpha is either full or nothing: 0x80112233 becomes 0xFF112233, while zero alpha gives 0
        // and loses the colour too. These values do not all fit a signed 32-bit integer, hence the
        // wider type.
        std::int64_t argb, applied;
    } colours[] = {{0x80112233, 0xFF112233}, {0x00112233, 0}, {0xFFABCDEF, 0xFFABCDEF}};
    for (const auto &c : colours) {
        harness.viewCall(1, "setBackgroundColor", {{"color", EncodableValue(c.argb)}});
        EXPECT_EQ(harness.fake->controller()->backgroundColor, std::uint32_t(c.applied));
    }
    harness.viewCall(1, "setVisibility", {{"visible", false}});
    EXPECT_FALSE(harness.fake->controller()->visible);
    // Without the argument the view is shown, which undoes the hiding just before.
    harness.viewCall(1, "setVisibility", {});
    EXPECT_TRUE(harness.fake->controller()->visible);
}

TEST_F(WebViewInstanceTest, LoadFileNavigatesToTheFileAddress)
{
    harness.viewCall(1, "loadFile", {{"path", "/tmp/a#1.html"}});
    // An unescaped # would start a fragment and cut the file name to "a", so it has to become %23.
    EXPECT_EQ(view->source(), "file:///tmp/a%231.html");
}

TEST_F(WebViewInstanceTest, ADisposedViewSendsNoMoreEvents)
{
    harness.viewCall(1, "dispose");
    EXPECT_EQ(harness.fake->view(), nullptr);
    // Cleared after the disposal, so the final check covers only what the late load causes.
    harness.events.clear();
    harness.viewCall(1, "loadRequest", {{"url", "https://a.test/"}});
    EXPECT_TRUE(harness.events.empty());
}

TEST_F(WebViewInstanceTest, FramesReachTheTextureAsRgba)
{
    const std::int64_t texture = harness.create(2);
    // Index 1 is the controller just created; the fixture's own view holds index 0.
    browser::FakeController *controller = harness.fake->controller(1);
    ASSERT_NE(controller, nullptr);
    QImage blue(3, 2, QImage::Format_ARGB32);
    // Pure blue exposes a missed channel swap. ARGB32 stores it on a little-endian machine as 255,
    // 0, 0, 255, which read as RGBA would be red.
    blue.fill(QColor(0, 0, 255));
    controller->deliverFrame(blue);
    ASSERT_TRUE(waitUntilFor([&] { return !harness.textures().frame(texture).isNull(); }));
    // This copy keeps the pixel data alive for the pointer taken from it below.
    const QImage frame = harness.textures().frame(texture);
    EXPECT_EQ(frame.size(), QSize(3, 2));
    ASSERT_EQ(frame.format(), QImage::Format_RGBA8888);
    const uchar *pixel = frame.constBits();
    EXPECT_EQ(std::vector<int>(pixel, pixel + 4), (std::vector<int>{0, 0, 255, 255}));
    harness.viewCall(2, "dispose");
    // The old pointer is only compared here, not followed, since the controller has been disposed
    // of.
    EXPECT_FALSE(controller == harness.fake->controller(1));
    EXPECT_FALSE(harness.textures().isRegistered(texture));
}

TEST_F(WebViewInstanceTest, SizesAndScalesAreKeptSane)
{
    const struct
    {
        EncodableMap args;
        // Width and height are at least 1, and a missing or non-numeric size gives 1 as well. A
        // scale that is zero or negative becomes 1.0, so -3 is not turned into 3.
        QSize bounds;
        double scale;
    } cases[] = {
        {{{"width", 0}, {"height", 0}, {"scaleFactor", 2.0}}, QSize(1, 1), 2.0},
        {{{"width", 640}, {"height", 480}, {"scaleFactor", 0.0}}, QSize(640, 480), 1.0},
        {{{"width", EncodableValue(std::int64_t(300))}, {"height", 200}, {"scaleFactor", -3}},
         QSize(300, 200),
         1.0},
        {{{"width", "wide"}, {"scaleFactor", 3}}, QSize(1, 1), 3.0},
    };
    for (const auto &c : cases) {
        harness.viewCall(1, "setSize", c.args);
        EXPECT_EQ(harness.fake->controller()->bounds, c.bounds);
        EXPECT_DOUBLE_EQ(harness.fake->controller()->scale, c.scale);
    }
}

TEST_F(WebViewInstanceTest, KeysBecomeScriptsAndPointersBecomeMouseInput)
{
    harness.viewCall(1, "keyEvent", {{"logicalKey", "Key Q"}, {"character", "q"}});
    harness.viewCall(1, "keyEvent", {{"logicalKey", "v"}, {"control", true}});
    // The list is compared in full, which also shows that control with v inserts no text through a
    // script.
    EXPECT_EQ(view->executedScripts,
              QStringList{"document.execCommand('insertText', false, \"q\");"});
    EXPECT_FALSE(harness.fake->controller()->focusCalls.empty());

    // With zoom turned off, the wheel event sent below with control held must arrive without that
    // modifier. Its delta of 30 is kept.
    harness.viewCall(1, "enableZoom", {{"enabled", false}});
    harness.viewCall(1, "pointerEvent",
                     {{"kind", "down"},
                      {"button", 2},
                      {"buttons", 2},
                      {"x", 4.6},
                      {"y", 5},
                      {"shift", false},
                      {"control", false}});
    harness.viewCall(1, "pointerEvent",
                     {{"kind", "wheel"}, {"deltaY", 30.0}, {"shift", false}, {"control", true}});
    const auto &mouse = harness.fake->controller()->mouse;
    ASSERT_EQ(mouse.size(), 2u);
    EXPECT_EQ(mouse[0].button, Qt::RightButton);
    // Positions are rounded to whole pixels, so 4.6 becomes 5.
    EXPECT_EQ(mouse[0].position, QPointF(5, 5));
    EXPECT_EQ(mouse[1].wheelDelta, QPoint(0, 30));
    EXPECT_EQ(mouse[1].modifiers, Qt::KeyboardModifiers());
}

TEST_F(WebViewInstanceTest, TheContextMenuRunsTheChosenCommandAndNeverShowsForAHiddenView)
{
    auto &handler = harness.fake->controller()->contextMenuHandler;
    ASSERT_TRUE(handler);
    std::vector<int> selected;
    auto request = [&] {
        browser::ContextMenuRequest menu;
        using Kind = browser::ContextMenuItem::Kind;
        menu.items = {{Kind::command, "Back", {}, true, false, 1, {}},
                      {Kind::separator, {}, {}, true, false, 0, {}},
                      {Kind::command, "Select all", {}, true, false, 7, {}}};
        // The menu reports the id stored in the item, so choosing the third entry yields 7 and not
        // its position.
        menu.select = [&](int id) { selected.push_back(id); };
        return menu;
    };
    int shown = 0;
    QTimer chooser;
    // The timer plays the user: it acts from the event loop once a popup is open. The action must
    // be made active before Return is sent, because the key triggers whichever action is active.
    QObject::connect(&chooser, &QTimer::timeout, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        // Counts timer ticks that found an open menu. The expected 1 therefore also requires the
        // menu to close on the first choice.
        ++shown;
        for (QAction *action : menu->actions()) {
            if (action->text() == "Select all") {
                menu->setActiveAction(action);
                QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                QCoreApplication::sendEvent(menu, &enter);
            }
        }
    });
    chooser.start(10);

    harness.viewCall(1, "setVisibility", {{"visible", false}});
    handler(request());
    // Gives the timer a chance to find a menu before concluding that none was shown.
    settle();
    EXPECT_EQ(shown, 0);

    harness.viewCall(1, "setVisibility", {{"visible", true}});
    handler(request());
    ASSERT_TRUE(waitUntilFor([&] { return !selected.empty(); }));
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(selected, (std::vector<int>{7}));
}

} // namespace
} // namespace corvel::plugin::testing
