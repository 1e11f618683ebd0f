/*
 * Converts the web-view value types to readable text and to channel values, and reads text back
 * from channel values. The toEncodable overloads, stringFrom and argbOf are the basic conversions;
 * WebViewCreationParams::toMap builds the arguments of the create call from them. Absent optional
 * text becomes a null value on the way out, and stringFrom turns null back into nullopt.
 */
#include "veltane/types.h"

#include "veltane/webview_channel.h"

namespace corvel::veltane {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;

namespace {

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

EncodableValue keyOf(std::string_view key)
{
    return EncodableValue(key);
}

} // namespace

QString toString(NavigationDecision decision)
{
    return decision == NavigationDecision::navigate ? QStringLiteral("NavigationDecision.navigate")
                                                    : QStringLiteral("NavigationDecision.prevent");
}

QString NavigationRequest::toString() const
{
    return QStringLiteral("NavigationRequest(url: ") + url + QStringLiteral(", isMainFrame: ") +
           boolText(isMainFrame) + QStringLiteral(")");
}

QString webResourceErrorTypeName(WebResourceErrorType type)
{
    // The enum value is used as an index, so webResourceErrorTypeNames must list the names in the
    // order of the enumerators.
    return QString::fromLatin1(webResourceErrorTypeNames.at(static_cast<std::size_t>(type)));
}

// The reverse of webResourceErrorTypeName, relying on the same order: a match at index 2 gives the
// enumerator with value 2. The comparison is case-sensitive, and a missing or unmatched name gives
// unknown.
WebResourceErrorType parseWebResourceErrorType(const std::optional<QString> &name)
{
    if (!name)
        return WebResourceErrorType::unknown;
    for (std::size_t i = 0; i < webResourceErrorTypeNames.size(); ++i) {
        if (*name == QLatin1String(webResourceErrorTypeNames[i]))
            return static_cast<WebResourceErrorType>(i);
    }
    return WebResourceErrorType::unknown;
}

QString toString(WebResourceErrorType type)
{
    return QStringLiteral("WebResourceErrorType.") + webResourceErrorTypeName(type);
}

QString WebResourceError::toString() const
{
    // Three states are printed: true, false, and null when the native end did not say.
    const QString mainFrame = isForMainFrame ? boolText(*isForMainFrame) : QStringLiteral("null");
    // The veltane:: prefix on toString is needed because this member function hides the free
    // functions of the same name.
    return QStringLiteral("WebResourceError(errorCode: ") + QString::number(errorCode) +
           QStringLiteral(", description: ") + description + QStringLiteral(", errorType: ") +
           veltane::toString(errorType) + QStringLiteral(", isForMainFrame: ") + mainFrame +
           QStringLiteral(", url: ") + url.value_or(QStringLiteral("null")) + QStringLiteral(")");
}

EncodableValue toEncodable(const QString &text)
{
    // The text crosses the channel as UTF-8.
    return EncodableValue(text.toStdString());
}

EncodableValue toEncodable(const std::optional<QString> &text)
{
    return text ? toEncodable(*text) : EncodableValue();
}

std::optional<QString> stringFrom(const EncodableValue *value)
{
    if (value == nullptr)
        return std::nullopt;
    if (const auto *text = value->getIf<std::string>())
        return QString::fromStdString(*text);
    return std::nullopt;
}

std::int64_t argbOf(const QColor &color)
{
    // rgba() is an unsigned 32-bit number with alpha in the top byte, so widening it keeps it
    // positive: opaque black, 0xFF000000, becomes 4278190080.
    return static_cast<std::int64_t>(color.rgba());
}

EncodableMap WebViewCreationParams::toMap() const
{
    namespace key = channel::key;
    EncodableList names;
    for (const QString &channelName : channelNames)
        names.push_back(toEncodable(channelName));
    EncodableMap headers;
    for (const auto &[name, value] : initialHeaders)
        headers.set(toEncodable(name), toEncodable(value));
    // Stays null when there is no initial body. A body that is present but empty is sent as an
    // empty byte list instead.
    EncodableValue body;
    if (initialBody)
        body = std::vector<std::uint8_t>(initialBody->begin(), initialBody->end());

    // Every key is written each time, so an unset option shows up as a null value and not as a
    // missing key.
    EncodableMap map;
    map.append(keyOf(key::controllerId), EncodableValue::integer(controllerId));
    map.append(keyOf(key::javaScriptEnabled), javaScriptEnabled);
    map.append(keyOf(key::backgroundColor), EncodableValue::integer(argbOf(backgroundColor)));
    map.append(keyOf(key::zoomEnabled), zoomEnabled);
    map.append(keyOf(key::hasNavigationDecision), hasNavigationDecision);
    map.append(keyOf(key::channelNames), std::move(names));
    map.append(keyOf(key::userAgent), toEncodable(userAgent));
    map.append(keyOf(key::initialHtml), toEncodable(initialHtml));
    map.append(keyOf(key::initialBaseUrl), toEncodable(initialBaseUrl));
    map.append(keyOf(key::initialUrl), toEncodable(initialUrl));
    map.append(keyOf(key::initialMethod), toEncodable(initialMethod));
    map.append(keyOf(key::initialHeaders), std::move(headers));
    map.append(keyOf(key::initialBody), std::move(body));
    return map;
}

WebViewCreationParams WebViewCreationParams::copyWith(const QColor &color) const
{
    // Works on a copy, so the original parameters keep their colour.
    WebViewCreationParams copy = *this;
    copy.backgroundColor = color;
    return copy;
}

} // namespace corvel::veltane
