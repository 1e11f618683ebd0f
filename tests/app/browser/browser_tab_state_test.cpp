#include "app/browser/browser_tab_state.h"

#include "app/browser/page_marker.h"
#include "tests/support/event_wait.h"
#include "tests/support/fake_native_webview.h"
#include "veltane/webview_widget.h"

#include <QRegularExpression>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

using namespace corvel;
using corvel::engine::EncodableMap;
using corvel::engine::EncodableValue;
using corvel::testing::drainEvents;
using corvel::testing::FakeNativeWebView;
using corvel::testing::waitUntil;
using Answer = FakeNativeWebView::Answer;

namespace {

// A state shown the way the tab page shows it: a web view for its controller, made as soon as
// the controller is, so that the controller is attached by the end of the frame.
class TabHarness
{
public:
    TabHarness()
    {
        new QVBoxLayout(&window);
        window.resize(320, 240);
        QObject::connect(&state, &BrowserTabState::controllerChanged, &window, [this] {
            delete view;
            view = state.controller() ? new veltane::WebViewWidget(state.controller(), &window)
                                      : nullptr;
            if (view)
                window.layout()->addWidget(view);
        });
        QObject::connect(&state, &BrowserTabState::addressShown, &window,
                         [this](const QString &text) { address = text; });
        state.setHooks({[this](const BrowserVisit &visit) { visits.push_back(visit); },
                        [this](const BrowserVisit &visit) { loaded.push_back(visit); }});
        window.show();
    }

    std::int64_t id() const { return state.controller() ? state.controller()->controllerId() : -1; }

    QWidget window;
    BrowserTabState state{&window};
    veltane::WebViewWidget *view = nullptr;
    QString address;
    std::vector<BrowserVisit> visits;
    std::vector<BrowserVisit> loaded;
};

// One row of what the tab shows.
std::string describe(const BrowserTabState &state)
{
    return std::string(state.isLoading() ? "loading" : "idle") +
           (state.isLoaded() ? " loaded" : "") + (state.isMarking() ? " marking" : "") +
           (state.error() ? " | " + state.error()->toStdString() : std::string());
}

class BrowserTabStateTest : public ::testing::Test
{
protected:
    // Calls of an earlier test's views may still be on their way.
    void SetUp() override
    {
        drainEvents();
        native.clear();
    }

    void send(const std::string &method, EncodableMap arguments = {})
    {
        arguments.set(EncodableValue("controllerId"), EncodableValue(tab.id()));
        native.sendEvent(method, EncodableValue(std::move(arguments)));
        drainEvents();
    }

    // Opens the text and waits until the view has asked for the page.
    void openAndWait(const QString &text)
    {
        tab.state.open(text);
        ASSERT_TRUE(waitUntil([&] { return !native.callsOf("loadRequest").empty(); }));
    }

    std::string lastLoaded() const
    {
        const auto calls = native.callsOf("loadRequest");
        if (calls.empty())
            return "none";
        const auto *url = calls.back().argument("url")->getIf<std::string>();
        return url ? *url : "?";
    }

    FakeNativeWebView native;
    TabHarness tab;
};

} // namespace

TEST_F(BrowserTabStateTest, PageEventsDriveTheStateWithTheExactMessages)
{
    tab.state.setLoadTimeout(std::chrono::hours(1));
    openAndWait(QStringLiteral("example.org/a"));
    EXPECT_EQ(lastLoaded(), "https://example.org/a");
    EXPECT_EQ(describe(tab.state), "loading");
    const std::string page = "https://example.org/a";

    struct Step
    {
        const char *what;
        std::function<void()> run;
        std::string expected;
    };
    const Step steps[] = {
        {"page started",
         [&] {
             send("onPageStarted", {{"url", page}});
         },
         "loading"},
        {"page finished",
         [&] {
             send("onPageFinished", {{"url", page}});
         },
         "idle loaded"},
        {"marker on",
         [&] {
             tab.state.mark(true);
             drainEvents();
         },
         "idle loaded marking"},
        {"a sub-frame error changes nothing",
         [&] {
             send("onWebResourceError", {{"errorCode", 6}, {"isForMainFrame", false}});
         },
         "idle loaded marking"},
        {"a main-frame error",
         [&] {
             send("onWebResourceError", {{"errorCode", 6}, {"isForMainFrame", true}});
         },
         "idle marking | Не удалось открыть страницу."},
        {"an error without a frame counts as the main frame",
         [&] {
             send("onWebResourceError", {{"errorCode", 6}});
         },
         "idle marking | Не удалось открыть страницу."},
        {"page started again clears the message and the marker",
         [&] {
             send("onPageStarted", {{"url", page}});
         },
         "loading"},
        {"page finished",
         [&] {
             send("onPageFinished", {{"url", page}});
         },
         "idle loaded"},
        {"going back fails",
         [&] {
             native.script("goBack", Answer::error("E", "no"));
             tab.state.navigate(BrowserTabState::Navigation::back);
             drainEvents();
         },
         "idle loaded | Не удалось открыть страницу."},
        {"page finished with a message shown is not loaded",
         [&] {
             send("onPageFinished", {{"url", page}});
         },
         "idle | Не удалось открыть страницу."},
        {"page started, finished",
         [&] {
             send("onPageStarted", {{"url", page}});
             send("onPageFinished", {{"url", page}});
         },
         "idle loaded"},
        {"the marker script fails",
         [&] {
             native.script("runJavaScript", Answer::error("E", "no"));
             tab.state.mark(true);
             drainEvents();
         },
         "idle loaded | Не удалось включить разметку страницы."},
        {"refused text", [&] { tab.state.open(QStringLiteral("ftp://example.org/")); },
         "idle loaded | Введите адрес сайта с HTTP или HTTPS."},
        {"a script address typed", [&] { tab.state.open(QStringLiteral("javascript:alert(1)")); },
         "idle loaded | Введите адрес сайта с HTTP или HTTPS."},
        {"blank text does nothing", [&] { tab.state.open(QStringLiteral("   ")); },
         "idle loaded | Введите адрес сайта с HTTP или HTTPS."},
    };
    for (const Step &step : steps) {
        step.run();
        EXPECT_EQ(describe(tab.state), step.expected) << step.what;
    }
    EXPECT_EQ(tab.loaded.size(), 3u) << "each finished page without a message is recorded once";
}

