/*
 * Drives the real fetcher against a scripted HTTP server on the local machine and checks what
 * mediaWiki() makes of each reply: a parsed object, or an error of a given type and message. A
 * test first calls serve() to choose the reply, then get() to build a fetcher, point it at that
 * server and run the request to its end. The order matters, since the fetcher's override is taken
 * from the running server. Limits, statuses and bodies have parameterized suites built on the same
 * fixture.
 */
#include "app/assistant/reference_errors.h"
#include "app/assistant/reference_fetcher.h"
#include "app/assistant/reference_http_fetcher.h"
#include "base/errors.h"
#include "tests/support/run_task.h"
#include "tests/support/scripted_http_server.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace corvel {
namespace {

using namespace std::chrono_literals;
using testing::runTask;
using testing::ScriptedHttpReply;
using testing::ScriptedHttpRequest;
using testing::ScriptedHttpServer;

// 192 * 1024 bytes. The size tests run with default limits, so this must equal the fetcher's own
// default cap.
constexpr qint64 kCap = 196'608;
// Already percent-encoded, so that the first test can tell whether the fetcher encodes or decodes
// it a second time.
const QString kAddress =
    QStringLiteral("https://ru.wikipedia.org/w/api.php?action=query&titles=%D0%A1%D0%A1%D0%A1%D0%A0"
                   "&prop=extracts%7Cpageprops");

class ReferenceTransport : public ::testing::Test
{
protected:
    // A server that answers every request with reply.
    void serve(ScriptedHttpReply reply)
    {
        // Captured by copy, because the server calls the handler after serve() has returned.
        m_server = std::make_unique<ScriptedHttpServer>(
            [reply](const ScriptedHttpRequest &) { return reply; });
        // ASSERT_TRUE needs a function returning void; a failure here ends serve(), not the
        // calling test.
        ASSERT_TRUE(m_server->isListening());
    }

    std::shared_ptr<ReferenceHttpFetcher> fetcher(ReferenceRequestLimits limits = {})
    {
        auto f = std::make_shared<ReferenceHttpFetcher>(limits);
        // Sends the request to the scripted server although kAddress names the public host.
        f->setEndpointOverride(m_server->origin());
        return f;
    }

    testing::TaskOutcome<Json> get(ReferenceRequestLimits limits = {})
    {
        return runTask(mediaWiki(fetcher(limits), kAddress));
    }

