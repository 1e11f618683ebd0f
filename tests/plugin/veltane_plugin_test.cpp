/*
 * Exercises the plug-in through its method channel: encoded calls go in, are routed by controller
 * id to a view on the scripted browser engine, and come back as decoded answers and recorded
 * events. Tests compare those answers and events with the state of the fake engine and the texture
 * registrar. Where order matters, they use send for several calls and settle only afterwards, so
 * that the calls arrive before the environment has answered. The last two tests bypass the harness
 * to check the C entry point and the user data folder rules.
 */
#include "plugin/veltane_plugin_c_api.h"
#include "tests/plugin/plugin_harness.h"

#include <gtest/gtest.h>

namespace corvel::plugin::testing {
namespace {

using Kind = MethodResponse::Kind;

// A failed ASSERT leaves only this helper, so the calling test carries on with its next check.
void expectError(const std::optional<MethodResponse> &response, const std::string &message)
{
    ASSERT_TRUE(response);
    ASSERT_EQ(response->kind, Kind::error);
    EXPECT_EQ(response->error.code, "INVALID_ARGS");
    EXPECT_EQ(response->error.message.value_or(""), message);
    EXPECT_TRUE(response->error.details.isNull());
}

// A null success differs from both an error and notImplemented. An absent response fails too, so
// this also proves that the call was answered.
void expectNull(const std::optional<MethodResponse> &response)
{
    ASSERT_TRUE(response);
    EXPECT_EQ(response->kind, Kind::success);
    EXPECT_TRUE(response->value.isNull());
}

TEST(PluginDispatch, ArgumentsThatAreNotAMapAreRefusedForEveryMethod)
{
    PluginHarness harness;
    for (const char *method : {"create", "dispose", "loadRequest", "setCookie", "clearCookies"}) {
        // Null, a string and a list cover absent and mistyped arguments. clearCookies needs no
        // controller id, yet it has to refuse them as well.
        for (const EncodableValue &args :
             {EncodableValue(), EncodableValue("x"), EncodableValue(EncodableList{})})
            expectError(harness.call(method, args), "Expected argument map");
    }
}

TEST(PluginDispatch, AControllerIdMustBeAnInteger)
{
    PluginHarness harness;
    // The id is absent, a double and a string in turn; even the whole number 1.0 is not accepted
    // as an integer.
    for (const EncodableMap &args : {EncodableMap{}, EncodableMap{{"controllerId", 1.0}},
                                     EncodableMap{{"controllerId", "1"}}}) {
        for (const char *method : {"create", "dispose", "canGoBack"})
            expectError(harness.call(method, EncodableValue(args)), "Missing controllerId");
    }
}

TEST(PluginDispatch, CallsForUnknownViewsAnswerNull)
{
    PluginHarness harness;
    expectNull(harness.viewCall(7, "canGoBack"));
    expectNull(harness.viewCall(7, "dispose"));
    // The view is looked up before the method name is judged, so an unknown method on an unknown
    // view gives null, not notImplemented.
    expectNull(harness.viewCall(7, "noSuchMethod"));
}

TEST(PluginDispatch, CreateAnswersTheTextureAndTheViewAnnouncesItself)
{
    PluginHarness harness;
    const std::int64_t texture = harness.create(3);
    EXPECT_GE(texture, 0);
    EXPECT_TRUE(harness.textures().isRegistered(texture));
    ASSERT_NE(harness.lastEvent("onViewCreated"), nullptr);
    EXPECT_EQ(*harness.lastEvent("onViewCreated")->map.find("controllerId"),
              EncodableValue(std::int64_t(3)));
    EXPECT_EQ(harness.fake->environmentStarts, 1);
    // The harness was given no folder, so it passed its own temporary one ending in /profile.
    EXPECT_TRUE(harness.fake->userDataFolders.front().endsWith("/profile"));
    expectNull(harness.viewCall(3, "setSize", {{"width", 10}, {"height", 20}}));
    EXPECT_EQ(harness.fake->controller(0)->bounds, QSize(10, 20));
    // View 3 exists, so this time the unknown name reaches the view and is reported as
    // notImplemented.
    const auto unknown = harness.viewCall(3, "noSuchMethod");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->kind, Kind::notImplemented);
}

TEST(PluginDispatch, CreateWithAnIdInUseReplacesTheOldView)
{
    PluginHarness harness;
    const std::int64_t first = harness.create(1);
    const std::int64_t second = harness.create(1);
    EXPECT_NE(first, second);
    // Replacing a view must also give back its texture, or the registrar would keep an entry that
    // nothing feeds.
    EXPECT_FALSE(harness.textures().isRegistered(first));
    EXPECT_TRUE(harness.textures().isRegistered(second));
    EXPECT_EQ(harness.fake->controller(0), nullptr); // released by the disposed view
    // The fake numbers controllers in creation order: 0 belonged to the replaced view, 1 belongs
    // to its successor.
    ASSERT_NE(harness.fake->controller(1), nullptr);
    EXPECT_EQ(harness.fake->environmentStarts, 1);
}

TEST(PluginDispatch, WithoutGraphicsCreateAnswersMinusOneAndMakesNoView)
{
    int setUps = 0;
    // The callable reports that graphics are unavailable and counts how often it is asked.
    PluginHarness harness({[&] {
                               ++setUps;
                               return false;
                           },
                           {}});
    EXPECT_EQ(harness.create(1), -1);
    EXPECT_EQ(harness.create(1), -1);
    EXPECT_EQ(setUps, 1); // the set-up result holds for the plug-in's life
    EXPECT_EQ(harness.fake->environmentStarts, 0);
    // Null shows that no view was kept. A view that exists but failed its set-up would answer
    // false here.
    expectNull(harness.viewCall(1, "canGoBack"));
}

TEST(PluginDispatch, TwoCreatesBeforeTheEnvironmentShareOneCreation)
{
    PluginHarness harness;
    // The reply callback shares ownership of its slot, so an answer that arrives late still has
    // somewhere valid to go.
    auto a = std::make_shared<std::optional<MethodResponse>>();
    auto b = std::make_shared<std::optional<MethodResponse>>();
    harness.send("create", EncodableMap{{"controllerId", 1}}, a);
    harness.send("create", EncodableMap{{"controllerId", 2}}, b);
    settle();
    ASSERT_TRUE(*a && *b);
    EXPECT_EQ(harness.fake->environmentStarts, 1);
    std::vector<std::int64_t> created;
    for (const Event &event : harness.events) {
        if (event.name == "onViewCreated")
            created.push_back(event.map.find("controllerId")->integerValue());
    }
    // The single environment serves the waiting views in the order in which they were created.
    EXPECT_EQ(created, (std::vector<std::int64_t>{1, 2}));
}

TEST(PluginDispatch, ViewsAnnounceThemselvesInOrderOnceTheyCanRender)
{
    PluginHarness harness;
    harness.fake->renderTurns = 6; // engine views get their render surface late
    std::vector<std::shared_ptr<std::optional<MethodResponse>>> answers;
    for (const std::int64_t id : {10, 11, 12}) {
        answers.push_back(std::make_shared<std::optional<MethodResponse>>());
        harness.send("create", EncodableMap{{"controllerId", id}}, answers.back());
    }
    // Sent while view 11 still waits for its render surface, so the call has to be held and
    // answered later.
    auto title = std::make_shared<std::optional<MethodResponse>>();
    harness.send("getTitle", EncodableMap{{"controllerId", 11}}, title);
    settle();
    std::vector<std::int64_t> created;
    for (const Event &event : harness.events) {
        if (event.name == "onViewCreated")
            created.push_back(event.map.find("controllerId")->integerValue());
    }
    EXPECT_EQ(created, (std::vector<std::int64_t>{10, 11, 12}));
    ASSERT_TRUE(*title);
    EXPECT_EQ((*title)->value, EncodableValue("")); // answered by a live view, not a failed one

    // Each view's frames reach its own texture.
    const QRgb colours[] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};
    // Answers and fake controllers share an index because both follow the order of the create
    // calls. The three distinct colours expose a frame that ends up in another view's texture.
    for (std::size_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(*answers[i]);
        QImage frame(4, 3, QImage::Format_ARGB32);
        frame.fill(colours[i]);
        ASSERT_NE(harness.fake->controller(i), nullptr);
        harness.fake->controller(i)->deliverFrame(frame);
    }
    for (std::size_t i = 0; i < 3; ++i) {
        const std::int64_t texture = (*answers[i])->value.integerValue();
        // Frames reach the registrar on its raster thread, so the test has to poll; the image
        // stays null until the first one arrives.
        EXPECT_TRUE(waitUntilFor([&] {
            const QImage frame = harness.textures().frame(texture);
            return !frame.isNull() && frame.pixel(1, 1) == colours[i];
        })) << "view "
            << i;
    }
}

