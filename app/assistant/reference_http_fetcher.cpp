#include "app/assistant/reference_http_fetcher.h"

#include "app/assistant/reference_errors.h"
#include "app/core/errors.h"

#include <QCoroSignal>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <exception>

namespace corvel {

namespace {

// One request on its own manager. It reports once through done(); every later signal of the
// reply or the timers is ignored, and ending closes the connection by deleting the manager.
class PendingFetch : public QObject
{
    Q_OBJECT

public:
    PendingFetch(const QUrl &url, const ReferenceRequestLimits &limits)
        : m_limits(limits), m_manager(new QNetworkAccessManager(this))
    {
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::ManualRedirectPolicy);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                             QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        request.setRawHeader("User-Agent", ReferenceHttpFetcher::userAgent);

        m_deadline.setSingleShot(true);
        m_connectLimit.setSingleShot(true);
        connect(&m_deadline, &QTimer::timeout, this,
                [this] { fail(TimeoutError("Search request timed out")); });
        connect(&m_connectLimit, &QTimer::timeout, this,
                [this] { fail(TimeoutError("Search connection timed out")); });
        m_deadline.start(m_limits.requestDeadline);

        m_reply = m_manager->get(request);
        // Keep Qt's own buffer small; readyRead drains it and counts every byte.
        m_reply->setReadBufferSize(64 * 1024);
        connect(m_reply, &QNetworkReply::socketStartedConnecting, this,
                [this] { m_connectLimit.start(m_limits.connectTimeout); });
        connect(m_reply, &QNetworkReply::requestSent, this, [this] { m_connectLimit.stop(); });
        connect(m_reply, &QNetworkReply::encrypted, this, [this] { m_connectLimit.stop(); });
        connect(m_reply, &QNetworkReply::readyRead, this, &PendingFetch::readBody);
        connect(m_reply, &QNetworkReply::finished, this, &PendingFetch::finished);
    }

    bool isDone() const { return m_done; }
    QByteArray takeBody() { return std::move(m_body); }
    std::exception_ptr error() const { return m_error; }

signals:
    void done();

private:
    int status() const
    {
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        return status.isValid() ? status.toInt() : 0;
    }

    void readBody()
    {
        if (m_done)
            return;
        // A refused status ends the request; its body is never read.
        const int code = status();
        if (code != 0 && code != 200) {
            fail(HttpStatusError(code));
            return;
        }
        while (m_reply->bytesAvailable() > 0) {
            const QByteArray chunk = m_reply->read(m_reply->bytesAvailable());
            if (m_body.size() + chunk.size() > m_limits.maxBodyBytes) {
                fail(FormatError("Search response too large"));
                return;
            }
            m_body += chunk;
        }
    }

    void finished()
    {
        if (m_done)
            return;
        // The status decides first: Qt reports 404 or 500 as errors of its own.
        const int code = status();
        if (code != 0 && code != 200) {
            fail(HttpStatusError(code));
            return;
        }
        if (m_reply->error() != QNetworkReply::NoError || code == 0) {
            fail(NetworkError(m_reply->errorString().toStdString()));
            return;
        }
        readBody();
        if (!m_done)
            end({});
    }

    template <typename Error> void fail(const Error &error) { end(std::make_exception_ptr(error)); }

    void end(std::exception_ptr error)
    {
        if (m_done)
            return;
        m_done = true;
        m_error = std::move(error);
        m_deadline.stop();
        m_connectLimit.stop();
        // Nothing of this request may call back any more; closing is forcible.
        m_reply->disconnect(this);
        if (m_reply->isRunning())
            m_reply->abort();
        m_manager->deleteLater();
        m_manager = nullptr;
        // Reported from the event loop, so that the waiting side may delete this object.
        QMetaObject::invokeMethod(this, &PendingFetch::done, Qt::QueuedConnection);
    }

    ReferenceRequestLimits m_limits;
    QNetworkAccessManager *m_manager;
    QNetworkReply *m_reply = nullptr;
    QTimer m_deadline;
    QTimer m_connectLimit;
    QByteArray m_body;
    std::exception_ptr m_error;
    bool m_done = false;
};

} // namespace

ReferenceHttpFetcher::ReferenceHttpFetcher(ReferenceRequestLimits limits) : m_limits(limits) {}

QCoro::Task<QByteArray> ReferenceHttpFetcher::fetch(QString address)
{
    // Everything this request needs is copied before the first await: the fetcher may be
    // gone by the time the answer arrives.
    const ReferenceRequestLimits limits = m_limits;
    QString target = address;
    if (!m_endpointOverride.isEmpty()) {
        const qsizetype hostStart = target.indexOf(u"://");
        const qsizetype pathStart = hostStart < 0 ? -1 : target.indexOf(u'/', hostStart + 3);
        target = m_endpointOverride + (pathStart < 0 ? QString() : target.mid(pathStart));
    }
    const QUrl url = QUrl::fromEncoded(target.toLatin1(), QUrl::StrictMode);
    if (!url.isValid())
        throw FormatError("Invalid query");

    std::unique_ptr<PendingFetch, void (*)(PendingFetch *)> pending(
        new PendingFetch(url, limits), [](PendingFetch *p) { p->deleteLater(); });
    QPointer<PendingFetch> guard(pending.get());
    co_await qCoro(pending.get(), &PendingFetch::done);
    if (!guard || !guard->isDone())
        throw NetworkError("Search request was cancelled");
    if (const std::exception_ptr error = guard->error())
        std::rethrow_exception(error);
    co_return guard->takeBody();
}

} // namespace corvel

#include "reference_http_fetcher.moc"
