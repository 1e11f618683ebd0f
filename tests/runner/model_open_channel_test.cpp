/*
 * Connects both ends of the model opening channel through an in-process messenger and checks how
 * queued paths reach the application. The runner end announces that something is available, and
 * the application then fetches paths one at a time with "next" until it gets null. Replies need a
 * running event loop, which the helper call() provides.
 */
#include "runner/model_open_channel.h"

#include "platform/engine/in_process_messenger.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace corvel::runner {
namespace {

// Calls a method from the application's end and waits for the reply.
engine::ChannelReply call(engine::MethodChannel &channel, const std::string &method)
{
    std::optional<engine::ChannelReply> reply;
    channel.invokeMethod(method, {}, [&](const engine::ChannelReply &r) { reply = r; });
    // Limited to 1000 passes of up to 5 ms, so a lost reply fails the test instead of hanging it.
    for (int i = 0; i < 1000 && !reply; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return reply.value_or(engine::ChannelReply{});
}

TEST(ModelOpenChannel, NextGivesThePathsInArrivalOrderThenNull)
{
    engine::InProcessMessenger messenger;
    // Declared before the channel that uses it, and therefore destroyed after it.
    ModelOpenQueue queue;
    ModelOpenChannel runnerEnd(messenger.platform(), queue);
    engine::MethodChannel app(messenger.application(), kModelOpenChannel);

    int available = 0;
    app.setMethodCallHandler([&](const engine::MethodCall &c, engine::MethodResult result) {
        available += c.method == "available";
        result.success();
    });
    for (const char *path : {"/m/a.corvel", "/m/b.corvel"}) {
        ASSERT_TRUE(queue.offer(path));
        runnerEnd.notifyAvailable();
    }
    for (const char *expected : {"/m/a.corvel", "/m/b.corvel"}) {
        const engine::ChannelReply reply = call(app, "next");
        ASSERT_EQ(reply.kind, engine::ChannelReply::Kind::success);
        EXPECT_EQ(std::get<std::string>(reply.value), expected);
    }
    // An empty queue is a normal answer: the call succeeds and carries no value.
    const engine::ChannelReply empty = call(app, "next");
    ASSERT_EQ(empty.kind, engine::ChannelReply::Kind::success);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(empty.value));
    // Read only after the calls to "next", whose event processing also lets the two announcements
    // arrive.
    EXPECT_EQ(available, 2);

    EXPECT_EQ(call(app, "open").kind, engine::ChannelReply::Kind::notImplemented);
}

TEST(ModelOpenChannel, NoCallReachesTheQueueOnceTheRunnerEndIsGone)
{
    engine::InProcessMessenger messenger;
    ModelOpenQueue queue;
    ASSERT_TRUE(queue.offer("/m/a.corvel"));
    engine::MethodChannel app(messenger.application(), kModelOpenChannel);
    {
        // The block destroys the runner end before the call. The reply is then missingHandler,
        // unlike the notImplemented that a live end gives for an unknown method, and the path
        // stays queued.
        ModelOpenChannel runnerEnd(messenger.platform(), queue);
    }
    EXPECT_EQ(call(app, "next").kind, engine::ChannelReply::Kind::missingHandler);
    EXPECT_EQ(queue.size(), 1);
}

} // namespace
} // namespace corvel::runner
