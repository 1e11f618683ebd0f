/*
 * Exercises method calls between the two ends of an in-process messenger, from the typed channel
 * down to raw bytes. A call made on one end is queued, reaches the other end's handler through the
 * Qt event loop, and its answer returns to the caller's callback in the same way. Tests therefore
 * send, call drain, and then look at what the callbacks stored. The last two tests use the
 * messenger without channels to check lifetime and single answers.
 */
#include "platform/engine/in_process_messenger.h"
#include "platform/engine/method_channel.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace corvel::engine;

namespace {

// One pass may not be enough, since handling a call can queue its reply as a further event. Twenty
// passes leave room for such chains without waiting on a condition that might never come true.
void drain()
{
    for (int round = 0; round < 20; ++round)
        QCoreApplication::processEvents();
}

class MethodChannelTest : public ::testing::Test
{
protected:
    // Declared before the channels because they are built on its two ends, and so also destroyed
    // after them.
    InProcessMessenger messenger;
    MethodChannel app{messenger.application(), "test/channel"};
    MethodChannel native{messenger.platform(), "test/channel"};
};

} // namespace

TEST_F(MethodChannelTest, CallsArriveInOrderFromTheEventLoopAndNeverInsideTheSend)
{
    std::vector<std::string> seen;
    native.setMethodCallHandler([&](const MethodCall &call, MethodResult result) {
        seen.push_back(call.method + ":" + std::to_string(call.arguments.integerValue()));
        result.success();
    });
    for (int i = 0; i < 5; ++i)
        app.invokeMethod("m", EncodableValue(i));
    // Sending has merely queued the five calls. A handler run from inside invokeMethod would
    // already have filled the list.
    EXPECT_TRUE(seen.empty());
    drain();
    EXPECT_EQ(seen, (std::vector<std::string>{"m:0", "m:1", "m:2", "m:3", "m:4"}));
}

TEST_F(MethodChannelTest, RepliesKeepTheirKinds)
{
    native.setMethodCallHandler([](const MethodCall &call, MethodResult result) {
        if (call.method == "value")
            result.success(EncodableMap{{"x", 1.5}});
        else if (call.method == "error")
            result.error("JS_ERROR", "ExecuteScript failed", EncodableValue(7));
        else
            result.notImplemented();
    });
    struct Case
    {
        const char *method;
        ChannelReply::Kind kind;
    };
    const Case cases[] = {{"value", ChannelReply::Kind::success},
                          {"error", ChannelReply::Kind::error},
                          {"other", ChannelReply::Kind::notImplemented}};
    std::vector<ChannelReply> replies(std::size(cases));
    // The index is captured by value because the callbacks run in drain, after the loop variable
    // is gone. The vector has its full size beforehand, so each callback writes to a slot that
    // exists.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        app.invokeMethod(cases[i].method, {}, [&, i](const ChannelReply &r) { replies[i] = r; });
    drain();
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(replies[i].kind, cases[i].kind) << cases[i].method;
    // The payload has to survive along with the kind: the map for success, and the code, message
    // and details for the error.
    EXPECT_EQ(replies[0].value, EncodableValue(EncodableMap{{"x", 1.5}}));
    EXPECT_EQ(replies[1].error.code, "JS_ERROR");
    EXPECT_EQ(replies[1].error.message, "ExecuteScript failed");
    EXPECT_EQ(replies[1].error.details, EncodableValue(7));
}

TEST_F(MethodChannelTest, AChannelWithoutAHandlerIsToldApartFromNotImplemented)
{
    std::optional<ChannelReply> reply;
    // No handler has been set on the native end, yet the caller still gets a reply, with a kind
    // that differs from a handler saying notImplemented.
    app.invokeMethod("create", EncodableMap{}, [&](const ChannelReply &r) { reply = r; });
    drain();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->kind, ChannelReply::Kind::missingHandler);

    // Removing a handler makes the channel missing again.
    native.setMethodCallHandler([](const MethodCall &, MethodResult r) { r.notImplemented(); });
    // The handler just installed would answer notImplemented, so a missingHandler reply below
    // shows that null really removed it.
    native.setMethodCallHandler(nullptr);
    reply.reset();
    app.invokeMethod("create", EncodableMap{}, [&](const ChannelReply &r) { reply = r; });
    drain();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->kind, ChannelReply::Kind::missingHandler);
}

TEST_F(MethodChannelTest, EachEndHasItsOwnHandlerOnTheSameName)
{
    std::vector<std::string> seen;
    app.setMethodCallHandler([&](const MethodCall &call, MethodResult result) {
        seen.push_back("app got " + call.method);
        result.success(true);
    });
    native.setMethodCallHandler([&](const MethodCall &call, MethodResult result) {
        seen.push_back("native got " + call.method);
        result.success(false);
    });
    // The two handlers give opposite answers, so a reply delivered to the wrong caller, or a call
    // looped back to its own end, would show up in these values.
    std::optional<EncodableValue> toNative, toApp;
    app.invokeMethod("create", {}, [&](const ChannelReply &r) { toNative = r.value; });
    native.invokeMethod("onViewCreated", {}, [&](const ChannelReply &r) { toApp = r.value; });
    drain();
    // Calls sent from opposite ends still arrive in the order they were sent.
    EXPECT_EQ(seen, (std::vector<std::string>{"native got create", "app got onViewCreated"}));
    EXPECT_EQ(toNative, EncodableValue(false));
    EXPECT_EQ(toApp, EncodableValue(true));
}

