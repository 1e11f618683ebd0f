#pragma once

// A scripted HTTP/1.1 server on 127.0.0.1 for transport tests. Every connection carries one
// request; the script decides the reply: written whole, never written (a silent server), or
// trickled a few bytes at a time. All traffic stays on the loopback interface.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>

#include <chrono>
#include <functional>
#include <utility>

namespace corvel::testing {

struct ScriptedHttpRequest
{
    QByteArray method;
    QByteArray target; // the request target as sent: path and query
    QList<std::pair<QByteArray, QByteArray>> headers;

    // The value of the first header called name (case-insensitive); empty when missing.
    QByteArray header(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const;
};

struct ScriptedHttpReply
{
    enum class Mode
    {
        whole,   // head and body at once, then the connection closes
        silent,  // the request is read and never answered
        trickle, // the head, then body bytes one at a time, repeated without end
    };

    Mode mode = Mode::whole;
    QByteArray head; // the status line and header lines, each ending in CRLF
    QByteArray body;
    std::chrono::milliseconds trickleInterval{20};

    // Status 200 with body; Content-Length is sent only when withLength is set (otherwise the
    // end of the body is the end of the connection).
    static ScriptedHttpReply ok(const QByteArray &body, bool withLength = true,
                                const QByteArray &extraHeaders = {});
    // Any status with an optional extra header block and body.
    static ScriptedHttpReply status(int code, const QByteArray &reason,
                                    const QByteArray &extraHeaders = {},
                                    const QByteArray &body = {});
    static ScriptedHttpReply silent();
    // Status 200 whose body never ends: pattern is sent one byte per interval, over and over.
    static ScriptedHttpReply trickle(const QByteArray &pattern, std::chrono::milliseconds interval);
};

class ScriptedHttpServer : public QObject
{
    Q_OBJECT

public:
    using Script = std::function<ScriptedHttpReply(const ScriptedHttpRequest &)>;

    explicit ScriptedHttpServer(Script script, QObject *parent = nullptr);

    bool isListening() const { return m_server.isListening(); }
    // "http://127.0.0.1:<port>", the base address to send requests to.
    QString origin() const;
    const QList<ScriptedHttpRequest> &requests() const { return m_requests; }
    int connectionCount() const { return m_connections; }

private:
    void accept();

    QTcpServer m_server;
    Script m_script;
    QList<ScriptedHttpRequest> m_requests;
    int m_connections = 0;
};

} // namespace corvel::testing
