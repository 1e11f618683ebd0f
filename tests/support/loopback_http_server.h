#pragma once

// A scripted HTTP/1.1 server on 127.0.0.1 for client tests, plain or TLS. The TLS variant
// makes a throw-away self-signed certificate for 127.0.0.1 when it starts; only a client told
// to trust `certificate()` accepts it.

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QTcpServer>
#include <chrono>

namespace corvel::testsupport {

struct LoopbackAnswer
{
    enum class Mode
    {
        Whole,          // head and body at once, then close
        Chunked,        // chunked transfer coding, no length
        HeadThenStall,  // the head, then nothing
        Stall,          // read the request, answer nothing
        Trickle,        // the head, then one body byte per `trickleInterval`
        NoTlsHandshake, // TLS server only: accept the connection, never answer the handshake
    };

    QByteArray head; // status line and header lines, each ending in CRLF
    QByteArray body;
    Mode mode = Mode::Whole;
    std::chrono::milliseconds trickleInterval{100};

    // 200 with a Content-Length.
    static LoopbackAnswer ok(QByteArray body);
    // Any status with a Content-Length and optional extra header lines ("Location: /x").
    static LoopbackAnswer status(int code, QByteArray body, QByteArray extraHeaders = {});
    // 200 in chunks, without a length.
    static LoopbackAnswer chunked(QByteArray body);
};

class LoopbackHttpServer : public QTcpServer
{

public:
    enum class Transport
    {
        Plain,
        Tls
    };

    explicit LoopbackHttpServer(Transport transport = Transport::Plain, QObject *parent = nullptr);

    // False when the server could not listen, or TLS is unavailable (see `problem()`).
    bool start();
    QString problem() const { return m_problem; }

    void setAnswer(LoopbackAnswer answer) { m_answer = std::move(answer); }
    // "http://127.0.0.1:port" or "https://127.0.0.1:port".
    QString baseAddress() const;
    QSslCertificate certificate() const { return m_certificate; }

    int connectionCount() const { return m_connections; }
    // Connections the client has not closed yet.
    int openConnections() const { return m_open; }
    // The request heads received, in order.
    const QList<QByteArray> &requests() const { return m_requests; }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    bool makeCertificate();
    void serve(QTcpSocket *socket);
    void answer(QTcpSocket *socket);

    Transport m_transport;
    LoopbackAnswer m_answer = LoopbackAnswer::ok("{}");
    QSslCertificate m_certificate;
    QSslKey m_key;
    QString m_problem;
    int m_connections = 0;
    int m_open = 0;
    QList<QByteArray> m_requests;
};

} // namespace corvel::testsupport
