/*
 * Runs the shared browser contract against the in-memory engine, which keeps the fake in line with
 * what real back-ends must do. The harness reaches past the general view interface to the fake's
 * own controls to stand in for page scripts, messages and forms. Waiting is mostly a fixed number
 * of event loop rounds, while the last test needs real time to pass and uses a timed wait instead.
 */
#include "platform/browser/fake_browser_engine.h"
#include "tests/platform/browser/browser_contract.h"
#include "tests/support/event_wait.h"

#include <QCoreApplication>

namespace corvel::browser::testing {
namespace {

struct FakeHarness
{
    QString skipReason() const { return {}; }
    QString profileFolder(const QTemporaryDir &folder) const { return folder.path(); }
    std::unique_ptr<Engine> makeEngine() { return std::make_unique<FakeEngine>(); }
    QString page(const QString &name) const { return QStringLiteral("http://pages.test/") + name; }
    // One pass may handle an event that posts the next, so several rounds let such chains run out.
    // No time is waited for.
    static void settleBriefly()
    {
        for (int round = 0; round < 20; ++round)
            QCoreApplication::processEvents();
    }
    // Checks the condition once, after the rounds; something that depends on a timer may not have
    // happened by then.
    bool wait(const std::function<bool()> &condition) const
    {
        settleBriefly();
        return condition();
    }
    void prepareScripts(WebView &view) const
    {
        // The cast holds because makeEngine creates only the fake engine. No value stands for a
        // script that throws; every other script gets the same JSON string, which is all the
        // contract compares.
        static_cast<FakeWebView &>(view).scriptResult =
            [](const QString &script) -> std::optional<QString> {
            if (script.startsWith("throw"))
                return std::nullopt;
            return QStringLiteral("\"ok\"");
        };
    }
    void postFromPage(WebView &view, const QString &text) const
    {
        static_cast<FakeWebView &>(view).postWebMessage(text);
    }
    // Submits a form holding k=v to target, by address (GET) or in the body (POST).
    void submitForm(WebView &view, const QString &target, bool post) const
    {
        // The fake is given the final address, so the query a GET form would produce is added
        // here: ".../second" becomes ".../second?k=v".
        static_cast<FakeWebView &>(view).submitForm(post ? target : target + "?k=v", post);
    }
};

INSTANTIATE_TYPED_TEST_SUITE_P(Fake, BrowserContract, FakeHarness);

TEST(FakeEngine, AViewThatNeverGetsItsRenderSurfaceFailsItsCreation)
{
    FakeEngine engine;
    // With this setting the surface never comes, so the creation can end only through the 30
    // millisecond limit set next.
    engine.renderTurns = -1;
    engine.renderWaitLimit = std::chrono::milliseconds(30);
    std::shared_ptr<Environment> environment;
    engine.createEnvironment(QStringLiteral("/tmp/unused"),
                             [&](bool, std::shared_ptr<Environment> made) { environment = made; });
    FakeHarness::settleBriefly();
    ASSERT_NE(environment, nullptr);
    std::optional<bool> result;
    environment->createController([&](bool ok, std::shared_ptr<Controller> controller) {
        result = ok;
        EXPECT_EQ(controller, nullptr);
    });
    // The engine's list does not own its controllers. Locking the entry now keeps this one alive,
    // so its closed flag can still be read after the creation has failed.
    const std::shared_ptr<FakeController> made = engine.controllers.back().lock();
    ASSERT_NE(made, nullptr);
    EXPECT_FALSE(result.has_value());
    EXPECT_TRUE(corvel::testing::waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result, false);
    EXPECT_TRUE(made->closed);
}

} // namespace
} // namespace corvel::browser::testing
