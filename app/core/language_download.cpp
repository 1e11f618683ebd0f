// LanguagePack::download: one fetch of a localization resource, from a fresh network client
// that is dropped with the fetch.

#include "app/core/errors.h"
#include "app/core/language_pack.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QPromise>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>

namespace corvel {

namespace {

constexpr qint64 kReadBufferSize = 64 * 1024;

class LanguageFetch : public QObject
{
public:
    LanguageFetch(const DownloadableLanguage &language, const LanguageDownloadOptions &options,
                  QPromise<LanguagePack> promise)
        : m_language(language), m_options(options), m_promise(std::move(promise))
    {
        m_connectTimer.setSingleShot(true);
        m_deadline.setSingleShot(true);
        connect(&m_connectTimer, &QTimer::timeout, this,
                [this] { fail(TimeoutError("Connection timed out")); });
        connect(&m_deadline, &QTimer::timeout, this,
                [this] { fail(TimeoutError("Language download timed out")); });
    }

    void start()
    {
        QString address = m_options.addressTemplate;
        address.replace(QStringLiteral("{code}"), m_language.code);
        QNetworkRequest request{QUrl(address, QUrl::StrictMode)};
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::ManualRedirectPolicy);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                             QNetworkRequest::AlwaysNetwork);
        if (m_options.trustedCertificates) {
            QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
            tls.setCaCertificates(*m_options.trustedCertificates);
            request.setSslConfiguration(tls);
        }

        m_deadline.start(m_options.deadline);
        m_reply = m_manager.get(request);
        m_reply->setReadBufferSize(kReadBufferSize);
        connect(m_reply, &QNetworkReply::socketStartedConnecting, this,
                [this] { m_connectTimer.start(m_options.connectTimeout); });
        connect(m_reply, &QNetworkReply::encrypted, this, [this] { m_connectTimer.stop(); });
        connect(m_reply, &QNetworkReply::requestSent, this, [this] { m_connectTimer.stop(); });
        connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] { checkHead(); });
        connect(m_reply, &QNetworkReply::readyRead, this, [this] { readChunk(); });
        connect(m_reply, &QNetworkReply::finished, this, [this] { finish(); });
        // TLS errors are never ignored: the reply fails with them.
    }

private:
    // The status decides before Qt's own error, so a 404 reads as a bad response rather than
    // as a transport failure.
    bool checkHead()
    {
        if (m_done)
            return false;
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid() && status.toInt() != 200) {
            fail(FormatError("Invalid language response"));
            return false;
        }
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > LanguagePack::kMaxBytes) {
            fail(FormatError("Invalid language response"));
            return false;
        }
        return true;
    }

    bool readChunk()
    {
        if (!checkHead())
            return false;
        const QByteArray chunk = m_reply->readAll();
        if (m_body.size() + chunk.size() > LanguagePack::kMaxBytes) {
            fail(FormatError("Language pack is too large"));
            return false;
        }
        m_body.append(chunk);
        return true;
    }

    void finish()
    {
        if (m_done || !readChunk())
            return;
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (m_reply->error() != QNetworkReply::NoError || !status.isValid()) {
            fail(NetworkError(m_reply->errorString().toStdString()));
            return;
        }
        try {
            succeed(build(parseStrictJson(m_body)));
        } catch (...) {
            fail(std::current_exception());
        }
    }

    LanguagePack build(const nlohmann::ordered_json &resource) const
    {
        if (!resource.is_object())
            throw FormatError("Invalid language response");
        std::vector<PackStrings::Entry> strings;
        for (qsizetype i = 0; i < baseLabels().size(); ++i)
            strings.emplace_back(baseLabels()[i], m_language.labels.value(i));
        for (const auto &[source, key] : downloadMessageKeys()) {
            const auto it = resource.find(key.toStdString());
            if (it != resource.end() && it->is_string())
                strings.emplace_back(source, QString::fromStdString(it->get<std::string>()));
        }
        if (!resource.contains("cancelButtonLabel"))
            throw FormatError("Incomplete language data");
        const LanguagePack pack{m_language.code, m_language.name, PackStrings(strings),
                                isRightToLeftCode(m_language.code)};
        // The pack is stored in the workspace, whose reader checks it with fromJson; a pack
        // that would fail there must fail here instead of locking the workspace.
        return LanguagePack::fromJson(pack.toJson());
    }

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

    void succeed(LanguagePack pack)
    {
        end();
        m_promise.addResult(std::move(pack));
        m_promise.finish();
    }

    void end()
    {
        m_done = true;
        m_connectTimer.stop();
        m_deadline.stop();
        if (m_reply) {
            disconnect(m_reply, nullptr, this, nullptr);
            // A reply that already failed is closed by the manager's end below; aborting it
            // again would report a second error.
            if (m_reply->isRunning() && m_reply->error() == QNetworkReply::NoError)
                m_reply->abort();
        }
        // The manager goes with this object, closing any connection it still holds.
        deleteLater();
    }

    DownloadableLanguage m_language;
    LanguageDownloadOptions m_options;
    QPromise<LanguagePack> m_promise;
    QNetworkAccessManager m_manager{this};
    QPointer<QNetworkReply> m_reply;
    QTimer m_connectTimer{this};
    QTimer m_deadline{this};
    QByteArray m_body;
    bool m_done = false;
};

} // namespace

QFuture<LanguagePack> LanguagePack::download(const QString &code,
                                             const LanguageDownloadOptions &options)
{
    QPromise<LanguagePack> promise;
    QFuture<LanguagePack> future = promise.future();
    promise.start();
    const DownloadableLanguage *language = findDownloadableLanguage(code);
    if (!language) {
        promise.setException(std::make_exception_ptr(FormatError("Unknown language")));
        promise.finish();
        return future;
    }
    auto *fetch = new LanguageFetch(*language, options, std::move(promise));
    fetch->start();
    return future;
}

} // namespace corvel
