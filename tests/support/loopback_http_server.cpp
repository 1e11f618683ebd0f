/*
 * Answers HTTP requests on a loopback port with one preset reply, whose mode decides how much is
 * sent and how fast. Starting prepares the certificate when TLS is wanted, then listens. Each
 * accepted socket collects bytes up to the blank line that ends the request head, which is
 * recorded before the current reply is played. Everything after start runs on signals, so the
 * owning thread must keep its event loop turning. The reply is looked up when the request head is
 * complete, except that the mode withholding the handshake must be set before the client connects.
 */
#include "tests/support/loopback_http_server.h"

#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTimer>

namespace corvel::testsupport {

namespace {

// The result lacks the blank line that ends a head; answer() adds it when sending. Extra headers
// may come without a final CRLF, so "Location: /x" gets one here and the Connection line starts on
// its own line.
QByteArray headWithLength(int code, qsizetype length, const QByteArray &extra)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(code) + " Scripted\r\n";
    head += "Content-Type: application/json\r\n";
    head += "Content-Length: " + QByteArray::number(length) + "\r\n";
    head += extra;
    if (!extra.isEmpty() && !extra.endsWith("\r\n"))
        head += "\r\n";
    head += "Connection: close\r\n";
    return head;
}

} // namespace

LoopbackAnswer LoopbackAnswer::ok(QByteArray body)
{
    return status(200, std::move(body));
}

LoopbackAnswer LoopbackAnswer::status(int code, QByteArray body, QByteArray extraHeaders)
{
    LoopbackAnswer answer;
    // The size must be read before the next line moves the body away.
    answer.head = headWithLength(code, body.size(), extraHeaders);
    answer.body = std::move(body);
    return answer;
}

LoopbackAnswer LoopbackAnswer::chunked(QByteArray body)
{
    LoopbackAnswer answer;
    answer.head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                  "Transfer-Encoding: chunked\r\nConnection: close\r\n";
    answer.body = std::move(body);
    answer.mode = Mode::Chunked;
    return answer;
}

LoopbackHttpServer::LoopbackHttpServer(Transport transport, QObject *parent)
    : QTcpServer(parent), m_transport(transport)
{}

bool LoopbackHttpServer::start()
{
    if (m_transport == Transport::Tls && !makeCertificate())
        return false;
    // Port 0 lets the system pick a free port, so baseAddress() is only useful after this has
    // succeeded.
    if (!listen(QHostAddress::LocalHost, 0)) {
        m_problem = errorString();
        return false;
    }
    return true;
}

bool LoopbackHttpServer::makeCertificate()
{
    if (!QSslSocket::supportsSsl()) {
        m_problem = QStringLiteral("no TLS back-end");
        return false;
    }
    // The folder and both files vanish when this function returns, so the key and certificate are
    // loaded into members before then.
    QTemporaryDir dir;
    const QString key = dir.filePath(QStringLiteral("key.pem"));
    const QString cert = dir.filePath(QStringLiteral("cert.pem"));
    QProcess openssl;
    // The key is written without a passphrase (-nodes) because it is loaded below without one. The
    // subjectAltName entry lets clients match the certificate against the IP address they connect
    // to.
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                   "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1", "-addext",
                   "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", cert});
    // Blocks for up to 30 seconds. The wait also fails when the openssl program cannot be started,
    // in which case its error output is empty.
    if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit ||
        openssl.exitCode() != 0) {
        m_problem = QStringLiteral("openssl could not make a certificate: ") +
                    QString::fromLocal8Bit(openssl.readAllStandardError());
        return false;
    }
    QFile keyFile(key);
    QFile certFile(cert);
    if (!keyFile.open(QIODevice::ReadOnly) || !certFile.open(QIODevice::ReadOnly)) {
        m_problem = QStringLiteral("certificate files missing");
        return false;
    }
    m_key = QSslKey(keyFile.readAll(), QSsl::Ec);
    m_certificate = QSslCertificate(certFile.readAll());
    // Both constructors report undecodable PEM data by yielding a null object, not by an error
    // code.
    if (m_key.isNull() || m_certificate.isNull()) {
        m_problem = QStringLiteral("certificate files unreadable");
        return false;
    }
    return true;
}

