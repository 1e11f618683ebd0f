#pragma once

// The fetcher that goes over the network: one fresh QNetworkAccessManager per request (no
// cookies, no pooled connections), GET only, redirects never followed, TLS errors never
// ignored, a connection limit and a whole-request deadline on their own timers, and a body
// cap counted as the data arrives.

#include "app/assistant/reference_fetcher.h"

#include <QString>

#include <chrono>
#include <optional>

namespace corvel {

struct ReferenceRequestLimits
{
    std::chrono::milliseconds connectTimeout{5000};
    std::chrono::milliseconds requestDeadline{10000};
    qint64 maxBodyBytes = 196'608;

    ReferenceRequestLimits copyWith(std::optional<std::chrono::milliseconds> connectTimeout_ = {},
                                    std::optional<std::chrono::milliseconds> requestDeadline_ = {},
                                    std::optional<qint64> maxBodyBytes_ = {}) const
    {
        ReferenceRequestLimits out = *this;
        if (connectTimeout_)
            out.connectTimeout = *connectTimeout_;
        if (requestDeadline_)
            out.requestDeadline = *requestDeadline_;
        if (maxBodyBytes_)
            out.maxBodyBytes = *maxBodyBytes_;
        return out;
    }
};

class ReferenceHttpFetcher : public ReferenceFetcher
{
public:
    static constexpr const char *userAgent = "Corvel/0.6 (desktop and Android client)";

    explicit ReferenceHttpFetcher(ReferenceRequestLimits limits = {});

    // Tests only: send every request to this origin ("http://127.0.0.1:port") instead of the
    // address's own scheme and host; the path and query stay as they are.
    void setEndpointOverride(const QString &origin) { m_endpointOverride = origin; }

    QCoro::Task<QByteArray> fetch(QString address) override;

private:
    ReferenceRequestLimits m_limits;
    QString m_endpointOverride;
};

} // namespace corvel