TEST_F(MethodChannelTest, HeldRepliesArriveWhenAnsweredAndOnlyTheFirstAnswerCounts)
{
    // Moving the result out of the handler keeps the call open after the handler returns, so the
    // answer can be given later.
    std::vector<MethodResult> held;
    native.setMethodCallHandler(
        [&](const MethodCall &, MethodResult result) { held.push_back(std::move(result)); });
    std::vector<int> order;
    int answers = 0;
    app.invokeMethod("first", {}, [&](const ChannelReply &r) {
        ++answers;
        order.push_back(static_cast<int>(r.value.integerValue()));
    });
    app.invokeMethod("second", {}, [&](const ChannelReply &r) {
        ++answers;
        order.push_back(static_cast<int>(r.value.integerValue()));
    });
    drain();
    ASSERT_EQ(held.size(), 2u);
    // Both calls have arrived, but neither caller hears anything until its result is used.
    EXPECT_TRUE(order.empty());
    // Answers go out in reverse order of the calls, and each must find its own callback: 2 arrives
    // before 1. The second answer on held[0] is dropped, so 99 appears nowhere and the count stays
    // at two.
    held[1].success(2);
    held[0].success(1);
    held[0].success(99);
    drain();
    EXPECT_EQ(order, (std::vector<int>{2, 1}));
    EXPECT_EQ(answers, 2);
}

TEST_F(MethodChannelTest, UndecodableTrafficBecomesErrorsNotCrashes)
{
    bool handlerRan = false;
    native.setMethodCallHandler([&](const MethodCall &, MethodResult r) {
        handlerRan = true;
        r.success();
    });
    std::optional<Bytes> rawReply;
    // Sent beneath the channel to bypass its encoder: a string tag and a length of 5, but a single
    // character, so the method name is cut short.
    messenger.application().send("test/channel", Bytes{0x07, 0x05, 'a'},
                                 [&](std::optional<Bytes> bytes) { rawReply = bytes; });
    drain();
    EXPECT_FALSE(handlerRan);
    // The sender still receives a reply with content. An empty one would decode as notImplemented
    // and hide the reason.
    ASSERT_TRUE(rawReply && !rawReply->empty());
    const auto response = StandardMethodCodec::decodeEnvelope(*rawReply);
    EXPECT_EQ(response.error.code, "MALFORMED_CALL");

    // A reply that cannot be decoded reaches the caller as an error.
    messenger.platform().setMessageHandler("test/raw", [](const Bytes &, BinaryResponder respond) {
        // The first byte announces success, but the value after it is a string tag without a size,
        // so the envelope cannot be decoded.
        respond(Bytes{0x00, 0x07});
    });
    MethodChannel rawChannel(messenger.application(), "test/raw");
    std::optional<ChannelReply> reply;
    rawChannel.invokeMethod("m", {}, [&](const ChannelReply &r) { reply = r; });
    drain();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->kind, ChannelReply::Kind::error);
    EXPECT_EQ(reply->error.code, "MALFORMED_REPLY");
}

TEST(InProcessMessenger, NothingRunsOnceTheMessengerIsGone)
{
    bool ran = false;
    // Lives outside the block so that a responder can outlast the messenger it came from.
    BinaryResponder late;
    {
        InProcessMessenger messenger;
        messenger.platform().setMessageHandler(
            "c", [&](const Bytes &, BinaryResponder respond) { late = std::move(respond); });
        messenger.application().send("c", Bytes{0}, [&](std::optional<Bytes>) { ran = true; });
        messenger.application().send("c", Bytes{1}, [&](std::optional<Bytes>) { ran = true; });
        // A single pass may let calls reach the handler, but the replies must not run the
        // callbacks. Leaving the block then destroys the messenger with work possibly still
        // pending.
        QCoreApplication::processEvents();
    }
    // An empty function throws when called, so the late answer is tried only if the handler got to
    // store a responder.
    if (late)
        late(Bytes{0, 0});
    drain();
    EXPECT_FALSE(ran);
}

TEST(InProcessMessenger, AResponderAnswersOnce)
{
    InProcessMessenger messenger;
    messenger.platform().setMessageHandler("c", [](const Bytes &, BinaryResponder respond) {
        respond(Bytes{1});
        respond(Bytes{2});
    });
    std::vector<Bytes> replies;
    messenger.application().send("c", Bytes{0},
                                 [&](std::optional<Bytes> reply) { replies.push_back(*reply); });
    drain();
    // The second respond call is ignored: one reply arrives, and it is the first one given.
    EXPECT_EQ(replies, std::vector<Bytes>{Bytes{1}});
}