QString LoopbackHttpServer::baseAddress() const
{
    return QStringLiteral("%1://127.0.0.1:%2")
        .arg(m_transport == Transport::Tls ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(serverPort());
}

// Creates the socket itself and does not queue it with QTcpServer, so nextPendingConnection()
// never returns these sockets. m_connections only grows, whereas m_open falls again when a socket
// disconnects, whichever side closed it.
void LoopbackHttpServer::incomingConnection(qintptr descriptor)
{
    ++m_connections;
    ++m_open;
    QTcpSocket *plain = nullptr;
    QSslSocket *tls = nullptr;
    if (m_transport == Transport::Plain)
        plain = new QTcpSocket(this);
    else
        plain = tls = new QSslSocket(this);
    plain->setSocketDescriptor(descriptor);
    connect(plain, &QTcpSocket::disconnected, this, [this] { --m_open; });
    connect(plain, &QTcpSocket::disconnected, plain, &QObject::deleteLater);
    if (!tls) {
        serve(plain);
        return;
    }
    QSslSocket *socket = tls;
    if (m_answer.mode == LoopbackAnswer::Mode::NoTlsHandshake)
        return; // holds the connection open and lets the handshake starve
    // The certificate, key and readyRead handler are all in place before encryption starts, so the
    // handshake has its credentials and no decrypted bytes arrive unheard.
    socket->setLocalCertificate(m_certificate);
    socket->setPrivateKey(m_key);
    serve(socket);
    socket->startServerEncryption();
}

void LoopbackHttpServer::serve(QTcpSocket *socket)
{
    // Shared by the handler's copies, so the partial request survives between readyRead signals
    // and is freed with the connection.
    auto request = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, request] {
        if (request->endsWith("\r\n\r\n"))
            return; // already answered; ignore anything further
        request->append(socket->readAll());
        const qsizetype end = request->indexOf("\r\n\r\n");
        if (end < 0)
            return;
        // Drops whatever follows the head. For "GET / HTTP/1.1" and its blank line, end is 14 and
        // 18 bytes remain. The buffer now ends in the blank line, which is how the check above
        // knows the request was answered.
        request->truncate(end + 4);
        m_requests.append(*request);
        answer(socket);
    });
}

void LoopbackHttpServer::answer(QTcpSocket *socket)
{
    // A copy, so a trickling reply keeps its own body even if setAnswer() is called meanwhile.
    const LoopbackAnswer answer = m_answer;
    using Mode = LoopbackAnswer::Mode;
    // bytesWritten can fire several times for a large reply, so the connection closes only once
    // nothing is left to write.
    const auto closeWhenWritten = [socket] {
        connect(socket, &QTcpSocket::bytesWritten, socket, [socket] {
            if (socket->bytesToWrite() == 0)
                socket->disconnectFromHost();
        });
    };
    switch (answer.mode) {
    case Mode::Whole:
        socket->write(answer.head + "\r\n" + answer.body);
        closeWhenWritten();
        break;
    case Mode::Chunked: {
        QByteArray out = answer.head + "\r\n";
        constexpr qsizetype kChunk = 16 * 1024;
        // Chunk sizes are in hexadecimal: a body of 20000 bytes goes out as pieces of 4000 (16384)
        // and e20 (3616). An empty body skips the loop and sends only the closing zero chunk.
        for (qsizetype at = 0; at < answer.body.size(); at += kChunk) {
            const QByteArray piece = answer.body.mid(at, kChunk);
            out += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
        }
        out += "0\r\n\r\n";
        socket->write(out);
        closeWhenWritten();
        break;
    }
    case Mode::HeadThenStall:
        socket->write(answer.head + "\r\n");
        break;
    case Mode::Stall:
    // Reached only over plain transport, where there is no handshake to withhold and the mode acts
    // like Stall.
    case Mode::NoTlsHandshake:
        break;
    case Mode::Trickle: {
        socket->write(answer.head + "\r\n");
        // The timer belongs to the socket and goes away with it. After the last byte it stops, but
        // the connection stays open until the client closes it.
        auto *timer = new QTimer(socket);
        auto sent = std::make_shared<qsizetype>(0);
        QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, sent, answer] {
            if (*sent >= answer.body.size()) {
                timer->stop();
                return;
            }
            socket->write(answer.body.mid((*sent)++, 1));
        });
        timer->start(answer.trickleInterval);
        break;
    }
    }
}

} // namespace corvel::testsupport
