/*
 * Runs the shared browser contract against the Qt WebEngine back-end and adds checks that need
 * this engine in particular. The harness serves small pages from a local scripted server and plays
 * the page's part by running JavaScript in the view. The further tests build their own engine,
 * environment and controller, waiting for each completion before using the result. They cover the
 * JSON form of script results, where the profile writes its files, and the translation of network
 * error numbers, which needs no running engine.
 */
#include "platform/browser/qt_web_engine.h"
#include "tests/platform/browser/browser_contract.h"
#include "tests/support/scripted_http_server.h"
#include "tests/support/web_engine_test_support.h"

#include <QDirIterator>
#include <QStandardPaths>
#include <nlohmann/json.hpp>

namespace corvel::browser::testing {
namespace {

using corvel::testing::ScriptedHttpReply;
using corvel::testing::ScriptedHttpRequest;
using corvel::testing::ScriptedHttpServer;

// Supplies the real engine with real pages, so waiting here means running the event loop until a
// condition holds or the support code gives up.
struct QtHarness
{
    QtHarness()
        : server([](const ScriptedHttpRequest &request) {
              // Drops the leading slash and uses the rest as title and text: a request for
              // "/first" gives a page titled "first". A query stays part of the name, and every
              // path and method gets an answer with status 200.
              const QByteArray name = request.target.mid(1);
              return ScriptedHttpReply::status(
                  200, "OK", "Content-Type: text/html; charset=utf-8\r\n",
                  "<html><head><title>" + name + "</title></head><body>" + name + "</body></html>");
          })
    {}

    // An empty string means the tests may run; the server is checked first, then the engine's own
    // requirements.
    QString skipReason() const
    {
        if (!server.isListening())
            return QStringLiteral("the loopback server could not listen");
        return corvel::testing::webEngineProblem();
    }
    // Leaves the fixture's temporary folder unused and takes the profile folder from the test
    // support instead.
    QString profileFolder(const QTemporaryDir &) const
    {
        return corvel::testing::webEngineProfileFolder();
    }
    std::unique_ptr<Engine> makeEngine() { return std::make_unique<QtWebEngine>(); }
    QString page(const QString &name) const { return server.origin() + u'/' + name; }
    static void settleBriefly()
    {
        // Long enough for a refused navigation to have reported anything it would report.
        corvel::testing::runEventsFor(300);
    }
    bool wait(const std::function<bool()> &condition) const
    {
        return corvel::testing::waitUntil(condition);
    }
    // Nothing to prepare: the scripts are really evaluated by the page.
    void prepareScripts(WebView &) const {}
    void postFromPage(WebView &view, const QString &text) const
    {
        // Dumping the text as JSON gives a quoted and escaped literal that is valid JavaScript. A
        // line break becomes backslash and n, where a raw one would end the string literal and
        // make the script a syntax error.
        const std::string literal = nlohmann::json(text.toStdString()).dump();
        view.executeScript(QStringLiteral("window.chrome.webview.postMessage(%1)")
                               .arg(QString::fromStdString(literal)),
                           {});
    }

    // Builds the form inside the loaded page and submits it from there, so the engine itself
    // decides how to send k=v. With get and the target ".../second" the navigation goes to
    // ".../second?k=v"; with post the address stays as it is.
    void submitForm(WebView &view, const QString &target, bool post) const
    {
        const std::string action = nlohmann::json(target.toStdString()).dump();
        view.executeScript(
            QStringLiteral("var f=document.createElement('form');f.method='%1';f.action=%2;"
                           "var i=document.createElement('input');i.name='k';i.value='v';"
                           "f.appendChild(i);document.body.appendChild(f);f.submit();")
                .arg(post ? QStringLiteral("post") : QStringLiteral("get"),
                     QString::fromStdString(action)),
            {});
    }

