#pragma once

// One running Corvel per user: a lock file marks the first instance, and a local socket in a
// folder only the user can enter carries requests from later starts to it.

#include <QByteArray>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QLocalServer;
class QLocalSocket;

namespace corvel::desktop {

// Every request starts with this tag ("CRVL"), then the payload's length, both little-endian
// 32-bit, then the payload. An empty payload asks the running instance to come to the front.
inline constexpr quint32 kInstanceRequestTag = 0x4352564C;
inline constexpr quint32 kMaxInstancePayload = 32768;

// Where the lock and the socket live: a private folder in the user's runtime folder.
struct InstanceEndpoint
{
    QString folder;
    QString lockPath() const { return folder + QStringLiteral("/instance.lock"); }
    QString socketPath() const { return folder + QStringLiteral("/PELLUND_CORVEL_WINDOW"); }

    // The runtime folder's "corvel" subfolder, created with mode 0700 when missing. Empty
    // when no private folder can be had (for example one owned by another user).
    static InstanceEndpoint forCurrentUser();
    // Creates `folder` when missing and makes sure only the current user can enter it.
    static bool preparePrivateFolder(const QString &folder);
};

// Held by the first instance for as long as it runs. A lock left by a process that died is
// taken over.
class InstanceLock
{
public:
    explicit InstanceLock(const QString &path);
    bool tryAcquire();

private:
    QLockFile m_lock;
};

// The running instance's end. Each connection sends one request and gets one answer byte.
class InstanceServer : public QObject
{
    Q_OBJECT
public:
    // Receives the payload of a well-formed request and says whether it was accepted.
    using Handler = std::function<bool(const QByteArray &payload)>;

    InstanceServer(Handler handler, QObject *parent = nullptr);
    ~InstanceServer() override;

    bool listen(const QString &socketPath);

private:
    void acceptPending();
    void readRequest(QLocalSocket *socket);

    Handler m_handler;
    QLocalServer *m_server;
};

enum class InstanceReply
{
    notFound,
    refused,
    accepted
};

// A later start's end: looks for the running instance up to `attempts` times, `intervalMs`
// apart, sends one request and waits at most `answerTimeoutMs` for its answer.
InstanceReply sendInstanceRequest(const QString &socketPath, const QByteArray &payload,
                                  int attempts = 50, int intervalMs = 100,
                                  int answerTimeoutMs = 3000);

} // namespace corvel::desktop
