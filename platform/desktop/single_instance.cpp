/*
 * Lets a later start hand its request to the instance already running. The server accepts a local
 * connection, checks the peer's user id, collects one framed request, passes the payload to the
 * handler and writes back a single byte; the sending function builds the same frame and turns that
 * byte into a reply value. The instance lock has to be acquired before listen is called, because
 * listen removes whatever socket file it finds at the path.
 */
#include "platform/desktop/single_instance.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvel::desktop {

namespace {

constexpr int kHeaderSize = 8;
// A sender that stops half-way never holds a connection open for long.
constexpr int kRequestDeadlineMs = 3000;

// The kernel supplies the peer's uid, so the result does not rest on anything the peer sends. A
// missing descriptor or a failed query counts as another user.
bool peerIsCurrentUser(QLocalSocket *socket)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    const auto fd = static_cast<int>(socket->socketDescriptor());
    if (fd < 0 || getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return false;
    return credentials.uid == getuid();
}

void answer(QLocalSocket *socket, bool accepted)
{
    const char byte = accepted ? 1 : 0;
    socket->write(&byte, 1);
    socket->flush();
    socket->disconnectFromServer();
}

} // namespace

bool InstanceEndpoint::preparePrivateFolder(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder);
    // EEXIST is no failure yet: the checks below decide whether the existing entry is usable.
    if (mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info
    {};
    // lstat does not follow symbolic links, so a link in the folder's place fails the directory
    // test even when it points to a directory.
    if (lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid())
        return false;
    // A folder that already existed may have wider permissions; 0755, for example, is narrowed to
    // 0700.
    if ((info.st_mode & 0777) != 0700 && chmod(path.constData(), 0700) != 0)
        return false;
    return true;
}

InstanceEndpoint InstanceEndpoint::forCurrentUser()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        return {};
    const QString folder = runtime + QStringLiteral("/corvel");
    if (!preparePrivateFolder(folder))
        return {};
    return {folder};
}

InstanceLock::InstanceLock(const QString &path) : m_lock(path)
{
    // Only a lock whose owner has died is stale; a live owner keeps it however old it is.
    m_lock.setStaleLockTime(0);
}

bool InstanceLock::tryAcquire()
{
    return m_lock.tryLock(0);
}

InstanceServer::InstanceServer(Handler handler, QObject *parent)
    : QObject(parent), m_handler(std::move(handler)), m_server(new QLocalServer(this))
{
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &InstanceServer::acceptPending);
}

InstanceServer::~InstanceServer() = default;

bool InstanceServer::listen(const QString &socketPath)
{
    // Only the holder of the instance lock listens, so a socket file left here belongs to a
    // previous run that died.
    QLocalServer::removeServer(socketPath);
    return m_server->listen(socketPath);
}

void InstanceServer::acceptPending()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        if (!peerIsCurrentUser(socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
        // With the socket as context, the timer's call is dropped if the socket is deleted first.
        QTimer::singleShot(kRequestDeadlineMs, socket, [socket] { socket->abort(); });
        // Bytes that arrived before readyRead was connected may bring no further signal, so they
        // are looked at once by hand.
        readRequest(socket);
    }
}

void InstanceServer::readRequest(QLocalSocket *socket)
{
    if (socket->property("answered").toBool() || socket->bytesAvailable() < kHeaderSize)
        return;
    uchar header[kHeaderSize];
    // Peeking leaves the header in the buffer, so a call that finds the payload incomplete can
    // return and the next one starts again from the same bytes.
    socket->peek(reinterpret_cast<char *>(header), kHeaderSize);
    const quint32 tag = qFromLittleEndian<quint32>(header);
    const quint32 length = qFromLittleEndian<quint32>(header + 4);
    const auto finish = [socket](bool accepted) {
        socket->setProperty("answered", true);
        answer(socket, accepted);
    };
    // Checked before waiting for the payload, so a length of 32769 is refused at once instead of
    // being collected.
    if (tag != kInstanceRequestTag || length > kMaxInstancePayload) {
        finish(false);
        return;
    }
    if (socket->bytesAvailable() < kHeaderSize + static_cast<qint64>(length))
        return;
    socket->skip(kHeaderSize);
    const QByteArray payload = socket->read(length);
    finish(m_handler(payload));
}

InstanceReply sendInstanceRequest(const QString &socketPath, const QByteArray &payload,
                                  int attempts, int intervalMs, int answerTimeoutMs)
{
    QLocalSocket socket;
    bool connected = false;
    // Each failed attempt may wait intervalMs for the connection and then sleeps intervalMs, so
    // the defaults can take about 50 * 200 ms = 10 s. The sleep matters when connecting fails
    // immediately, which would otherwise use up the attempts in no time.
    for (int attempt = 0; attempt < attempts && !connected; ++attempt) {
        socket.connectToServer(socketPath);
        connected = socket.waitForConnected(intervalMs);
        if (!connected) {
            socket.abort();
            QThread::msleep(static_cast<unsigned long>(intervalMs));
        }
    }
    // Only a failure to connect gives notFound; later failures give refused, so the caller can
    // tell a silent instance from an absent one.
    if (!connected)
        return InstanceReply::notFound;

    QByteArray frame(kHeaderSize, '\0');
    qToLittleEndian<quint32>(kInstanceRequestTag, frame.data());
    qToLittleEndian<quint32>(static_cast<quint32>(payload.size()), frame.data() + 4);
    frame.append(payload);
    socket.write(frame);
    if (!socket.waitForBytesWritten(answerTimeoutMs))
        return InstanceReply::refused;
    if (socket.bytesAvailable() < 1 && !socket.waitForReadyRead(answerTimeoutMs))
        return InstanceReply::refused;
    char byte = 0;
    if (socket.read(&byte, 1) != 1)
        return InstanceReply::refused;
    return byte != 0 ? InstanceReply::accepted : InstanceReply::refused;
}

} // namespace corvel::desktop