TEST_F(BrowserTabStateTest, ASlowPageShowsItsMessageAndIsNotRecorded)
{
    tab.state.setLoadTimeout(std::chrono::milliseconds(50));
    openAndWait(QStringLiteral("example.org"));
    ASSERT_TRUE(waitUntil([&] { return !tab.state.isLoading(); }));
    EXPECT_EQ(describe(tab.state), "idle | Страница отвечает слишком долго. Обновите её.");
    send("onPageFinished", {{"url", "https://example.org"}});
    EXPECT_EQ(describe(tab.state), "idle | Страница отвечает слишком долго. Обновите её.");
    EXPECT_TRUE(tab.loaded.empty());
    tab.state.mark(true);
    drainEvents();
    EXPECT_TRUE(native.callsOf("runJavaScript").empty()) << "no marker without a loaded page";
}

TEST_F(BrowserTabStateTest, AFailedLoadDropsTheControllerAndTheNextOpenMakesANewOne)
{
    openAndWait(QStringLiteral("example.org"));
    ASSERT_TRUE(waitUntil([&] { return tab.state.controller()->isReady(); }));
    native.script("loadRequest", Answer::error("E", "no"));
    tab.state.open(QStringLiteral("example.net"));
    ASSERT_TRUE(waitUntil([&] { return tab.state.controller() == nullptr; }));
    EXPECT_EQ(describe(tab.state), "idle | Не удалось запустить встроенный браузер.");
    EXPECT_EQ(tab.view, nullptr) << "the start page is shown again";
    EXPECT_FALSE(tab.state.canGoBack());
    ASSERT_TRUE(waitUntil([&] { return !native.callsOf("dispose").empty(); }));

    native.clear();
    openAndWait(QStringLiteral("example.com"));
    EXPECT_NE(tab.state.controller(), nullptr);
    EXPECT_EQ(describe(tab.state), "loading");
    EXPECT_EQ(native.callsOf("create").size(), 1u);
    EXPECT_EQ(lastLoaded(), "https://example.com");
}

TEST_F(BrowserTabStateTest, NavigationGoesOnlyToWebAddresses)
{
    openAndWait(QStringLiteral("example.org"));
    struct Case
    {
        const char *url;
        bool allowed;
    };
    const Case cases[] = {
        {"https://example.org/next", true},
        {"http://example.org:8080/", true},
        {"mailto:someone@example.org", false},
        {"javascript:alert(1)", false},
        {"https://user@example.org/", false},
        {"https://user:secret@example.org/", false},
        {"file:///etc/passwd", false},
        {"about:blank", false},
        {"", false},
    };
    for (const Case &c : cases) {
        std::optional<bool> answer;
        native.sendEvent("onNavigationRequest",
                         EncodableValue(EncodableMap{{"controllerId", tab.id()}, {"url", c.url}}),
                         [&](const engine::ChannelReply &reply) {
                             if (const auto *flag = reply.value.getIf<bool>())
                                 answer = *flag;
                         });
        drainEvents();
        ASSERT_TRUE(answer) << c.url;
        EXPECT_EQ(*answer, c.allowed) << c.url;
    }
    EXPECT_EQ(describe(tab.state), "loading") << "a prevented navigation shows no message";
}

