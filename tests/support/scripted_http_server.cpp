/*
 * Serves HTTP on a loopback port and asks a callback for each reply. Listening begins in the
 * constructor, so callers check isListening() before using the address. Each connection gathers
 * bytes until the request head is complete, then records the parsed request, runs the script once
 * and sends the reply according to its mode. All of this happens in signal handlers on the owning
 * thread, so a script that blocks holds up every connection.
 */
#include "tests/support/scripted_http_server.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

namespace corvel::testing {

namespace {

// The request head in buffer, or false while it is incomplete.
bool parseRequest(const QByteArray &buffer, ScriptedHttpRequest &request)
{
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return false;
    // Splitting at the line feed leaves a carriage return on each line, which trimmed() removes.
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    // value() gives an empty array for a missing part, so a malformed request line leaves fields
    // empty instead of reading out of range.
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    return true;
}

} // namespace

QByteArray ScriptedHttpRequest::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

// Tells a header sent with an empty value from one that is absent, which header() cannot do.
bool ScriptedHttpRequest::hasHeader(const QByteArray &name) const
{
    for (const auto &header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// extraHeaders goes in verbatim and must be empty or end in CRLF; otherwise the Content-Length
// line would run on from its last header.
ScriptedHttpReply ScriptedHttpReply::ok(const QByteArray &body, bool withLength,
                                        const QByteArray &extraHeaders)
{
    ScriptedHttpReply reply;
    reply.head = "HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\n"
                 "Connection: close\r\n" +
                 extraHeaders;
    if (withLength)
        reply.head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    reply.body = body;
    return reply;
}

// extraHeaders comes last in the head, so without its own final CRLF the line break added when
// sending would merely end that header, and the body would be read as more headers.
ScriptedHttpReply ScriptedHttpReply::status(int code, const QByteArray &reason,
                                            const QByteArray &extraHeaders, const QByteArray &body)
{
    ScriptedHttpReply reply;
    reply.head = "HTTP/1.1 " + QByteArray::number(code) + " " + reason +
                 "\r\nConnection: close\r\nContent-Length: " + QByteArray::number(body.size()) +
                 "\r\n" + extraHeaders;
    reply.body = body;
    return reply;
}

ScriptedHttpReply ScriptedHttpReply::silent()
{
    ScriptedHttpReply reply;
    reply.mode = Mode::silent;
    return reply;
}

ScriptedHttpReply ScriptedHttpReply::trickle(const QByteArray &pattern,
                                             std::chrono::milliseconds interval)
{
    ScriptedHttpReply reply;
    reply.mode = Mode::trickle;
    reply.head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n";
    reply.body = pattern;
    reply.trickleInterval = interval;
    return reply;
}

ScriptedHttpServer::ScriptedHttpServer(Script script, QObject *parent)
    : QObject(parent), m_script(std::move(script))
{
    connect(&m_server, &QTcpServer::newConnection, this, &ScriptedHttpServer::accept);
    m_server.listen(QHostAddress::LocalHost, 0);
}

QString ScriptedHttpServer::origin() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
}

void ScriptedHttpServer::accept()
{
    // One signal may stand for several waiting connections, so the queue is emptied each time.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        ++m_connections;
        socket->setParent(this);
        // The buffer and flag belong to this one connection and live as long as its readyRead
        // handler.
        auto buffer = std::make_shared<QByteArray>();
        auto answered = std::make_shared<bool>(false);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer, answered] {
            *buffer += socket->readAll();
            ScriptedHttpRequest request;
            // Bytes arriving after the answer, such as a request body, are still drained from the
            // socket but never reach the script again.
            if (*answered || !parseRequest(*buffer, request))
                return;
            *answered = true;
            // Recorded before the script runs, so requests() already includes the current request
            // if the script looks at it.
            m_requests.append(request);
            const ScriptedHttpReply reply = m_script(request);
            switch (reply.mode) {
            case ScriptedHttpReply::Mode::silent:
                return;
            case ScriptedHttpReply::Mode::whole:
                socket->write(reply.head + "\r\n" + reply.body);
                // disconnectFromHost() waits for pending data to be written, so closing right
                // after write() does not cut the reply short.
                socket->disconnectFromHost();
                return;
            case ScriptedHttpReply::Mode::trickle: {
                socket->write(reply.head + "\r\n");
                // As a child of the socket, the timer ends with the connection; nothing else stops
                // it.
                auto *timer = new QTimer(socket);
                auto next = std::make_shared<qsizetype>(0);
                connect(timer, &QTimer::timeout, socket, [socket, body = reply.body, next] {
                    // An empty pattern would make the modulo below divide by zero, so only the
                    // head is sent then.
                    if (body.isEmpty())
                        return;
                    // The counter wraps over the pattern: for "ab", counts 0, 1 and 2 send a, b
                    // and a.
                    socket->write(body.mid(*next % body.size(), 1));
                    ++*next;
                });
                timer->start(reply.trickleInterval);
                return;
            }
            }
        });
    }
}

} // namespace corvel::testing
