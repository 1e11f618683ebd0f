// LanguagePack::download: one fetch of a localization resource, from a fresh network client
// that is dropped with the fetch.

#include "app/core/bounded_http_get.h"
#include "app/core/language_pack.h"
#include "base/errors.h"

#include <QPromise>
#include <QUrl>

namespace corvel {

namespace {

// Joins two sources into one pack: the built-in labels of the language and the messages picked
// from the downloaded resource. Throws FormatError when the body is not a JSON object or lacks the
// cancel label.
LanguagePack buildPack(const DownloadableLanguage &language, const QByteArray &body)
{
    const nlohmann::ordered_json resource = parseStrictJson(body);
    if (!resource.is_object())
        throw FormatError("Invalid language response");
    std::vector<PackStrings::Entry> strings;
    // Labels pair up by index; value(i) gives an empty text where a language has fewer labels.
    for (qsizetype i = 0; i < baseLabels().size(); ++i)
        strings.emplace_back(baseLabels()[i], language.labels.value(i));
    for (const auto &[source, key] : downloadMessageKeys()) {
        // A key that is missing or not a string is skipped, so its source text gets no entry.
        const auto it = resource.find(key.toStdString());
        if (it != resource.end() && it->is_string())
            strings.emplace_back(source, QString::fromStdString(it->get<std::string>()));
    }
    if (!resource.contains("cancelButtonLabel"))
        throw FormatError("Incomplete language data");
    const LanguagePack pack{language.code, language.name, PackStrings(strings),
                            isRightToLeftCode(language.code)};
    // The pack is stored in the workspace, whose reader checks it with fromJson; a pack
    // that would fail there must fail here instead of locking the workspace.
    return LanguagePack::fromJson(pack.toJson());
}

} // namespace

QFuture<LanguagePack> LanguagePack::download(const QString &code,
                                             const LanguageDownloadOptions &options)
{
    const DownloadableLanguage *language = findDownloadableLanguage(code);
    if (!language) {
        // An unknown code gives a future already finished with the FormatError, so the caller
        // handles it like a failed fetch instead of catching an exception from this call.
        QPromise<LanguagePack> promise;
        QFuture<LanguagePack> future = promise.future();
        promise.start();
        promise.setException(std::make_exception_ptr(FormatError("Unknown language")));
        promise.finish();
        return future;
    }
    QString address = options.addressTemplate;
    address.replace(QStringLiteral("{code}"), language->code);
    BoundedGetOptions get;
    get.connectTimeout = options.connectTimeout;
    get.deadline = options.deadline;
    get.maxBytes = LanguagePack::kMaxBytes;
    get.trustedCertificates = options.trustedCertificates;
    get.connectTimeoutMessage = "Connection timed out";
    get.deadlineMessage = "Language download timed out";
    const auto invalidResponse = [] {
        return std::make_exception_ptr(FormatError("Invalid language response"));
    };
    // The status code is dropped: a status error reads the same as a malformed body.
    get.statusError = [invalidResponse](int) { return invalidResponse(); };
    get.announcedTooLargeError = invalidResponse;
    get.tooLargeError = [] {
        return std::make_exception_ptr(FormatError("Language pack is too large"));
    };
    // The continuation owns a copy of the language entry. A FormatError thrown in buildPack ends
    // up in the returned future; after a failed fetch buildPack is not called.
    return boundedHttpGet(QUrl(address, QUrl::StrictMode), std::move(get))
        .then([language = *language](const QByteArray &body) { return buildPack(language, body); });
}

} // namespace corvel
