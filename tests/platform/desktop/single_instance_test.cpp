/*
 * Checks the hand-over between two copies of a desktop program: a request sent to a local socket,
 * the lock file and the private folder. The fixture runs an InstanceServer on the test thread, so
 * the blocking client has to run on a second thread while the test thread keeps processing events.
 * The handler records each payload and its return value decides the reply. The later tests need no
 * server and work on temporary paths of their own.
 */
#include "platform/desktop/single_instance.h"

#include <QCoreApplication>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <future>
#include <sys/stat.h>

namespace corvel::desktop {
namespace {

// Runs a blocking request on another thread while this thread serves the event loop.
InstanceReply requestWhileServing(const QString &socket, const QByteArray &payload,
                                  int attempts = 50)
{
    // The lambda captures the parameters by reference, which holds because the function does not
    // return before get() has the result.
    auto reply = std::async(std::launch::async, [&] {
        return sendInstanceRequest(socket, payload, attempts, 20, 3000);
    });
    // Blocking on the future here would deadlock the exchange: the server answers from this
    // thread's event loop. Short waits alternate with event processing until the client finishes.
    while (reply.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return reply.get();
}

class SingleInstanceTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    // Built from dir.path(), so dir has to be declared first. The server comes last and is
    // destroyed first, before the list its handler writes to.
    InstanceEndpoint endpoint{dir.path() + QStringLiteral("/corvel")};
    QList<QByteArray> received;
    InstanceServer server{[this](const QByteArray &payload) {
        received << payload;
        return payload != "refuse";
    }};

    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test talks to a server
        // that never listened.
        ASSERT_TRUE(InstanceEndpoint::preparePrivateFolder(endpoint.folder));
        ASSERT_TRUE(server.listen(endpoint.socketPath()));
    }
};

TEST_F(SingleInstanceTest, DeliversPayloadsAndTheirAnswers)
{
    EXPECT_EQ(requestWhileServing(endpoint.socketPath(), "/m/a.corvel"), InstanceReply::accepted);
    EXPECT_EQ(requestWhileServing(endpoint.socketPath(), ""), InstanceReply::accepted);
    EXPECT_EQ(requestWhileServing(endpoint.socketPath(), "refuse"), InstanceReply::refused);
    // The refused payload is listed too: refusal is the handler's answer, given after delivery.
    // The empty payload counts as a request of its own.
    EXPECT_EQ(received, (QList<QByteArray>{"/m/a.corvel", "", "refuse"}));
}

TEST_F(SingleInstanceTest, RefusesAWrongTagOrAnOversizedLengthWithoutCallingTheHandler)
{
    // Each round breaks one rule. The first has a foreign tag with a correct length of 3 for
    // "abc"; the second has the right tag with a length one above the maximum.
    for (quint32 tag : {0x4C565243u, kInstanceRequestTag}) {
        const quint32 length = tag == kInstanceRequestTag ? kMaxInstancePayload + 1 : 3;
        auto reply = std::async(std::launch::async, [&] {
            QLocalSocket socket;
            socket.connectToServer(endpoint.socketPath());
            if (!socket.waitForConnected(1000))
                return -1;
            // The header is eight bytes, the tag at offset 0 and the payload length at offset 4,
            // both little-endian. It is written by hand because sendInstanceRequest would not
            // produce a bad one.
            QByteArray frame(8, '\0');
            qToLittleEndian(tag, frame.data());
            qToLittleEndian(length, frame.data() + 4);
            socket.write(frame + "abc");
            socket.waitForBytesWritten(1000);
            if (!socket.waitForReadyRead(3000))
                return -2;
            // The answer's first byte is zero or more for the cases here, so -1 (no connection)
            // and -2 (no answer) stay distinct from the expected 0.
            return int(socket.read(1).at(0));
        });
        while (reply.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_EQ(reply.get(), 0);
    }
    EXPECT_TRUE(received.isEmpty());
}

TEST(SingleInstance, NoRunningInstanceIsNotFoundAfterTheAttempts)
{
    QTemporaryDir dir;
    EXPECT_EQ(sendInstanceRequest(dir.path() + QStringLiteral("/missing"), "x", 5, 10, 100),
              InstanceReply::notFound);
}

TEST(SingleInstance, TheLockIsHeldOncePerFolder)
{
    QTemporaryDir dir;
    InstanceLock first(dir.path() + QStringLiteral("/instance.lock"));
    InstanceLock second(dir.path() + QStringLiteral("/instance.lock"));
    // Both objects name the same file in one process, so the second attempt fails although the
    // holder is not another program.
    EXPECT_TRUE(first.tryAcquire());
    EXPECT_FALSE(second.tryAcquire());
}

TEST(SingleInstance, PrivateFolderIsClosedToOthers)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/corvel");
    ASSERT_EQ(mkdir(QFile::encodeName(folder).constData(), 0777), 0);
    // mkdir applies the umask to its mode, so chmod sets the wide permissions outright. Otherwise
    // the folder might start out narrower and prove less.
    chmod(QFile::encodeName(folder).constData(), 0777);
    ASSERT_TRUE(InstanceEndpoint::preparePrivateFolder(folder));
    struct stat info
    {};
    ASSERT_EQ(stat(QFile::encodeName(folder).constData(), &info), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // A file where the folder should be is never used.
    const QString file = dir.path() + QStringLiteral("/plain");
    // The temporary QFile creates the file and closes it at the end of the statement.
    QFile(file).open(QIODevice::WriteOnly);
    EXPECT_FALSE(InstanceEndpoint::preparePrivateFolder(file));
}

} // namespace
} // namespace corvel::desktop
