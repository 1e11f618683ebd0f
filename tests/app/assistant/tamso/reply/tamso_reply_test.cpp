/*
 * Checks that a reply generates text on a worker thread and delivers it through signals in the
 * event loop, closing with one end event however the run finishes. Most tests hand the reply a
 * small function in place of a model, attach a recorder, then pump events and compare the whole
 * recorded sequence. The recorder must be attached before events are pumped, or early deliveries
 * would be missed. Flags shared with a worker are atomics declared before the reply, so they
 * outlive the worker that the reply's destructor joins.
 */
#include "app/assistant/tamso/reply/tamso_reply.h"
#include "app/assistant/tamso/tamso_weights.h"
#include "tests/support/event_wait.h"
#include "tests/support/tamso_weights_writer.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>

namespace corvel {
namespace {

using namespace std::chrono_literals;

// Everything the reply delivers, in order.
struct Recorder
{
    std::vector<QString> events;

    // The lambdas hold this pointer, so a Recorder must not be copied or moved once connected.
    explicit Recorder(TamsoReply &reply)
    {
        QObject::connect(&reply, &TamsoReply::textChanged, &reply,
                         [this](TamsoReply *, const QString &t) { events.push_back("text:" + t); });
        QObject::connect(
            &reply, &TamsoReply::failed, &reply,
            [this](TamsoReply *, const QString &m) { events.push_back("error:" + m); });
        QObject::connect(&reply, &TamsoReply::finished, &reply,
                         [this](TamsoReply *) { events.push_back("end"); });
    }
    // Looks at the last event only; a second end or a late text is caught by comparing the full
    // list afterwards.
    bool ended() const { return !events.empty() && events.back() == "end"; }
};

// Runs the event loop until done() holds (or a generous deadline passes), then a little
// longer so that anything wrongly delivered late shows up.
template <typename Done> void pump(Done done)
{
    // A missed deadline is not reported here, so each caller has to check the outcome itself.
    corvel::testing::waitUntil(done);
    corvel::testing::runEventsFor(30);
}

// Shown for an exception thrown during generation, in place of the exception's own text.
const QString generationError = "error:Ошибка локальной генерации";

TEST(TamsoReply, DeliversTextsThenTheEnd)
{
    TamsoReply reply([](const TamsoEmit &emitText, std::stop_token) {
        emitText(u"При");
        emitText(u"Привет");
    });
    Recorder r(reply);
    pump([&] { return r.ended(); });
    EXPECT_EQ(r.events, (std::vector<QString>{"text:При", "text:Привет", "end"}));
    EXPECT_TRUE(reply.isStopped());
}

TEST(TamsoReply, ImmediateEndGivesNoText)
{
    TamsoReply reply([](const TamsoEmit &, std::stop_token) {});
    Recorder r(reply);
    pump([&] { return r.ended(); });
    EXPECT_EQ(r.events, std::vector<QString>{"end"});
}

TEST(TamsoReply, StopBeforeStartNeverRunsTheWorker)
{
    std::atomic<bool> ran{false};
    TamsoReply reply([&](const TamsoEmit &emitText, std::stop_token) {
        ran = true;
        emitText(u"x");
    });
    Recorder r(reply);
    // No events have run since construction, so the worker has not started yet; the end must still
    // be delivered.
    reply.stop();
    reply.stop();
    pump([&] { return r.ended(); });
    EXPECT_EQ(r.events, std::vector<QString>{"end"});
    EXPECT_FALSE(ran);
}

TEST(TamsoReply, StopTwiceEndsOnce)
{
    std::atomic<bool> started{false};
    TamsoReply reply([&](const TamsoEmit &, std::stop_token stop) {
        started = true;
        while (!stop.stop_requested())
            std::this_thread::sleep_for(1ms);
    });
    Recorder r(reply);
    // Waits for the worker to be running, otherwise this would repeat the case of stopping before
    // the start.
    pump([&] { return started.load(); });
    reply.stop();
    reply.stop();
    pump([&] { return r.ended(); });
    EXPECT_EQ(r.events, std::vector<QString>{"end"});
}

TEST(TamsoReply, GenerationErrorIsReportedOnceThenTheEnd)
{
    TamsoReply reply([](const TamsoEmit &emitText, std::stop_token) {
        emitText(u"a");
        // The text emitted before the throw must still arrive, ahead of the error.
        throw std::runtime_error("broken model");
    });
    Recorder r(reply);
    pump([&] { return r.ended(); });
    EXPECT_EQ(r.events, (std::vector<QString>{"text:a", generationError, "end"}));
}

TEST(TamsoReply, WorkerThatCannotStartReportsTheFailure)
{
    // The expected message is taken from what() because the system's part of its wording varies by
    // platform.
    const std::system_error failure(std::make_error_code(std::errc::resource_unavailable_try_again),
                                    "no thread");
    bool spawned = false;
    TamsoReply reply([](const TamsoEmit &, std::stop_token) {},
                     [&](std::function<void()>) -> std::thread {
                         // Proves the failure came from the spawner passed in, not from some other
                         // path.
                         spawned = true;
                         throw failure;
                     });
    Recorder r(reply);
    pump([&] { return r.ended(); });
    EXPECT_TRUE(spawned);
    EXPECT_EQ(r.events,
              (std::vector<QString>{"error:" + QString::fromUtf8(failure.what()), "end"}));
}

TEST(TamsoReply, NothingAfterStopEvenFromAFloodingWorker)
{
    std::atomic<bool> returned{false};
    TamsoReply reply([&](const TamsoEmit &emitText, std::stop_token stop) {
        for (int i = 0; !stop.stop_requested(); ++i)
            emitText(std::u16string(1 + i % 50, u'z'));
        returned = true;
    });
    std::vector<QString> events;
    QObject::connect(&reply, &TamsoReply::textChanged, &reply,
                     [&](TamsoReply *self, const QString &t) {
                         events.push_back("text:" + t);
                         // Stops from inside the reply's own signal handler, and only at the third
                         // text, so the handler calls it once.
                         if (events.size() == 3)
                             self->stop();
                     });
    QObject::connect(&reply, &TamsoReply::finished, &reply,
                     [&](TamsoReply *) { events.push_back("end"); });
    pump([&] { return !events.empty() && events.back() == "end"; });
    // stop() joined the worker, so generation had returned when it came back.
    EXPECT_TRUE(returned);
    // Three texts and the end; a text still queued when stop() was called would make it five or
    // more.
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events.back(), "end");
}

TEST(TamsoReply, BlockedGenerationEndsPromptlyOnStop)
{
    std::mutex mutex;
    std::condition_variable_any wake;
    std::atomic<bool> started{false}, sawStop{false};
    TamsoReply reply([&](const TamsoEmit &, std::stop_token stop) {
        std::unique_lock lock(mutex);
        started = true;
        // The predicate is never true, so only the stop token can end this wait. A stop requested
        // between setting started and waiting is still noticed, because the wait checks the token
        // itself.
        wake.wait(lock, stop, [] { return false; });
        sawStop = stop.stop_requested();
    });
    Recorder r(reply);
    pump([&] { return started.load(); });
    ASSERT_TRUE(started);
    reply.stop();
    // Read with no pumping in between, which works only because stop() returns after the worker
    // has finished.
    EXPECT_TRUE(sawStop);
    pump([&] { return r.ended(); });
    EXPECT_EQ(r.events, std::vector<QString>{"end"});
}

TEST(TamsoReply, DestroyingARunningReplyJoinsItsWorker)
{
    std::atomic<bool> returned{false}, started{false};
    {
        TamsoReply reply([&](const TamsoEmit &emitText, std::stop_token stop) {
            started = true;
            while (!stop.stop_requested())
                emitText(u"busy");
            // Reached only once a stop is requested, and nothing here calls stop(), so the
            // destructor has to request it and wait.
            returned = true;
        });
        pump([&] { return started.load(); });
    }
    EXPECT_TRUE(returned);
    pump([] { return true; }); // late events for the gone reply must not arrive or crash
}

TEST(TamsoReply, StreamsTheModelsReply)
{
    test::TamsoModelSpec spec;
    spec.context = 64;
    spec.outputLimit = 6;
    auto w = test::zeroWeights(spec);
    const auto layout = spec.layout();
    for (int i = 0; i < spec.width; ++i)
        w[std::size_t(layout.finalNorm() + i)] = 1.0f;
    // With all other weights zero, each position carries the same 1 in its first component,
    // whatever the prompt says.
    for (int p = 0; p < spec.context; ++p)
        w[std::size_t(layout.positionEmbedding() + p * spec.width)] = 1.0f;
    // The row of token 7 + 'o' = 118 is the only token row with a nonzero first component, which
    // makes "o" the first text.
    w[std::size_t((7 + 'o') * spec.width)] = 1.0f;
    const auto model = std::make_shared<const TamsoWeights>(test::tamsoModel(spec, w));

    std::vector<QString> direct{};
    // Runs the same model directly on this thread to get the expected texts, so the reply must
    // pass on each one unchanged and in order.
    model->generate(u"hello", ReplyStyle::friendly, [&](const std::u16string &t) {
        direct.push_back("text:" + QString::fromStdU16String(t));
    });
    direct.push_back("end");

    TamsoReply reply(model, "hello", ReplyStyle::friendly, std::nullopt);
    Recorder r(reply);
    pump([&] { return r.ended(); });
    EXPECT_EQ(r.events, direct);
    // Equality alone would also hold if both runs produced nothing but the end.
    EXPECT_EQ(r.events.front(), "text:o");
}

} // namespace
} // namespace corvel
