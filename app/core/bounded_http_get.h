#pragma once

// One HTTPS GET from a fresh client that goes with it: its own QNetworkAccessManager (no
// cookies, no cache, no pooled connections), redirects never followed, TLS errors never
// ignored, a connection limit timed from the socket's start until the request is sent and a
// whole-request deadline on their own timers, the status read before Qt's own error, and a
// body cap counted as the data arrives. Runs on the calling thread's event loop.

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QSslCertificate>
#include <QUrl>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <string>

namespace corvel {

struct BoundedGetOptions
{
    std::chrono::milliseconds connectTimeout{5000};
    std::chrono::milliseconds deadline{10000};
    qint64 maxBytes = 0;
    QByteArray userAgent; // empty: Qt's own
    // When set, the only certificate authorities trusted; otherwise the system's.
    std::optional<QList<QSslCertificate>> trustedCertificates;

    // What each failure throws. The two time limits throw TimeoutError with these texts, a
    // failed transport NetworkError with the transport's own text.
    std::string connectTimeoutMessage = "Connection timed out";
    std::string deadlineMessage = "Request timed out";
    // A status other than 200.
    std::function<std::exception_ptr(int status)> statusError;
    // More body than maxBytes.
    std::function<std::exception_ptr()> tooLargeError;
    // When set, an announced length above maxBytes fails at once with this.
    std::function<std::exception_ptr()> announcedTooLargeError;
};

// The body of a 200 answer, or the failure as above.
QFuture<QByteArray> boundedHttpGet(const QUrl &url, BoundedGetOptions options);

} // namespace corvel
