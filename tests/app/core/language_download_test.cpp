/*
 * Runs LanguagePack::download against a loopback server that gives valid, malformed, oversized,
 * slow or no answers. The fixture starts a TLS server, points the options at it and trusts its
 * certificate; a test then sets an answer, adjusts the limits if needed and calls fetch. There
 * await turns the future into an Outcome, a pack or an error text that can be compared directly.
 * Many answers grow from one small valid resource, padded to a size or nested to a depth so that
 * limits are tried at their exact edge. Format and timeout messages are compared word for word.
 */
#include "app/core/language_pack.h"
#include "base/errors.h"
#include "tests/support/loopback_http_server.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace corvel {
namespace {

using testsupport::LoopbackAnswer;
using testsupport::LoopbackHttpServer;
using namespace std::chrono_literals;

// Either pack is set or error is filled; an empty error means success.
struct Outcome
{
    std::optional<LanguagePack> pack;
    std::string error; // "FormatError: message", "TimeoutError: message", "NetworkError"
};

// Waits for the future while the event loop of this thread keeps running, then sorts the result by
// type of exception. An exception of another type is not caught here and fails the test.
Outcome await(QFuture<LanguagePack> future)
{
    if (!future.isFinished()) {
        QFutureWatcher<LanguagePack> watcher;
        QEventLoop loop;
        // The connection is made before setFuture so that the finished signal cannot be missed.
        QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
        // A safety net for a broken client; every fetch in these tests has a shorter limit.
        QTimer::singleShot(60s, &loop, &QEventLoop::quit);
        watcher.setFuture(future);
        if (!future.isFinished())
            loop.exec();
    }
    Outcome outcome;
    // Reached when the safety timer ended the loop. result() would block on an unfinished future,
    // so the test gets a text that matches no expected error.
    if (!future.isFinished()) {
        outcome.error = "still running";
        return outcome;
    }
    try {
        // If the download failed, result() throws the exception stored in the future.
        outcome.pack = future.result();
    } catch (const FormatError &e) {
        outcome.error = std::string("FormatError: ") + e.what();
    } catch (const TimeoutError &e) {
        outcome.error = std::string("TimeoutError: ") + e.what();
    } catch (const NetworkError &) {
        // Only the type is kept, so the tests do not depend on the wording of network errors.
        outcome.error = "NetworkError";
    }
    return outcome;
}

// Eleven messages with their metadata. Tests copy this and remove or change entries to make the
// answer they need.
nlohmann::ordered_json resource()
{
    // Keys that start with @ are metadata in this format. The last one is an object, so it also
    // shows that a value other than text does no harm under such a key.
    return {{"@@locale", "uk"},
            {"backButtonTooltip", "Назад"},
            {"cancelButtonLabel", "Скасувати"},
            {"closeButtonLabel", "Закрити"},
            {"saveButtonLabel", "Зберегти"},
            {"searchFieldLabel", "Пошук"},
            {"deleteButtonTooltip", "Видалити"},
            {"doneButtonLabel", "Готово"},
            {"copyButtonLabel", "Копіювати"},
            {"nextPageTooltip", "Наступна сторінка"},
            {"closeButtonTooltip", "Закрити"},
            {"openAppDrawerTooltip", "Відкрити меню навігації"},
            {"@openAppDrawerTooltip", {{"description", "not a message"}}}};
}

QByteArray bytesOf(const nlohmann::ordered_json &json)
{
    // dump() throws on text that is not valid UTF-8, which is why the answer with bad bytes is
    // written by hand and not built here.
    return QByteArray::fromStdString(json.dump());
}

// A valid resource padded with spaces to exactly `size` bytes.
QByteArray resourceOfSize(qsizetype size)
{
    QByteArray bytes = bytesOf(resource());
    // Blanks after the closing brace are legal JSON, so the size changes while the content does
    // not. The requested size must be at least that of the bare resource.
    bytes.append(QByteArray(size - bytes.size(), ' '));
    return bytes;
}

// A resource nested to depth levels in all: an unknown key holds depth - 1 arrays.
QByteArray resourceOfDepth(int depth)
{
    // Holds the cancel label because an answer without it is refused as incomplete, and then depth
    // would not be the thing tested.
    const QByteArray flat = R"({"cancelButtonLabel":"Скасувати","@x":)";
    if (depth <= 1)
        return flat + "0}";
    // The outer object is the first level: a depth of 512 is the object with 511 arrays inside it,
    // the innermost one empty.
    return flat + QByteArray(depth - 1, '[') + QByteArray(depth - 1, ']') + '}';
}

// Each test gets its own server and options, so the counts of requests and connections start from
// zero.
class LanguageDownload : public testing::Test
{
protected:
    void SetUp() override
    {
        // Skipping in SetUp keeps the test body from running, so a machine without a working TLS
        // server reports a skip and not a failure.
        if (!m_server.start())
            GTEST_SKIP() << "loopback TLS server unavailable: " << m_server.problem().toStdString();
        // The download puts the language code in place of {code}; for uk the server sees
        // /l10n/material_uk.arb.
        m_options.addressTemplate = m_server.baseAddress() + "/l10n/material_{code}.arb";
        m_options.trustedCertificates = QList<QSslCertificate>{m_server.certificate()};
        // Shorter than the whole deadline, so a connection that never completes is reported by the
        // connection limit first.
        m_options.connectTimeout = 5s;
        m_options.deadline = 10s;
    }

