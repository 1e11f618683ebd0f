/*
 * Carries out a reference request over the network. fetch() settles the target address, packs
 * limits, messages and error factories into options, and leaves the transfer to boundedHttpGet().
 */
#include "app/assistant/reference_http_fetcher.h"

#include "app/assistant/reference_errors.h"
#include "base/errors.h"

#include "app/core/bounded_http_get.h"

#include <QCoroFuture>
#include <QUrl>

#include <exception>

namespace corvel {

ReferenceHttpFetcher::ReferenceHttpFetcher(ReferenceRequestLimits limits) : m_limits(limits) {}

QCoro::Task<QByteArray> ReferenceHttpFetcher::fetch(QString address)
{
    // Everything this request needs is copied before the first await: the fetcher may be
    // gone by the time the answer arrives.
    const ReferenceRequestLimits limits = m_limits;
    QString target = address;
    if (!m_endpointOverride.isEmpty()) {
        const qsizetype hostStart = target.indexOf(u"://");
        // The +3 steps over "://", whose own slashes would otherwise be taken for the path. An
        // address without a path becomes the override alone.
        const qsizetype pathStart = hostStart < 0 ? -1 : target.indexOf(u'/', hostStart + 3);
        target = m_endpointOverride + (pathStart < 0 ? QString() : target.mid(pathStart));
    }
    // toLatin1() cannot carry characters beyond Latin-1, so the address must arrive
    // percent-encoded, as httpsAddress() makes its parameters.
    const QUrl url = QUrl::fromEncoded(target.toLatin1(), QUrl::StrictMode);
    if (!url.isValid())
        throw FormatError("Invalid query");

    BoundedGetOptions get;
    get.connectTimeout = limits.connectTimeout;
    get.deadline = limits.requestDeadline;
    get.maxBytes = limits.maxBodyBytes;
    get.userAgent = ReferenceHttpFetcher::userAgent;
    get.connectTimeoutMessage = "Search connection timed out";
    get.deadlineMessage = "Search request timed out";
    // Factories let the transfer report its failures as the exception types that
    // ReferenceFetcher::fetch() promises.
    get.statusError = [](int status) { return std::make_exception_ptr(HttpStatusError(status)); };
    get.tooLargeError = [] {
        return std::make_exception_ptr(FormatError("Search response too large"));
    };
    co_return co_await boundedHttpGet(url, std::move(get));
}

} // namespace corvel
