/*
 * Drives a browser engine through its public interface and compares what it reports with one fixed
 * expectation per behaviour. The fixture builds engine, environment and controller in that order,
 * waiting for each completion before the next step, and its event handlers turn navigation events
 * into lines of text in a shared log. Tests clear that log, act on the view, wait through the
 * harness and then read the log back. The suite is type-parameterized, so each back-end supplies a
 * harness type and instantiates the same tests in its own source file.
 */
#pragma once

// Behaviour every browser-engine back-end must show, written once and run against each.
// A harness gives the engine, page addresses, a way to wait, and the page-side actions.

#include "platform/browser/browser_engine.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace corvel::browser::testing {

template <typename Harness> class BrowserContract : public ::testing::Test
{
protected:
    // A fatal assertion or a skip in here leaves only this function. GoogleTest then leaves out
    // the test body but still runs TearDown, so the test bodies may rely on a view that is not
    // null.
    void SetUp() override
    {
        if (const QString problem = harness.skipReason(); !problem.isEmpty())
            GTEST_SKIP() << "Skipped: " << problem.toStdString();
        engine = harness.makeEngine();
        bool environmentDone = false;
        ASSERT_TRUE(engine->createEnvironment(harness.profileFolder(folder),
                                              [&](bool ok, std::shared_ptr<Environment> made) {
                                                  environmentDone = true;
                                                  if (ok)
                                                      environment = std::move(made);
                                              }));
        // Checked before the first wait, while no events have been processed: a flag already set
        // here means the completion ran synchronously, which callers must never see.
        EXPECT_FALSE(environmentDone) << "a completion ran inside the call that started it";
        ASSERT_TRUE(harness.wait([&] { return environmentDone; }));
        ASSERT_NE(environment, nullptr);
        bool controllerDone = false;
        environment->createController([&](bool ok, std::shared_ptr<Controller> made) {
            controllerDone = true;
            if (ok)
                controller = std::move(made);
        });
        EXPECT_FALSE(controllerDone);
        ASSERT_TRUE(harness.wait([&] { return controllerDone; }));
        ASSERT_NE(controller, nullptr);
        view = controller->webView();
        ASSERT_NE(view, nullptr);
        view->setWebMessageEnabled(true);
        view->addNavigationStarting([this](NavigationStartingEvent &event) {
            log.push_back("starting " + event.uri.toStdString() + kindName(event.kind) +
                          (event.isFormSubmission
                               ? (event.carriesBody ? " (form with body)" : " (form)")
                               : ""));
            // The decision is made inside the handler, by exact comparison with the whole address,
            // query included. The entry is logged first, so a cancelled start still shows up in
            // the log.
            if (event.uri == cancelUri)
                event.cancel = true;
        });
        // The event carries no address, so the handler asks the view; this also requires that the
        // view already gives the new address when the event arrives.
        view->addSourceChanged([this] { log.push_back("source " + view->source().toStdString()); });
        view->addNavigationCompleted([this](const NavigationCompletedEvent &event) {
            log.push_back(event.isSuccess ? "completed"
                                          : "failed " + std::to_string(int(event.webErrorStatus)));
        });
    }

    // Runs after a skipped or half-finished SetUp too, hence the test for a controller. Release
    // goes from the innermost object outwards: the controller is closed and dropped before the
    // environment, and the engine goes last.
    void TearDown() override
    {
        if (controller)
            controller->close();
        controller.reset();
        environment.reset();
        engine.reset();
    }

    // The suffix starts with a space because it is appended straight to the address. Kinds other
    // than history and reload add nothing, so an ordinary navigation logs the bare address.
    static std::string kindName(NavigationKind kind)
    {
        switch (kind) {
        case NavigationKind::backOrForward:
            return " (history)";
        case NavigationKind::reload:
            return " (reload)";
        default:
            return "";
        }
    }

    // Navigates and waits for the navigation to end one way or the other.
    void load(const QString &uri)
    {
        // Without this, the "completed" left by an earlier navigation would satisfy waitForEnd at
        // once.
        log.clear();
        view->navigate(uri);
        EXPECT_TRUE(log.empty()) << "an event came inside navigate";
        waitForEnd();
    }

    // Looks at the last entry only, so the log must be cleared before the navigation starts. An
    // entry such as "failed 7" ends the wait as well, since rfind with position 0 tests for a
    // prefix. The assertion returns from this helper alone; the calling test goes on after a
    // timeout.
    void waitForEnd()
    {
        ASSERT_TRUE(harness.wait([&] {
            return !log.empty() &&
                   (log.back() == "completed" || log.back().rfind("failed", 0) == 0);
        }));
    }

    // Turns the asynchronous script call into a plain return value: success flag and JSON text. If
    // no completion comes, the failure is recorded and the pair stays {false, null string}.
    std::pair<bool, QString> run(const QString &script)
    {
        bool done = false;
        std::pair<bool, QString> result;
        view->executeScript(script, [&](bool ok, const QString &json) {
            done = true;
            result = {ok, json};
        });
        EXPECT_FALSE(done) << "a script completion ran inside executeScript";
        EXPECT_TRUE(harness.wait([&] { return done; }));
        return result;
    }

    // Declared first and therefore destroyed last, so whatever the harness owns, such as a server,
    // outlives the engine objects that use it.
    Harness harness;
    // Stands before the engine for the same reason: the folder is deleted only after the engine
    // that may write into it has gone.
    QTemporaryDir folder;
    std::unique_ptr<Engine> engine;
    std::shared_ptr<Environment> environment;
    std::shared_ptr<Controller> controller;
    // Borrowed from the controller, not owned; not to be used once the controller has been closed
    // in TearDown.
    WebView *view = nullptr;
    std::vector<std::string> log;
    // Address whose navigation the starting handler refuses. Left empty, it matches no navigation
    // that has an address.
    QString cancelUri;
};