TEST_F(BrowserTabStateTest, LocationsGiveTheQueryOrTheHostAsLabel)
{
    openAndWait(QStringLiteral("two words"));
    EXPECT_EQ(tab.address, QStringLiteral("two words")) << "the words, not the results address";
    ASSERT_FALSE(tab.visits.empty());
    EXPECT_EQ(tab.visits.back().label, QStringLiteral("two words"));
    EXPECT_EQ(tab.visits.back().address,
              searchResults(SearchProvider::yandex, u"two words").toString());

    struct Case
    {
        QString url;
        QString label;
        QString address;
    };
    const QString pair = QString::fromUtf16(u"\U0001F600");
    const QString longQuery = QString(511, u'a') + pair;
    const QString results = searchResults(SearchProvider::google, longQuery).toString();
    const Case cases[] = {
        {QStringLiteral("https://Example.ORG/page?x=1"), QStringLiteral("example.org"),
         QStringLiteral("https://Example.ORG/page?x=1")},
        {searchResults(SearchProvider::duckDuckGo, u"cats").toString(), QStringLiteral("cats"),
         QStringLiteral("cats")},
        {searchResults(SearchProvider::brave, u"  ").toString(), searchHost(SearchProvider::brave),
         QStringLiteral("  ")},
        // 513 units: cut to 511 rather than between the two halves of the pair.
        {results, QString(511, u'a'), longQuery},
        {QStringLiteral("about:blank"), QString(), QString()},
        {QStringLiteral("data:text/html,hi"), QString(), QString()},
    };
    for (const Case &c : cases) {
        tab.visits.clear();
        tab.address.clear();
        send("onUrlChange", {{"url", c.url.toStdString()}});
        if (c.label.isNull()) {
            EXPECT_TRUE(tab.visits.empty()) << c.url.toStdString();
            EXPECT_TRUE(tab.address.isNull()) << c.url.toStdString();
            continue;
        }
        ASSERT_EQ(tab.visits.size(), 1u) << c.url.toStdString();
        EXPECT_EQ(tab.visits.back().label, c.label) << c.url.toStdString();
        EXPECT_EQ(tab.visits.back().address, c.url);
        EXPECT_EQ(tab.address, c.address) << c.url.toStdString();
    }
}

TEST_F(BrowserTabStateTest, AnInactiveTabLoadsItsInitialPageOnlyWhenShown)
{
    tab.state.setInitial(
        BrowserVisit{QStringLiteral("https://example.org/"), QStringLiteral("example.org")});
    drainEvents();
    EXPECT_EQ(tab.state.controller(), nullptr);
    EXPECT_TRUE(native.calls().empty());
    tab.state.setActive(true);
    ASSERT_TRUE(waitUntil([&] { return !native.callsOf("loadRequest").empty(); }));
    EXPECT_EQ(lastLoaded(), "https://example.org/");
}

TEST_F(BrowserTabStateTest, TheMarkerScriptCarriesTheInkAndNothingElse)
{
    openAndWait(QStringLiteral("example.org"));
    send("onPageFinished", {{"url", "https://example.org"}});
    tab.state.mark(true, false, QColor::fromRgba(kMarkerColors[2].argb));
    drainEvents();
    EXPECT_EQ(tab.state.markerColor(), QColor::fromRgba(0xFF4B8AFF));
    tab.state.mark(false, true);
    drainEvents();
    const auto calls = native.callsOf("runJavaScript");
    ASSERT_EQ(calls.size(), 2u);
    const auto script = [&](std::size_t i) {
        return QString::fromStdString(*calls[i].argument("script")->getIf<std::string>());
    };
    EXPECT_EQ(script(0), markerScript(true, QColor::fromRgba(0xFF4B8AFF), false));
    EXPECT_EQ(script(1), markerScript(false, QColor::fromRgba(0xFF4B8AFF), true));
    EXPECT_FALSE(tab.state.isMarking());
}

TEST(PageMarker, InkIsSixLowerCaseDigits)
{
    const struct
    {
        QRgb argb;
        const char *ink;
    } cases[] = {{0xFFFFB700, "#ffb700"},
                 {0xFFF05454, "#f05454"},
                 {0xFF4B8AFF, "#4b8aff"},
                 {0xFF21B978, "#21b978"},
                 {0x80010203, "#010203"}};
    for (const auto &c : cases)
        EXPECT_EQ(markerInk(QColor::fromRgba(c.argb)), QLatin1String(c.ink));
    const QString script = markerScript(true, QColor::fromRgba(0xFF21B978), false);
    EXPECT_TRUE(script.contains(QLatin1String("var enabled = true, ink = \"#21b978\", "
                                              "clear = false;")));
    EXPECT_FALSE(script.contains(QRegularExpression(QStringLiteral("%\\d"))))
        << "every placeholder is filled";
}

// Without the native plug-in the web view stays empty, no page event comes, and the load ends
// with the slow-page message.
TEST(BrowserTabStateWithoutPlugIn, ALoadEndsWithTheSlowPageMessage)
{
    TabHarness tab;
    tab.state.setLoadTimeout(std::chrono::milliseconds(100));
    tab.state.open(QStringLiteral("example.org"));
    EXPECT_TRUE(tab.state.isLoading());
    ASSERT_TRUE(waitUntil([&] { return !tab.state.isLoading(); }));
    EXPECT_EQ(describe(tab.state), "idle | Страница отвечает слишком долго. Обновите её.");
    EXPECT_NE(tab.state.controller(), nullptr);
}
