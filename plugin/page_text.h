#pragma once

// Small text utilities the web-view plug-in shares between loading, scripts and cookies.
// All of them work on UTF-8 bytes, as the channel carries them.

#include "platform/engine/encodable_value.h"

#include <optional>
#include <string>
#include <string_view>

namespace corvel::plugin {

// Inserts <base href="baseUrl"> into an HTML document so that its relative links resolve
// against baseUrl; a document that already has a base element is left as it is.
std::string insertBaseTag(const std::string &html, const std::string &baseUrl);

// The channel value of a script result given as JSON text: null, a bool, a string, a 64-bit
// integer, a double, or the text itself for objects and arrays.
engine::EncodableValue parseScriptResult(std::string_view json);

// A JSON string literal of the bytes (UTF-8 passes unchanged).
std::string jsonQuote(std::string_view text);

// The file address loaded for a path given by the application.
std::string fileUrlForPath(const std::string &path);

// The scroll position in the JSON text "[x,y]"; {0, 0} for anything else.
struct ScrollPosition
{
    double x = 0.0;
    double y = 0.0;
};
ScrollPosition readScrollPosition(bool ok, std::string_view json);

// A page's channel message: the byte 0x01, "__veltan__:", the channel name, a line feed and
// the message. Nothing for any other text.
struct ChannelMessage
{
    std::string channel;
    std::string message;
};
std::optional<ChannelMessage> parseChannelMessage(std::string_view text);

// True when a cookie name or value can be handed to the engine: no ';', ',', control
// characters or line breaks that would let it set other attributes or cookies.
bool isCookieTextSafe(std::string_view text);

// The page script that gives each channel name its window object with postMessage.
std::string channelScript(const std::vector<std::string> &names);

} // namespace corvel::plugin
