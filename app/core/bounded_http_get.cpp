/*
 * Fetches a URL into memory under a size cap and two time limits, and reports through a future.
 * The request object lives on its own from start() until end(): signals of the reply lead to
 * checkHead, readChunk and finish, and timers lead to fail. Success and failure both pass through
 * end(), which sets m_done, before the promise is completed. It all runs on signals, so the
 * calling thread needs a running event loop.
 */
#include "app/core/bounded_http_get.h"

#include "base/errors.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QPromise>
#include <QSslConfiguration>
#include <QTimer>

namespace corvel {

namespace {

// Keeps Qt's own buffer small; every chunk is counted against the cap as it arrives.
constexpr qint64 kReadBufferSize = 64 * 1024;

// One request. It reports once; every later signal of the reply or the timers is ignored,
// and ending closes the connection by deleting the manager with this object.
class BoundedGet : public QObject
{
public:
    BoundedGet(BoundedGetOptions options, QPromise<QByteArray> promise)
        : m_options(std::move(options)), m_promise(std::move(promise))
    {
        m_connectLimit.setSingleShot(true);
        m_deadline.setSingleShot(true);
        connect(&m_connectLimit, &QTimer::timeout, this,
                [this] { fail(TimeoutError(m_options.connectTimeoutMessage)); });
        connect(&m_deadline, &QTimer::timeout, this,
                [this] { fail(TimeoutError(m_options.deadlineMessage)); });
    }

    void start(const QUrl &url)
    {
        QNetworkRequest request(url);
        // Redirects are not followed: a 301 reaches checkHead as a status other than 200 and
        // fails. Cache and cookies are bypassed in both directions.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::ManualRedirectPolicy);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                             QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        if (!m_options.userAgent.isEmpty())
            request.setRawHeader("User-Agent", m_options.userAgent);
        if (m_options.trustedCertificates) {
            QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
            // Replaces the default authorities rather than adding to them, on a copy of the
            // configuration that only this request uses.
            tls.setCaCertificates(*m_options.trustedCertificates);
            request.setSslConfiguration(tls);
        }

        // The deadline covers the whole request, from before the connection to the last byte.
        m_deadline.start(m_options.deadline);
        m_reply = m_manager.get(request);
        m_reply->setReadBufferSize(kReadBufferSize);
        // This shorter limit covers connecting alone. Over TLS it ends with the handshake, over
        // plain HTTP once the request is sent.
        connect(m_reply, &QNetworkReply::socketStartedConnecting, this,
                [this] { m_connectLimit.start(m_options.connectTimeout); });
        connect(m_reply, &QNetworkReply::encrypted, this, [this] { m_connectLimit.stop(); });
        connect(m_reply, &QNetworkReply::requestSent, this, [this] { m_connectLimit.stop(); });
        connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] { checkHead(); });
        connect(m_reply, &QNetworkReply::readyRead, this, [this] { readChunk(); });
        connect(m_reply, &QNetworkReply::finished, this, [this] { finish(); });
    }

private:
    // 0 means that no status has arrived; checkHead lets it pass and finish() treats it as a
    // network failure.
    int status() const
    {
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        return status.isValid() ? status.toInt() : 0;
    }

    // The status decides before Qt's own error, so a 404 reads as a refused answer rather than
    // as a transport failure; a refused answer's body is never read.
    bool checkHead()
    {
        if (m_done)
            return false;
        const int code = status();
        if (code != 0 && code != 200) {
            fail(m_options.statusError(code));
            return false;
        }
        // Optional early refusal by the announced length. Without this handler, or without the
        // header, the cap still holds in readChunk.
        if (m_options.announcedTooLargeError) {
            const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid() && length.toLongLong() > m_options.maxBytes) {
                fail(m_options.announcedTooLargeError());
                return false;
            }
        }
        return true;
    }

    bool readChunk()
    {
        if (!checkHead())
            return false;
        const QByteArray chunk = m_reply->readAll();
        // Counted before appending, so m_body never exceeds the cap. With a cap of 1000 and 900
        // held, a chunk of 100 is accepted and one of 101 fails.
        if (m_body.size() + chunk.size() > m_options.maxBytes) {
            fail(m_options.tooLargeError());
            return false;
        }
        m_body.append(chunk);
        return true;
    }

    void finish()
    {
        if (!checkHead())
            return;
        if (m_reply->error() != QNetworkReply::NoError || status() == 0) {
            fail(NetworkError(m_reply->errorString().toStdString()));
            return;
        }
        // Takes what is still in the reply's buffer; this last piece can also break the cap.
        if (!readChunk())
            return;
        // Continuations of the future may run inside m_promise.finish(), so signals and timers are
        // shut off first. The promise is still usable, as end() only schedules the deletion.
        end();
        m_promise.addResult(std::move(m_body));
        m_promise.finish();
    }

    // Wraps the error with its static type, so the receiver can catch that type. The call inside
    // picks the plain overload, which wins over a template on an equal match.
    template <typename Exception> void fail(const Exception &error)
    {
        fail(std::make_exception_ptr(error));
    }

    void fail(std::exception_ptr error)
    {
        if (m_done)
            return;
        end();
        m_promise.setException(error);
        m_promise.finish();
    }

    void end()
    {
        m_done = true;
        m_connectLimit.stop();
        m_deadline.stop();
        if (m_reply) {
            // abort() emits finished at once; without disconnecting first it would lead back into
            // finish().
            disconnect(m_reply, nullptr, this, nullptr);
            // A reply that already failed is closed by the manager's end below; aborting it
            // again would report a second error.
            if (m_reply->isRunning() && m_reply->error() == QNetworkReply::NoError)
                m_reply->abort();
        }
        deleteLater();
    }

    BoundedGetOptions m_options;
    QPromise<QByteArray> m_promise;
    QNetworkAccessManager m_manager{this};
    QPointer<QNetworkReply> m_reply;
    QTimer m_connectLimit{this};
    QTimer m_deadline{this};
    QByteArray m_body;
    bool m_done = false;
};

} // namespace

// The future is taken before the promise moves into the request object. That object has no parent
// and deletes itself in end(), so the pointer needs no owner here.
QFuture<QByteArray> boundedHttpGet(const QUrl &url, BoundedGetOptions options)
{
    QPromise<QByteArray> promise;
    QFuture<QByteArray> future = promise.future();
    promise.start();
    auto *get = new BoundedGet(std::move(options), std::move(promise));
    get->start(url);
    return future;
}

} // namespace corvel