// The tests below are templates over the harness, which makes the fixture a dependent base class;
// its members are reachable only through this->.
TYPED_TEST_SUITE_P(BrowserContract);

TYPED_TEST_P(BrowserContract, NavigationsReportStartSourceAndCompletionAndKeepHistory)
{
    const QString first = this->harness.page("first");
    const QString second = this->harness.page("second");
    // A fresh view already stands at about:blank before anything has been loaded.
    EXPECT_EQ(this->view->source(), "about:blank");
    this->load(first);
    // The whole log is compared, so the order is fixed, with the source change between start and
    // completion, and a doubled event fails too.
    EXPECT_EQ(this->log, (std::vector<std::string>{"starting " + first.toStdString(),
                                                   "source " + first.toStdString(), "completed"}));
    this->load(second);
    EXPECT_TRUE(this->view->canGoBack());
    EXPECT_FALSE(this->view->canGoForward());

    // goBack does not pass through load, so the log has to be emptied by hand before waiting for
    // the end.
    this->log.clear();
    this->view->goBack();
    this->waitForEnd();
    EXPECT_EQ(this->log.front(), "starting " + first.toStdString() + " (history)");
    EXPECT_EQ(this->view->source(), first);
    EXPECT_TRUE(this->view->canGoForward());

    // A cancelled navigation leaves the page where it was.
    this->cancelUri = this->harness.page("third");
    this->log.clear();
    this->view->navigate(this->cancelUri);
    this->harness.wait([&] { return !this->log.empty(); });
    this->harness.settleBriefly();
    EXPECT_EQ(this->log.front(), "starting " + this->cancelUri.toStdString());
    // Only "completed" is ruled out: a back-end may report the cancelled navigation as failed or
    // say nothing more. The settling time before this gives a wrong completion the chance to
    // arrive.
    EXPECT_EQ(std::count(this->log.begin(), this->log.end(), std::string("completed")), 0);
    EXPECT_EQ(this->view->source(), first);
}