TEST(PluginDispatch, AViewThatNeverCanRenderFailsItsSetUp)
{
    PluginHarness harness;
    harness.fake->renderTurns = -1;
    // With -1 the render surface never comes, so this limit is what ends the set-up. It is short
    // to keep the test quick.
    harness.fake->renderWaitLimit = std::chrono::milliseconds(30);
    auto title = std::make_shared<std::optional<MethodResponse>>();
    harness.send("create", EncodableMap{{"controllerId", 1}},
                 std::make_shared<std::optional<MethodResponse>>());
    harness.send("getTitle", EncodableMap{{"controllerId", 1}}, title);
    // The limit is measured in real time, and the rounds of settle could be over before it
    // expires.
    ASSERT_TRUE(waitUntilFor([&] { return title->has_value(); }));
    expectNull(*title);
    EXPECT_EQ(harness.lastEvent("onViewCreated"), nullptr);
}

TEST(PluginDispatch, AFailedEnvironmentFailsQueuedAndLaterCallsAndIsRetried)
{
    PluginHarness harness;
    harness.fake->creationFails = true;
    // Queued before the environment answers.
    auto create = std::make_shared<std::optional<MethodResponse>>();
    auto back = std::make_shared<std::optional<MethodResponse>>();
    auto scroll = std::make_shared<std::optional<MethodResponse>>();
    auto script = std::make_shared<std::optional<MethodResponse>>();
    harness.send("create", EncodableMap{{"controllerId", 1}}, create);
    harness.send("canGoBack", EncodableMap{{"controllerId", 1}}, back);
    harness.send("getScrollPosition", EncodableMap{{"controllerId", 1}}, scroll);
    harness.send("runJavaScriptReturningResult", EncodableMap{{"controllerId", 1}, {"script", "1"}},
                 script);
    settle();
    ASSERT_TRUE(*back && *scroll && *script);
    // A failed view answers with each method's own neutral value: false for canGoBack, the origin
    // for the scroll position and null for a script result.
    EXPECT_EQ((*back)->value, EncodableValue(false));
    EXPECT_EQ((*scroll)->value, EncodableValue(EncodableMap{{"x", 0.0}, {"y", 0.0}}));
    EXPECT_TRUE((*script)->value.isNull());
    EXPECT_EQ(harness.lastEvent("onViewCreated"), nullptr);

    // Later calls to the failed view are answered at once, not held until disposal.
    const auto later = harness.viewCall(1, "canGoForward");
    ASSERT_TRUE(later);
    EXPECT_EQ(later->value, EncodableValue(false));

    harness.fake->creationFails = false;
    harness.create(2);
    // A failed environment is not remembered: the second create starts another one. The graphics
    // set-up result, by contrast, is kept.
    EXPECT_EQ(harness.fake->environmentStarts, 2);
    EXPECT_NE(harness.lastEvent("onViewCreated"), nullptr);
}