    std::unique_ptr<ScriptedHttpServer> m_server;
};

TEST_F(ReferenceTransport, sendsAPlainGetWithTheUserAgentAndTheEncodedTarget)
{
    serve(ScriptedHttpReply::ok(R"({"batchcomplete":true})"));
    const auto outcome = get();
    ASSERT_TRUE(outcome.value) << outcome.errorMessage();
    EXPECT_EQ((*outcome.value)["batchcomplete"], true);
    // Must stop the test on an empty list, as first() needs an element.
    ASSERT_EQ(m_server->requests().size(), 1);
    const ScriptedHttpRequest &request = m_server->requests().first();
    EXPECT_EQ(request.method, "GET");
    // The path and query arrive with every escape as it was in kAddress.
    EXPECT_EQ(request.target,
              "/w/api.php?action=query&titles=%D0%A1%D0%A1%D0%A1%D0%A0&prop=extracts%7Cpageprops");
    EXPECT_EQ(request.header("User-Agent"), "Corvel/0.6 (desktop and Android client)");
    EXPECT_FALSE(request.hasHeader("Cookie"));
}

TEST_F(ReferenceTransport, everyRequestHasItsOwnConnectionAndNoCookies)
{
    // The reply offers a cookie and a connection to keep, so reusing either would show in the
    // second request.
    serve(ScriptedHttpReply::ok(R"({})", true,
                                "Set-Cookie: session=abc\r\nKeep-Alive: timeout=5\r\n"));
    // Both calls share one fetcher; with two fetchers, separate connections would prove nothing
    // about reuse.
    const auto f = fetcher();
    ASSERT_TRUE(runTask(mediaWiki(f, kAddress)).value);
    ASSERT_TRUE(runTask(mediaWiki(f, kAddress)).value);
    ASSERT_EQ(m_server->requests().size(), 2);
    EXPECT_EQ(m_server->connectionCount(), 2);
    EXPECT_FALSE(m_server->requests()[1].hasHeader("Cookie"));
}

TEST_F(ReferenceTransport, aRedirectIsNeverFollowed)
{
    serve(ScriptedHttpReply::status(301, "Moved Permanently", "Location: /elsewhere\r\n"));
    const auto outcome = get();
    EXPECT_TRUE(outcome.failedWith<HttpStatusError>());
    EXPECT_EQ(outcome.errorMessage(), "Search returned 301");
    // Following the Location header would have produced a second request.
    EXPECT_EQ(m_server->requests().size(), 1);
}

struct StatusCase
{
    int code;
    QByteArray reason;
};

class ReferenceTransportStatus : public ReferenceTransport,
                                 public ::testing::WithParamInterface<StatusCase>
{};

TEST_P(ReferenceTransportStatus, aStatusOtherThan200IsAnHttpError)
{
    // The body is an acceptable answer, so nothing but the status can cause the failure.
    serve(ScriptedHttpReply::status(GetParam().code, GetParam().reason, {},
                                    R"({"batchcomplete":true})"));
    const auto outcome = get();
    EXPECT_TRUE(outcome.failedWith<HttpStatusError>());
    EXPECT_EQ(outcome.errorMessage(), "Search returned " + std::to_string(GetParam().code));
}

// 204 is a success code, yet it is refused like the others.
INSTANTIATE_TEST_SUITE_P(Statuses, ReferenceTransportStatus,
                         ::testing::Values(StatusCase{404, "Not Found"},
                                           StatusCase{500, "Internal Server Error"},
                                           StatusCase{204, "No Content"},
                                           StatusCase{302, "Found"}));

struct SizeCase
{
    const char *why;
    qint64 bytes;
    // When false, the reply does not announce its size, and the cap can act only on the bytes
    // received.
    bool withLength;
    bool accepted;
};

void PrintTo(const SizeCase &c, std::ostream *os)
{
    *os << c.why;
}

class ReferenceTransportSize : public ReferenceTransport,
                               public ::testing::WithParamInterface<SizeCase>
{};

// A JSON object of exactly the given size: {"a":"xxx…"}.
QByteArray objectOfSize(qint64 bytes)
{
    // The wrapping takes 8 bytes, six before the text and two after, so bytes must be at least 8.
    return R"({"a":")" + QByteArray(bytes - 8, 'x') + R"("})";
}

TEST_P(ReferenceTransportSize, theBodyIsCappedAsItArrives)
{
    const SizeCase &c = GetParam();
    serve(ScriptedHttpReply::ok(objectOfSize(c.bytes), c.withLength));
    const auto outcome = get();
    if (c.accepted) {
        ASSERT_TRUE(outcome.value) << outcome.errorMessage();
        // The full text length shows that a body at the cap is not cut short.
        EXPECT_EQ((*outcome.value)["a"].get<std::string>().size(), std::size_t(c.bytes - 8));
    } else {
        EXPECT_TRUE(outcome.failedWith<FormatError>());
        EXPECT_EQ(outcome.errorMessage(), "Search response too large");
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Sizes, ReferenceTransportSize, ::testing::Values(
    SizeCase{"at the cap with Content-Length", kCap, true, true},
    SizeCase{"one byte over with Content-Length", kCap + 1, true, false},
    SizeCase{"at the cap without Content-Length", kCap, false, true},
    SizeCase{"one byte over without Content-Length", kCap + 1, false, false},
    SizeCase{"far over without Content-Length", 4 * kCap, false, false}
));
// clang-format on

struct BodyCase
{
    const char *why;
    QByteArray body;
    const char *message;
};

void PrintTo(const BodyCase &c, std::ostream *os)
{
    *os << c.why;
}

class ReferenceTransportBody : public ReferenceTransport,
                               public ::testing::WithParamInterface<BodyCase>
{};

TEST_P(ReferenceTransportBody, aBodyThatIsNotAnAcceptableObjectFails)
{
    // The rows also fix the order of the checks: UTF-8 first, then JSON syntax, then the object
    // type, then the provider's error member. The NUL row is joined from parts because a plain
    // literal would end at the zero byte. The nested row has 196,016 bytes, below the cap of
    // 196,608, so its depth is what fails and not its size.
    serve(ScriptedHttpReply::ok(GetParam().body));
    const auto outcome = get();
    EXPECT_TRUE(outcome.failedWith<FormatError>());
    EXPECT_EQ(outcome.errorMessage(), GetParam().message);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Bodies, ReferenceTransportBody, ::testing::Values(
    BodyCase{"malformed UTF-8", "{\"a\":\"\xC3\x28\"}", "Search response is not valid UTF-8"},
    BodyCase{"encoded surrogate", "{\"a\":\"\xED\xA0\x80\"}", "Search response is not valid UTF-8"},
    BodyCase{"overlong encoding", "{\"a\":\"\xC0\xAF\"}", "Search response is not valid UTF-8"},
    BodyCase{"byte-order mark", "\xEF\xBB\xBF{}", "Search response is not valid JSON"},
    BodyCase{"not JSON", "<html></html>", "Search response is not valid JSON"},
    BodyCase{"empty body", "", "Search response is not valid JSON"},
    BodyCase{"an array", "[1,2]", "Search response is not an object"},
    BodyCase{"a string", "\"ok\"", "Search response is not an object"},
    BodyCase{"the provider's error object", R"({"error":{"code":"badvalue","info":"x"}})", "Search provider rejected the request"},
    BodyCase{"a NUL byte after the object", QByteArray("{}") + '\0' + "garbage", "Search response is not valid JSON"},
    BodyCase{"nested 98,000 levels under the cap", "{\"query\":" + QByteArray(98'000, '[') + QByteArray(98'000, ']') + ",\"b\":1}", "Search response is not valid JSON"}
));
// clang-format on

// An answer object nested to depth levels in all: "query" holds depth - 1 arrays.
QByteArray answerOfDepth(int depth)
{
    // Without this case depth 1 would yield "query" with no value, which is not JSON.
    if (depth <= 1)
        return R"({"batchcomplete":true})";
    // Depth 3 gives {"query":[[]]}: the object and two arrays.
    return "{\"query\":" + QByteArray(depth - 1, '[') + QByteArray(depth - 1, ']') + '}';
}

// Calls the decoder directly, with no server: the deepest body has 200,008 bytes, and the
// transport would refuse it for its size before its depth mattered.
TEST(MediaWikiBody, nestingPastTheLimitIsNotValidJson)
{
    const struct
    {
        int depth;
        // Null when the body must be accepted.
        const char *error;
    } cases[] = {
        {1, nullptr},
        {512, nullptr},
        {513, "Search response is not valid JSON"},
        {100'000, "Search response is not valid JSON"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.depth);
        const QByteArray body = answerOfDepth(c.depth);
        if (!c.error) {
            const Json value = decodeMediaWikiBody(body);
            // The body has no white space, so compact output must reproduce it byte for byte.
            EXPECT_EQ(value.dump(), body.toStdString());
            continue;
        }
        try {
            decodeMediaWikiBody(body);
            // Reached only when nothing was thrown.
            ADD_FAILURE() << "accepted";
        } catch (const FormatError &e) {
            EXPECT_STREQ(e.what(), c.error);
        }
    }
}

TEST_F(ReferenceTransport, aSilentServerRunsIntoTheDeadline)
{
    serve(ScriptedHttpReply::silent());
    // The second argument is the deadline for the whole request; the first, the connection limit,
    // is not changed here.
    const auto outcome = get(ReferenceRequestLimits{}.copyWith({}, 300ms));
    EXPECT_TRUE(outcome.failedWith<TimeoutError>()) << outcome.errorMessage();
    // The request did reach the server, so the time ran out waiting for the answer, and nothing
    // was retried.
    EXPECT_EQ(m_server->requests().size(), 1);
}

TEST_F(ReferenceTransport, aServerTricklingBytesRunsIntoTheWholeRequestDeadline)
{
    // Bytes keep coming, so an inactivity limit would never fire; the deadline does.
    serve(ScriptedHttpReply::trickle(R"({"a":"xxxxxxxx)", 20ms));
    const auto outcome = get(ReferenceRequestLimits{}.copyWith({}, 400ms));
    EXPECT_TRUE(outcome.failedWith<TimeoutError>()) << outcome.errorMessage();
}

TEST_F(ReferenceTransport, aConnectionThatIsNotTakenRunsIntoTheConnectionLimit)
{
    // A listener whose accept queue is full: the kernel drops further connection attempts,
    // so connecting hangs until the client's own limit.
    QTcpServer listener;
    listener.setListenBacklogSize(0);
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
    // Qt would otherwise accept connections and empty the queue again.
    listener.pauseAccepting();
    // The sockets must stay alive through the request, since they occupy the queue.
    std::vector<std::unique_ptr<QTcpSocket>> fillers;
    for (int i = 0; i < 2; ++i) {
        fillers.push_back(std::make_unique<QTcpSocket>());
        fillers.back()->connectToHost(QHostAddress::LocalHost, listener.serverPort());
    }
    // Waits for any one filler, not for both, because the second may itself be held off by the
    // full queue. qWaitFor() keeps the event loop running, without which no socket would change
    // state.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return std::any_of(fillers.begin(), fillers.end(), [](const auto &socket) {
                return socket->state() == QAbstractSocket::ConnectedState;
            });
        },
        30000));