TYPED_TEST_P(BrowserContract, SubmittedFormsSayWhetherTheyCarryABodyAndCanBeHeldBack)
{
    const QString first = this->harness.page("first");
    const QString target = this->harness.page("second");
    this->load(first);

    // A form sent by address starts like any navigation and can be held back.
    const QString byAddress = target + QStringLiteral("?k=v");
    // A GET form puts its field k=v into the query, so the address to refuse is the target plus
    // "?k=v", not the target itself.
    this->cancelUri = byAddress;
    this->log.clear();
    this->harness.submitForm(*this->view, target, false);
    ASSERT_TRUE(this->harness.wait([&] { return !this->log.empty(); }));
    this->harness.settleBriefly();
    EXPECT_EQ(this->log.front(), "starting " + byAddress.toStdString() + " (form)");
    EXPECT_EQ(std::count(this->log.begin(), this->log.end(), std::string("completed")), 0);
    EXPECT_EQ(this->view->source(), first);

    // A form that sends its data in the body says so.
    this->cancelUri.clear();
    this->log.clear();
    this->harness.submitForm(*this->view, target, true);
    ASSERT_TRUE(this->harness.wait([&] {
        // Waits for a completion in particular, not just for an end, so a failed submission runs
        // into the timeout and fails the assertion.
        return std::count(this->log.begin(), this->log.end(), std::string("completed")) > 0;
    }));
    EXPECT_EQ(this->log.front(), "starting " + target.toStdString() + " (form with body)");
    EXPECT_EQ(this->view->source(), target);
}

TYPED_TEST_P(BrowserContract, ADocumentGivenAsAStringStandsAtAboutBlank)
{
    const QString first = this->harness.page("first");
    const QString html = QStringLiteral("<title>given</title><p>text</p>");
    this->log.clear();
    this->view->navigateToString(html);
    this->waitForEnd();
    EXPECT_EQ(this->log.front(), "starting about:blank");
    EXPECT_EQ(this->log.back(), "completed");
    // The view was at about:blank already, so a back-end may leave out the source event; if it
    // sends one, it must name about:blank and not the document's text or a data address.
    for (const std::string &entry : this->log) {
        if (entry.rfind("source", 0) == 0) {
            EXPECT_EQ(entry, "source about:blank");
        }
    }
    EXPECT_EQ(this->view->source(), "about:blank");

    // The given document must take a place in the history like a page: after loading another page,
    // going back starts about:blank as a history navigation.
    this->load(first);
    this->log.clear();
    this->view->goBack();
    this->waitForEnd();
    EXPECT_EQ(this->log.front(), "starting about:blank (history)");
    EXPECT_EQ(this->view->source(), "about:blank");
}

TYPED_TEST_P(BrowserContract, ScriptsCompleteLaterAndReportFailure)
{
    // Comes before the load and the scripts so that a harness whose view runs no real JavaScript
    // can set up its answers.
    this->harness.prepareScripts(*this->view);
    this->load(this->harness.page("first"));
    const auto good = this->run(QStringLiteral("'ok'"));
    EXPECT_TRUE(good.first);
    // Results are JSON text, so the two-letter string comes back with its quotes, four characters
    // in all.
    EXPECT_EQ(good.second, "\"ok\"");
    const auto bad = this->run(QStringLiteral("throw new Error('x')"));
    EXPECT_FALSE(bad.first);

    bool added = false;
    QString id;
    this->view->addScriptToExecuteOnDocumentCreated(QStringLiteral("window.marker = 5;"),
                                                    [&](bool ok, const QString &made) {
                                                        // Takes the success flag itself, not the mere fact
                                                        // of completion: a refused registration leaves it
                                                        // false and the wait below times out.
                                                        added = ok;
                                                        id = made;
                                                    });
    EXPECT_FALSE(added);
    ASSERT_TRUE(this->harness.wait([&] { return added; }));
    EXPECT_FALSE(id.isEmpty());
    this->view->removeScriptToExecuteOnDocumentCreated(id);
}

TYPED_TEST_P(BrowserContract, FilteredRequestsAreAnsweredFromMemoryUnderTheirOwnAddress)
{
    // The top-level name "invalid" is reserved and never resolves, so this page can load only if
    // the handler below supplies it.
    const QString address = QStringLiteral("http://veltane-inline.invalid/__inline_1.html");
    QStringList asked;
    this->view->addWebResourceRequestedFilter(QStringLiteral("http://veltane-inline.invalid/*"));
    this->view->addWebResourceRequested([&](WebResourceRequestedEvent &event) {
        asked.push_back(event.uri);
        WebResourceResponse response;
        response.headers = QStringLiteral("Content-Type: text/html; charset=utf-8");
        response.body = "<html><head><title>served</title></head><body>hi</body></html>";
        event.response = response;
    });
    this->load(address);
    EXPECT_EQ(this->log.back(), "completed");
    EXPECT_EQ(this->log.front(), "starting " + address.toStdString());
    // Exactly one request may reach the handler; a second one matching the filter would make the
    // list longer and fail here.
    EXPECT_EQ(asked, QStringList{address});
    EXPECT_EQ(this->view->source(), address);
    // The title is waited for separately because it need not be known yet when the navigation
    // completes.
    EXPECT_TRUE(this->harness.wait([&] { return this->view->documentTitle() == "served"; }));
}