TEST(PluginDispatch, AnEnvironmentThatCannotStartFailsTheView)
{
    PluginHarness harness;
    // Here starting the environment itself fails, where creationFails lets the start go ahead and
    // reports the failure afterwards. The view must end up failed either way.
    harness.fake->startFails = true;
    harness.create(1);
    const auto title = harness.viewCall(1, "getTitle");
    expectNull(title);
    EXPECT_EQ(harness.lastEvent("onViewCreated"), nullptr);
}

TEST(PluginDispatch, CookiesBeforeAnyViewWaitForTheFirstOne)
{
    PluginHarness harness;
    // No path is given, so the expected command below shows the default of "/".
    const EncodableMap cookie{{"name", "s"}, {"value", "1"}, {"domain", "a.test"}};
    // The answer comes at once, although the cookie itself waits for a view to carry it.
    expectNull(harness.call("setCookie", EncodableValue(cookie)));
    harness.create(5);
    ASSERT_NE(harness.fake->view(), nullptr);
    EXPECT_EQ(harness.fake->view()->devToolsCalls,
              QStringList{"Network.setCookie "
                          "{\"name\":\"s\",\"value\":\"1\",\"domain\":\"a.test\",\"path\":\"/\"}"});
}

TEST(PluginDispatch, ClearCookiesBeforeAnyViewDropsTheQueue)
{
    PluginHarness harness;
    harness.call("setCookie", EncodableMap{{"name", "s"}, {"domain", "a.test"}});
    const auto cleared = harness.call("clearCookies", EncodableMap{});
    ASSERT_TRUE(cleared);
    // False because there was no live view whose cookies could be cleared; the queued cookie is
    // dropped all the same.
    EXPECT_EQ(cleared->value, EncodableValue(false));
    harness.create(1);
    // A cookie left in the queue would appear here as a Network.setCookie call.
    EXPECT_TRUE(harness.fake->view()->devToolsCalls.isEmpty());
}