    // The two limits lie far apart, so the 200 ms one fires well before the deadline; the message
    // checked below tells them apart.
    auto f = std::make_shared<ReferenceHttpFetcher>(
        ReferenceRequestLimits{}.copyWith(std::chrono::milliseconds(200), 5000ms));
    f->setEndpointOverride(QStringLiteral("http://127.0.0.1:%1").arg(listener.serverPort()));
    const auto outcome = runTask(mediaWiki(f, kAddress));

    EXPECT_TRUE(outcome.failedWith<TimeoutError>()) << outcome.errorMessage();
    EXPECT_EQ(outcome.errorMessage(), "Search connection timed out");
}

TEST_F(ReferenceTransport, aClosedPortIsANetworkError)
{
    serve(ScriptedHttpReply::silent());
    // Read before reset() destroys the server; it names a port that was just in use and now has no
    // listener.
    const QString origin = m_server->origin();
    m_server.reset(); // the port is closed now
    auto f = std::make_shared<ReferenceHttpFetcher>();
    f->setEndpointOverride(origin);
    const auto outcome = runTask(mediaWiki(f, kAddress));
    EXPECT_TRUE(outcome.failedWith<NetworkError>()) << outcome.errorMessage();
}

TEST_F(ReferenceTransport, theFetcherMayGoAwayWhileARequestRuns)
{
    serve(ScriptedHttpReply::ok(R"({"ok":1})"));
    auto f = fetcher();
    QCoro::Task<Json> task = mediaWiki(f, kAddress);
    // Drops the test's own reference before the task is run to its end, so the request has to keep
    // alive whatever it still needs.
    f.reset();
    // A QCoro task can be moved but not copied.
    const auto outcome = runTask(std::move(task));
    ASSERT_TRUE(outcome.value) << outcome.errorMessage();
    EXPECT_EQ((*outcome.value)["ok"], 1);
}

} // namespace
} // namespace corvel
