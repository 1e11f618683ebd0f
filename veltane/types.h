#pragma once

// The value types of the web-view package.

#include "platform/engine/encodable_value.h"

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace corvel::veltane {

enum class NavigationDecision
{
    navigate,
    prevent
};

QString toString(NavigationDecision decision);

struct NavigationRequest
{
    QString url;
    bool isMainFrame = true;

    QString toString() const;
};

// Serialised by member name: the order and the names are part of the channel.
enum class WebResourceErrorType
{
    authentication,
    badUrl,
    connect,
    failedSslHandshake,
    file,
    fileNotFound,
    hostLookup,
    io,
    proxyAuthentication,
    redirectLoop,
    timeout,
    tooManyRequests,
    unknown,
    unsafeResource,
    unsupportedAuthScheme,
    unsupportedScheme,
    webContentProcessTerminated,
    webViewInvalidated,
    javaScriptExceptionOccurred,
    javaScriptResultTypeIsUnsupported,
};

inline constexpr std::array<const char *, 20> webResourceErrorTypeNames = {
    "authentication",
    "badUrl",
    "connect",
    "failedSslHandshake",
    "file",
    "fileNotFound",
    "hostLookup",
    "io",
    "proxyAuthentication",
    "redirectLoop",
    "timeout",
    "tooManyRequests",
    "unknown",
    "unsafeResource",
    "unsupportedAuthScheme",
    "unsupportedScheme",
    "webContentProcessTerminated",
    "webViewInvalidated",
    "javaScriptExceptionOccurred",
    "javaScriptResultTypeIsUnsupported",
};

QString webResourceErrorTypeName(WebResourceErrorType type);
// The member with exactly this name; unknown for anything else.
WebResourceErrorType parseWebResourceErrorType(const std::optional<QString> &name);
QString toString(WebResourceErrorType type);

struct WebResourceError
{
    std::int64_t errorCode = -1;
    QString description;
    WebResourceErrorType errorType = WebResourceErrorType::unknown;
    std::optional<bool> isForMainFrame;
    std::optional<QString> url;

    QString toString() const;
    bool operator==(const WebResourceError &) const = default;
};

struct UrlChange
{
    std::optional<QString> url;
};

struct JavaScriptMessage
{
    QString message;
};

// The page callbacks of one controller. An empty callback is simply not called; an empty
// onNavigationRequest means every navigation is allowed without asking.
struct NavigationDelegate
{
    std::function<void(const QString &url)> onPageStarted;
    std::function<void(const QString &url)> onPageFinished;
    std::function<void(const WebResourceError &error)> onWebResourceError;
    std::function<NavigationDecision(const NavigationRequest &request)> onNavigationRequest;
    std::function<void(const UrlChange &change)> onUrlChange;
};

// Header pairs in the order they were given.
using HeaderList = std::vector<std::pair<QString, QString>>;

// What "create" carries, fields in the order of the wire map.
struct WebViewCreationParams
{
    std::int64_t controllerId = 0;
    bool javaScriptEnabled = true;
    QColor backgroundColor = QColor(0, 0, 0, 0);
    bool zoomEnabled = true;
    bool hasNavigationDecision = false;
    QStringList channelNames;
    std::optional<QString> userAgent;
    std::optional<QString> initialHtml;
    std::optional<QString> initialBaseUrl;
    std::optional<QString> initialUrl;
    QString initialMethod = QStringLiteral("GET");
    HeaderList initialHeaders;
    std::optional<QByteArray> initialBody;

    engine::EncodableMap toMap() const;
    WebViewCreationParams copyWith(const QColor &color) const;
};

// Conversions between the application's Qt values and channel values.
engine::EncodableValue toEncodable(const QString &text);
engine::EncodableValue toEncodable(const std::optional<QString> &text);
std::optional<QString> stringFrom(const engine::EncodableValue *value);
std::int64_t argbOf(const QColor &color);

} // namespace corvel::veltane
