#pragma once

// How the research tools reach the reference services: a fetcher gets the body of one GET
// request, and mediaWiki() turns it into the JSON object of the services' API answer.

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringView>

#include <nlohmann/json.hpp>

#include <memory>
#include <utility>

namespace corvel {

using Json = nlohmann::ordered_json;

class ReferenceFetcher
{
public:
    virtual ~ReferenceFetcher() = default;

    // The body of a GET of address (an https address on a reference host) that answered
    // with status 200. Throws HttpStatusError, NetworkError, TimeoutError, or FormatError
    // ("Search response too large").
    virtual QCoro::Task<QByteArray> fetch(QString address) = 0;
};

// The decoded JSON object of the API answer at address. Besides the fetcher's failures it
// throws FormatError for a body that is not strict UTF-8 JSON, not an object, or the
// provider's error object ("Search provider rejected the request").
QCoro::Task<Json> mediaWiki(std::shared_ptr<ReferenceFetcher> fetcher, QString address);

// The JSON object of an API answer body; the checks of mediaWiki().
Json decodeMediaWikiBody(const QByteArray &body);

// "https://" + host + path + "?" + the parameters, each name and value percent-encoded in
// UTF-8 (everything but the unreserved characters), in the given order.
QString httpsAddress(QStringView host, QStringView path,
                     const QList<std::pair<QString, QString>> &parameters);

// text percent-encoded in UTF-8, keeping only the unreserved characters A-Z a-z 0-9 - . _ ~.
QString percentEncoded(QStringView text);

} // namespace corvel