    ScriptedHttpServer server;
};

INSTANTIATE_TYPED_TEST_SUITE_P(QtWebEngine, BrowserContract, QtHarness);

// Script values as the page computes them, turned into JSON text.
TEST(QtWebEngineScripts, ValuesComeBackAsJsonText)
{
    CORVEL_REQUIRE_WEB_ENGINE();
    QtWebEngine engine;
    std::shared_ptr<Environment> environment;
    // The success flag is ignored because a failed creation leaves the pointer null, and the wait
    // that follows then fails the test.
    engine.createEnvironment(
        corvel::testing::webEngineProfileFolder(),
        [&](bool, std::shared_ptr<Environment> made) { environment = std::move(made); });
    ASSERT_TRUE(corvel::testing::waitUntil([&] { return environment != nullptr; }));
    std::shared_ptr<Controller> controller;
    environment->createController(
        [&](bool, std::shared_ptr<Controller> made) { controller = std::move(made); });
    ASSERT_TRUE(corvel::testing::waitUntil([&] { return controller != nullptr; }));
    // The reference stays usable only as long as the controller is held and open.
    WebView &view = *controller->webView();
    bool loaded = false;
    view.addNavigationCompleted([&](const NavigationCompletedEvent &) { loaded = true; });
    // The paragraph's id is what the textContent case below looks up.
    view.navigateToString(QStringLiteral("<p id=p>text</p>"));
    ASSERT_TRUE(corvel::testing::waitUntil([&] { return loaded; }));

    // The cases fix the less obvious conversions: object members keep the order they were written
    // in, undefined becomes null and still counts as success, and a script of several statements
    // gives the value of the last one, so x = 3 followed by x + 1 yields 4.
    const struct
    {
        QString script, json;
    } cases[] = {
        {"6*7", "42"},
        {"1.5", "1.5"},
        {"'abc'", "\"abc\""},
        {"({b:1,a:[true,null]})", "{\"b\":1,\"a\":[true,null]}"},
        {"undefined", "null"},
        {"document.getElementById('p').textContent", "\"text\""},
        {"var x = 3; x + 1", "4"},
    };
    for (const auto &c : cases) {
        std::optional<std::pair<bool, QString>> result;
        view.executeScript(c.script,
                           [&](bool ok, const QString &json) { result.emplace(ok, json); });
        ASSERT_TRUE(corvel::testing::waitUntil([&] { return result.has_value(); }));
        EXPECT_TRUE(result->first) << c.script.toStdString();
        EXPECT_EQ(result->second, c.json) << c.script.toStdString();
    }
    controller->close();
}

// The profile keeps everything in the folder it is given: nothing lands under the user's
// data, configuration or cache folders or in the home folder, not even the first preferences.
TEST(QtWebEngineProfile, WritesOnlyIntoItsFolder)
{
    CORVEL_REQUIRE_WEB_ENGINE();
    // Written until the application object is gone, so kept until the process ends.
    static QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    {
        // The inner block ends the life of engine, environment and controller before the other
        // folders are searched.
        QtWebEngine engine;
        std::shared_ptr<Environment> environment;
        engine.createEnvironment(folder.path(), [&](bool, std::shared_ptr<Environment> made) {
            environment = std::move(made);
        });
        ASSERT_TRUE(corvel::testing::waitUntil([&] { return environment != nullptr; }));
        std::shared_ptr<Controller> controller;
        environment->createController(
            [&](bool, std::shared_ptr<Controller> made) { controller = std::move(made); });
        ASSERT_TRUE(corvel::testing::waitUntil([&] { return controller != nullptr; }));
        bool loaded = false;
        controller->webView()->addNavigationCompleted(
            [&](const NavigationCompletedEvent &) { loaded = true; });
        controller->webView()->navigateToString(QStringLiteral("<p>stored</p>"));
        ASSERT_TRUE(corvel::testing::waitUntil([&] { return loaded; }));
        // The engine writes on its own threads; its folder fills while it runs.
        EXPECT_TRUE(corvel::testing::waitUntil([&] {
            // Shows that the profile really wrote something; otherwise finding nothing elsewhere
            // would prove little. Hidden entries count, while "." and ".." are left out because
            // they would make an empty folder look filled.
            return !QDir(folder.path())
                        .isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        }));
        controller->close();
    }

    // Anything found in these places fails the test, even a file that was there before it began,
    // so the run needs a home folder and data folders that start out empty.
    QStringList elsewhere;
    for (const auto location :
         {QStandardPaths::GenericDataLocation, QStandardPaths::GenericConfigLocation,
          QStandardPaths::GenericCacheLocation, QStandardPaths::HomeLocation}) {
        // Folders lying inside one another are walked more than once, so a path may be listed
        // twice; only whether the list is empty matters.
        QDirIterator it(QStandardPaths::writableLocation(location),
                        QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            elsewhere << it.next();
    }
    EXPECT_TRUE(elsewhere.isEmpty()) << elsewhere.join(u'\n').toStdString();
}

// Pins the mapping as plain input and output: -105 must give hostNameNotResolved, for example, and
// the last row expects unexpectedError for -999.
TEST(WebErrorStatus, ChromiumErrorsMapToWebErrorStatuses)
{
    const struct
    {
        int netError;
        WebErrorStatus status;
    } cases[] = {
        {-3, WebErrorStatus::operationCanceled},
        {-102, WebErrorStatus::cannotConnect},
        {-105, WebErrorStatus::hostNameNotResolved},
        {-118, WebErrorStatus::timeout},
        {-101, WebErrorStatus::connectionReset},
        {-201, WebErrorStatus::certificateExpired},
        {-200, WebErrorStatus::certificateCommonNameIsIncorrect},
        {-202, WebErrorStatus::certificateIsInvalid},
        {-310, WebErrorStatus::redirectFailed},
        {-999, WebErrorStatus::unexpectedError},
    };
    for (const auto &c : cases)
        EXPECT_EQ(webErrorStatusForNetError(c.netError), c.status) << c.netError;
}

} // namespace
} // namespace corvel::browser::testing