TEST(PluginDispatch, CookiesGoToTheSmallestLiveView)
{
    PluginHarness harness;
    harness.create(9);
    // Created second but with the smaller id, so choosing by creation order would pick the wrong
    // view.
    harness.create(4);
    const auto cleared = harness.call("clearCookies", EncodableMap{});
    ASSERT_TRUE(cleared);
    EXPECT_EQ(cleared->value, EncodableValue(true));
    // Index 0 is the view with id 9 and index 1 the one with id 4.
    EXPECT_TRUE(harness.fake->view(0)->devToolsCalls.isEmpty());
    EXPECT_EQ(harness.fake->view(1)->devToolsCalls, QStringList{"Network.clearBrowserCookies {}"});
}

TEST(PluginDispatch, CookiesSkipAViewWhoseSetUpFailed)
{
    PluginHarness harness;
    harness.fake->controllerFails = true;
    // View 1 stays known to the plug-in and has the smallest id, but without a controller it
    // cannot carry out a cookie command.
    harness.create(1);
    harness.fake->controllerFails = false;
    harness.create(2);
    harness.call("clearCookies", EncodableMap{});
    // The failed create made no engine view, so index 0 belongs to id 2.
    ASSERT_NE(harness.fake->view(0), nullptr);
    EXPECT_EQ(harness.fake->view(0)->devToolsCalls, QStringList{"Network.clearBrowserCookies {}"});
}

TEST(PluginDispatch, ThirtyTwoAndSixtyFourBitIdsAddressTheSameView)
{
    PluginHarness harness;
    // The id goes in as 64 bits here and as 32 bits in the next call. Both have to find the same
    // view, so the lookup must compare numbers, not value types.
    harness.call("create", EncodableMap{{"controllerId", EncodableValue(std::int64_t(12))}});
    harness.call("loadRequest",
                 EncodableMap{{"controllerId", std::int32_t(12)}, {"url", "https://a.test/"}});
    ASSERT_NE(harness.fake->view(), nullptr);
    EXPECT_EQ(harness.fake->view()->source(), "https://a.test/");
}