    // Reads m_options at the time of the call, so a test changes the limits or the address before
    // it.
    Outcome fetch(const QString &code = QStringLiteral("uk"))
    {
        return await(LanguagePack::download(code, m_options));
    }

    LoopbackHttpServer m_server{LoopbackHttpServer::Transport::Tls};
    LanguageDownloadOptions m_options;
};

TEST_F(LanguageDownload, BuildsPackFromLabelsThenMessageKeys)
{
    auto partial = resource();
    // One message is absent and the next is a number. Both must be left out of the pack without
    // failing the download.
    partial.erase("closeButtonLabel");
    partial["saveButtonLabel"] = 5; // only texts count
    m_server.setAnswer(LoopbackAnswer::ok(bytesOf(partial)));
    const Outcome outcome = fetch();
    ASSERT_TRUE(outcome.pack) << outcome.error;
    const LanguagePack &pack = *outcome.pack;
    EXPECT_EQ(pack.code, QStringLiteral("uk"));
    EXPECT_EQ(pack.name, QStringLiteral("Українська"));
    EXPECT_FALSE(pack.rtl);

    // Rebuilds the expected order: all base labels first, then the texts whose message the answer
    // supplied, in the order of the key table.
    QStringList expectedKeys = baseLabels();
    for (const auto &[source, key] : downloadMessageKeys())
        if (key != u"closeButtonLabel" && key != u"saveButtonLabel")
            expectedKeys.append(source);
    EXPECT_EQ(pack.strings.keys(), expectedKeys);
    // The answer has no such message, so this translation can only come from the base labels; the
    // two below come from the answer.
    EXPECT_EQ(*pack.strings.find(QStringLiteral("Новый чат")), QStringLiteral("Новий чат"));
    EXPECT_EQ(*pack.strings.find(QStringLiteral("Отмена")), QStringLiteral("Скасувати"));
    EXPECT_EQ(*pack.strings.find(QStringLiteral("Развернуть меню")),
              QStringLiteral("Відкрити меню навігації"));

    // Asserted because front() needs at least one request.
    ASSERT_EQ(m_server.requests().size(), 1);
    EXPECT_TRUE(m_server.requests().front().startsWith("GET /l10n/material_uk.arb HTTP/1.1\r\n"))
        << m_server.requests().front().toStdString();
}

TEST_F(LanguageDownload, HebrewAndPersianReadRightToLeft)
{
    m_server.setAnswer(LoopbackAnswer::ok(bytesOf(resource())));
    // The same Ukrainian body is served for all three codes, so code and direction must follow the
    // requested language and not the body. Italian is the left-to-right counterpart.
    for (const char *code : {"he", "fa", "it"}) {
        const Outcome outcome = fetch(QString::fromLatin1(code));
        ASSERT_TRUE(outcome.pack) << code << ": " << outcome.error;
        EXPECT_EQ(outcome.pack->code, QString::fromLatin1(code));
        EXPECT_EQ(outcome.pack->rtl, std::string(code) != "it") << code;
    }
}

TEST_F(LanguageDownload, UnknownLanguageMakesNoConnection)
{
    // German has a pack among the assets, but the download does not offer it and has to refuse
    // before it opens a connection.
    const Outcome outcome = fetch(QStringLiteral("de"));
    EXPECT_EQ(outcome.error, "FormatError: Unknown language");
    EXPECT_EQ(m_server.connectionCount(), 0);
}

struct AnswerCase
{
    // Becomes part of the test's name through the generator at the end of the table, so it must be
    // unique and made of letters, digits or underscores.
    const char *name;
    // A function, so the body is built when the test runs; some bodies are half a megabyte or
    // more.
    std::function<LoopbackAnswer()> answer;
    const char *error; // empty: a pack
};

// Adds a parameter to the existing fixture, so these cases share its server, options and fetch.
class LanguageDownloadAnswers : public LanguageDownload,
                                public testing::WithParamInterface<AnswerCase>
{};

TEST_P(LanguageDownloadAnswers, ChecksEveryAnswer)
{
    m_server.setAnswer(GetParam().answer());
    const Outcome outcome = fetch();
    EXPECT_EQ(outcome.error, GetParam().error);
    // Together with the check above this allows exactly one outcome: a pack without an error, or
    // an error without a pack.
    EXPECT_EQ(outcome.pack.has_value(), std::string(GetParam().error).empty());
    // Whatever the answer, one request and no redirect followed.
    EXPECT_EQ(m_server.requests().size(), 1);
}

// The size limit is 524288 bytes, or 512 times 1024, and that exact size must pass. One byte more
// gives different errors: an announced length is refused as an invalid response, while a chunked
// body announces none and is found too large as it is read. Depth has the same kind of edge, with
// 512 levels accepted and 513 refused.
INSTANTIATE_TEST_SUITE_P(
    Answers, LanguageDownloadAnswers,
    testing::Values(
        AnswerCase{"Valid", [] { return LoopbackAnswer::ok(bytesOf(resource())); }, ""},
        AnswerCase{"Redirect",
                   [] {
                       // Both the body and the redirect's target are valid, so a client that
                       // ignored the status or followed the redirect would return a pack and fail
                       // the case.
                       return LoopbackAnswer::status(302, bytesOf(resource()),
                                                     "Location: /l10n/material_uk.arb");
                   },
                   "FormatError: Invalid language response"},
        AnswerCase{"NotFound", [] { return LoopbackAnswer::status(404, "{}"); },
                   "FormatError: Invalid language response"},
        AnswerCase{"ServerErrorWithValidBody",
                   [] { return LoopbackAnswer::status(500, bytesOf(resource())); },
                   "FormatError: Invalid language response"},
        AnswerCase{"AnnouncedTooLarge",
                   [] {
                       // Only the head arrives: the announced length alone must decide.
                       LoopbackAnswer a = LoopbackAnswer::status(200, {});
                       // One byte over the limit. A client that waited for the body would end in a
                       // timeout and not in the expected format error.
                       a.head.replace("Content-Length: 0", "Content-Length: 524289");
                       a.mode = LoopbackAnswer::Mode::HeadThenStall;
                       return a;
                   },
                   "FormatError: Invalid language response"},
        AnswerCase{"AnnouncedAtLimit", [] { return LoopbackAnswer::ok(resourceOfSize(524288)); },
                   ""},
        AnswerCase{"ChunkedAtLimit", [] { return LoopbackAnswer::chunked(resourceOfSize(524288)); },
                   ""},
        AnswerCase{"ChunkedOverLimit",
                   [] { return LoopbackAnswer::chunked(resourceOfSize(524289)); },
                   "FormatError: Language pack is too large"},
        AnswerCase{"Chunked600KB",
                   [] { return LoopbackAnswer::chunked(resourceOfSize(600 * 1024)); },
                   "FormatError: Language pack is too large"},
        AnswerCase{"BadUtf8",
                   [] {
                       // The bad bytes stand in an ordinary literal between two raw ones, because
                       // a raw string would keep \xFF as four characters.
                       return LoopbackAnswer::ok(R"({"cancelButtonLabel":"Ska)"
                                                 "\xFF\xFE"
                                                 R"("})");
                   },
                   "FormatError: Invalid UTF-8"},
        AnswerCase{"NotJson", [] { return LoopbackAnswer::ok("<html></html>"); },
                   "FormatError: Invalid JSON"},
        AnswerCase{"NulByteAfterTheResource",
                   [] { return LoopbackAnswer::ok(bytesOf(resource()) + '\0' + "garbage"); },
                   "FormatError: Invalid JSON"},
        AnswerCase{"DepthOne", [] { return LoopbackAnswer::ok(resourceOfDepth(1)); }, ""},
        AnswerCase{"DepthAtTheLimit", [] { return LoopbackAnswer::ok(resourceOfDepth(512)); }, ""},
        AnswerCase{"DepthPastTheLimit", [] { return LoopbackAnswer::ok(resourceOfDepth(513)); },
                   "FormatError: Invalid JSON"},
        AnswerCase{"DepthOfAHundredThousand",
                   [] { return LoopbackAnswer::ok(resourceOfDepth(100'000)); },
                   "FormatError: Invalid JSON"},
        AnswerCase{"TopLevelArray", [] { return LoopbackAnswer::ok("[]"); },
                   "FormatError: Invalid language response"},
        AnswerCase{"NoCancelLabel",
                   [] {
                       // The cancel label is required, whereas the test above drops the close
                       // label and still gets a pack.
                       auto json = resource();
                       json.erase("cancelButtonLabel");
                       return LoopbackAnswer::ok(bytesOf(json));
                   },
                   "FormatError: Incomplete language data"},
        AnswerCase{"ValueTooLongForTheWorkspace",
                   [] {
                       auto json = resource();
                       // The answer is well-formed JSON with all its messages; it is the finished
                       // pack that is refused for this one long value.
                       json["copyButtonLabel"] = std::string(1501, 'c');
                       return LoopbackAnswer::ok(bytesOf(json));
                   },
                   "FormatError: Invalid language pack"}),
    [](const testing::TestParamInfo<AnswerCase> &info) { return std::string(info.param.name); });

// Waits, within a generous bound, for the client to close every connection to the server.
int openConnectionsAfterClose(const LoopbackHttpServer &server)
{
    QDeadlineTimer bound(10s);
    while (server.openConnections() > 0 && !bound.hasExpired()) {
        // Objects released with deleteLater wait for a deferred-delete event, which processEvents
        // does not deliver outside a running loop. Sockets that wait for it would stay open, so
        // these events are sent by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // No event loop is running at this point, so pending socket events on this thread are
        // handled here. The loop then looks at the count again.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    // Returns the number still open, so a failing comparison with zero shows how many were left.
    return server.openConnections();
}

// Covers three endings: a deadline with no answer, a refusal after the head alone, and a complete
// answer on a connection that the server keeps open.
TEST_F(LanguageDownload, ConnectionIsDroppedHoweverTheFetchEnds)
{
    LoopbackAnswer stalled;
    stalled.mode = LoopbackAnswer::Mode::Stall;
    LoopbackAnswer tooLarge = LoopbackAnswer::status(200, {});
    // The client gives up on this answer while the server still holds the connection, so closing
    // it is up to the client.
    tooLarge.head.replace("Content-Length: 0", "Content-Length: 524289");
    tooLarge.mode = LoopbackAnswer::Mode::HeadThenStall;
    LoopbackAnswer keptAlive = LoopbackAnswer::ok(bytesOf(resource()));
    keptAlive.head.replace("Connection: close", "Connection: keep-alive");
    keptAlive.mode = LoopbackAnswer::Mode::HeadThenStall; // the body never comes
    // The real length header is renamed so that the zero length added next is the only one the
    // client sees.
    keptAlive.head.replace("Content-Length:", "X-Length:");
    keptAlive.head += "Content-Length: 0\r\n"; // a complete, empty answer on a live connection

    // Only the stalled answer has to run into this limit, and a short one keeps the test quick.
    m_options.deadline = 800ms;
    for (const LoopbackAnswer &answer : {stalled, tooLarge, keptAlive}) {
        m_server.setAnswer(answer);
        EXPECT_FALSE(fetch().pack.has_value());
        // Checked after each answer, so a connection left open by one is not blamed on the next.
        EXPECT_EQ(openConnectionsAfterClose(m_server), 0);
    }
}

TEST_F(LanguageDownload, StalledServerHitsTheDeadline)
{
    LoopbackAnswer answer;
    answer.mode = LoopbackAnswer::Mode::Stall;
    m_server.setAnswer(answer);
    // Below the five seconds allowed for connecting. The connection itself succeeds, so the
    // expected message is that of the whole download.
    m_options.deadline = 800ms;
    EXPECT_EQ(fetch().error, "TimeoutError: Language download timed out");
}

TEST_F(LanguageDownload, TricklingServerHitsTheDeadlineThoughNeverIdle)
{
    // A byte every 100 ms never looks idle; only a limit on the whole fetch ends it.
    LoopbackAnswer answer = LoopbackAnswer::ok(resourceOfSize(4000));
    answer.mode = LoopbackAnswer::Mode::Trickle;
    answer.trickleInterval = 100ms;
    m_server.setAnswer(answer);
    // At one byte per 100 ms the 4000 bytes of the body would need about 400 seconds, so the
    // deadline falls long before the end.
    m_options.deadline = 1500ms;
    EXPECT_EQ(fetch().error, "TimeoutError: Language download timed out");
}

TEST_F(LanguageDownload, StarvedHandshakeHitsTheConnectionLimit)
{
    LoopbackAnswer answer;
    answer.mode = LoopbackAnswer::Mode::NoTlsHandshake;
    m_server.setAnswer(answer);
    // Far below the deadline set next, and the two limits have different messages, so the text
    // proves which one ended the fetch. It also shows that the connection limit covers the TLS
    // handshake.
    m_options.connectTimeout = 500ms;
    m_options.deadline = 20s;
    EXPECT_EQ(fetch().error, "TimeoutError: Connection timed out");
}

TEST_F(LanguageDownload, UntrustedCertificateFails)
{
    m_server.setAnswer(LoopbackAnswer::ok(bytesOf(resource())));
    m_options.trustedCertificates.reset(); // the system's authorities do not know this one
    EXPECT_EQ(fetch().error, "NetworkError");
    // The certificate is refused during the handshake, so no request may have reached the server
    // even though a valid answer was ready.
    EXPECT_TRUE(m_server.requests().isEmpty());
}

TEST_F(LanguageDownload, RefusedConnectionFails)
{
    // Taken while the server still listens; after close() the same port has nobody to answer.
    const QString address = m_server.baseAddress();
    m_server.close();
    m_options.addressTemplate = address + "/{code}.arb";
    EXPECT_EQ(fetch().error, "NetworkError");
}

// Uses the server's default transport, so the address, which comes from the server, is plain HTTP
// and no certificate is set.
TEST(LanguageDownloadPlain, WorksOverLoopbackHttpToo)
{
    LoopbackHttpServer server;
    // Plain HTTP needs no TLS support, so a server that does not start is a failure here and not a
    // reason to skip.
    ASSERT_TRUE(server.start()) << server.problem().toStdString();
    server.setAnswer(LoopbackAnswer::ok(bytesOf(resource())));
    LanguageDownloadOptions options;
    options.addressTemplate = server.baseAddress() + "/{code}.arb";
    options.deadline = 10s;
    const Outcome outcome = await(LanguagePack::download(QStringLiteral("pl"), options));
    ASSERT_TRUE(outcome.pack) << outcome.error;
    // The name belongs to the requested code, although the body carries the Ukrainian locale.
    EXPECT_EQ(outcome.pack->name, QStringLiteral("Polski"));
    // The base labels together with the texts whose message is in the resource. Adding to either
    // table, or to the messages the resource supplies, changes this number.
    EXPECT_EQ(outcome.pack->strings.size(), 22);
}

} // namespace
} // namespace corvel