TYPED_TEST_P(BrowserContract, PageMessagesAndProtocolCallsArrive)
{
    this->load(this->harness.page("first"));
    std::vector<std::optional<QString>> messages;
    this->view->addWebMessageReceived(
        [&](const WebMessageEvent &event) { messages.push_back(event.message); });
    // The line break in the text shows that the message crosses from page to host without being
    // cut or left escaped.
    this->harness.postFromPage(*this->view, QStringLiteral("hello\nthere"));
    ASSERT_TRUE(this->harness.wait([&] { return !messages.empty(); }));
    EXPECT_EQ(messages.front(), QStringLiteral("hello\nthere"));

    const struct
    {
        QString method, params;
        bool ok;
    } calls[] = {
        {"Network.setCookie", R"({"name":"a","value":"1","domain":"127.0.0.1","path":"/"})", true},
        {"Network.clearBrowserCookies", "{}", true},
        {"Network.clearBrowserCache", "{}", true},
        {"Network.noSuchMethod", "{}", false},
    };
    for (const auto &call : calls) {
        // An optional tells "not answered yet" from "answered with failure". The unknown method
        // needs that: it must complete with false, not stay silent.
        std::optional<bool> result;
        this->view->callDevToolsProtocolMethod(call.method, call.params,
                                               [&](bool ok, const QString &) { result = ok; });
        EXPECT_FALSE(result.has_value());
        ASSERT_TRUE(this->harness.wait([&] { return result.has_value(); }));
        EXPECT_EQ(*result, call.ok) << call.method.toStdString();
    }
}

TYPED_TEST_P(BrowserContract, ControllersAreHandedOverInOrderOnceTheyCanRender)
{
    // A new view gets the surface it renders into only on a later turn of the event loop; a
    // controller handed over before that could not capture anything.
    constexpr int count = 3;
    std::vector<int> order;
    std::vector<std::shared_ptr<Controller>> made(count);
    for (int i = 0; i < count; ++i) {
        // The index is captured by value because the completions run after the loop has ended; the
        // rest is captured by reference and outlives the wait below.
        this->environment->createController([&, i](bool ok, std::shared_ptr<Controller> c) {
            order.push_back(i);
            EXPECT_TRUE(ok);
            // Inside a lambda this assertion returns from the lambda only. The slot in made then
            // stays null, which is why the closing loop tests each pointer.
            ASSERT_NE(c, nullptr);
            EXPECT_TRUE(c->canRender()) << "controller " << i;
            EXPECT_TRUE(c->startCapture([](const QImage &) {})) << "controller " << i;
            made[std::size_t(i)] = std::move(c);
        });
    }
    EXPECT_TRUE(order.empty()) << "a completion ran inside createController";
    ASSERT_TRUE(this->harness.wait([&] { return order.size() == count; }));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    for (const std::shared_ptr<Controller> &controller : made) {
        if (controller) {
            controller->stopCapture();
            controller->close();
        }
    }
}

// Each test defined above has to be named here, or GoogleTest reports the suite as incomplete; the
// back-ends can instantiate it only after this registration.
REGISTER_TYPED_TEST_SUITE_P(BrowserContract, ControllersAreHandedOverInOrderOnceTheyCanRender,
                            NavigationsReportStartSourceAndCompletionAndKeepHistory,
                            SubmittedFormsSayWhetherTheyCarryABodyAndCanBeHeldBack,
                            ADocumentGivenAsAStringStandsAtAboutBlank,
                            ScriptsCompleteLaterAndReportFailure,
                            FilteredRequestsAreAnsweredFromMemoryUnderTheirOwnAddress,
                            PageMessagesAndProtocolCallsArrive);

} // namespace corvel::browser::testing