TEST(PluginDispatch, DisposeTwiceDoesTheWorkOnceAndFailsQueuedCallsOnce)
{
    PluginHarness harness;
    harness.fake->controllerFails = false;
    auto create = std::make_shared<std::optional<MethodResponse>>();
    harness.send("create", EncodableMap{{"controllerId", 1}}, create);
    settle();
    const std::int64_t texture = (*create)->value.integerValue();
    // A second view whose calls wait for an environment that has not answered yet.
    PluginHarness waiting;
    int answers = 0;
    auto back = std::make_shared<std::optional<MethodResponse>>();
    // All four calls are sent before the loop is pumped, so both disposals arrive while canGoBack
    // is still waiting.
    waiting.send("create", EncodableMap{{"controllerId", 1}},
                 std::make_shared<std::optional<MethodResponse>>());
    waiting.send("canGoBack", EncodableMap{{"controllerId", 1}}, back);
    waiting.send("dispose", EncodableMap{{"controllerId", 1}},
                 std::make_shared<std::optional<MethodResponse>>());
    waiting.send("dispose", EncodableMap{{"controllerId", 1}},
                 std::make_shared<std::optional<MethodResponse>>());
    settle();
    if (*back)
        ++answers;
    EXPECT_EQ(answers, 1);
    // Disposal answers a waiting call with the same neutral value as a failed set-up does.
    EXPECT_EQ((*back)->value, EncodableValue(false));
    // When the environment answers later, the disposed view must not come back to life and
    // announce itself.
    EXPECT_EQ(waiting.lastEvent("onViewCreated"), nullptr);

    expectNull(harness.viewCall(1, "dispose"));
    // The view is gone by now, so this is answered like any call for an unknown id.
    expectNull(harness.viewCall(1, "dispose"));
    EXPECT_FALSE(harness.textures().isRegistered(texture));
    expectNull(harness.viewCall(1, "canGoBack"));
}

TEST(PluginDispatch, DestroyingThePluginStopsEveryView)
{
    PluginHarness harness;
    const std::int64_t texture = harness.create(1);
    // The registrar belongs to the harness and outlives the plug-in, so it can still be asked
    // about the texture.
    harness.destroyPlugin();
    EXPECT_FALSE(harness.textures().isRegistered(texture));
}

TEST(PluginRegistration, TheExportedEntryServesTheWebViewChannel)
{
    engine::InProcessMessenger messenger;
    std::optional<MethodResponse> answer;
    {
        // The messenger lives outside this block and the registrar inside it, so the channel can
        // be tried again once the registrar is destroyed.
        engine::TextureRegistrar textures;
        engine::PluginRegistrar registrar(messenger.platform(), textures);
        VeltanePluginCApiRegisterWithRegistrar(&registrar);
        // A call that is refused for its arguments proves that the plug-in's handler is installed,
        // without creating a view.
        messenger.application().send(
            kChannel,
            engine::StandardMethodCodec::encodeMethodCall({"dispose", EncodableValue("x")}),
            [&](std::optional<engine::Bytes> reply) {
                if (reply)
                    answer = engine::StandardMethodCodec::decodeEnvelope(*reply);
            });
        settle();
        expectError(answer, "Expected argument map");
    }
    // Once the registrar is gone, so is the plug-in and its handler.
    bool missing = false;
    // With no handler on the channel the reply is empty of any value, unlike an encoded answer.
    messenger.application().send(
        kChannel, engine::StandardMethodCodec::encodeMethodCall({"dispose", EncodableMap{}}),
        [&](std::optional<engine::Bytes> reply) { missing = !reply.has_value(); });
    settle();
    EXPECT_TRUE(missing);
}

TEST(UserDataFolder, FollowsTheDataHomeRules)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    const struct
    {
        // An absolute data home is used as it is; an empty or relative one gives way to
        // .local/share under home. The last folder is the program's file name with its extension
        // kept, as in run.bin, or app when the program path is empty.
        QString xdg, home, program, expected;
    } cases[] = {
        {root + "/data", root, "/usr/bin/corvel", root + "/data/veltane/corvel"},
        {"", root, "/usr/bin/corvel", root + "/.local/share/veltane/corvel"},
        {"relative", root, "/opt/x/run.bin", root + "/.local/share/veltane/run.bin"},
        {root + "/d", root, "", root + "/d/veltane/app"},
    };
    for (const auto &c : cases) {
        const QString folder = userDataFolderFor(c.xdg, c.home, c.program);
        EXPECT_EQ(folder, c.expected);
        // The function also creates the folder, not just its name.
        EXPECT_TRUE(QFileInfo(folder).isDir()) << folder.toStdString();
    }
}

} // namespace
} // namespace corvel::plugin::testing
