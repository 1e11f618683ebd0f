#pragma once

// The web-view channel between the application and the native web-view plug-in: its name,
// every method, event and argument key, and the error texts. Header-only and free of Qt, so
// that both ends include the same names.
//
// Every call in either direction carries a map with string keys that holds "controllerId".
// The application sends the id as a 32-bit integer when it fits; the native end accepts 32 or
// 64 bits and always sends it back as 64 bits. Colours are 32-bit ARGB integers. Positions and
// sizes are physical pixels, except the wheel deltas, which are logical pixels. A missing
// optional key and a key holding null mean the same at both ends.

#include <array>
#include <cstdint>
#include <string_view>

namespace corvel::veltane::channel {

inline constexpr std::string_view name = "com.norvantis.veltane";

// Methods the application sends.
namespace method {
inline constexpr std::string_view create = "create";
inline constexpr std::string_view dispose = "dispose";
inline constexpr std::string_view setSize = "setSize";
inline constexpr std::string_view setVisibility = "setVisibility";
inline constexpr std::string_view setFocus = "setFocus";
inline constexpr std::string_view keyEvent = "keyEvent";
inline constexpr std::string_view pointerEvent = "pointerEvent";
inline constexpr std::string_view loadRequest = "loadRequest";
inline constexpr std::string_view setBackgroundColor = "setBackgroundColor";
inline constexpr std::string_view setJavaScriptEnabled = "setJavaScriptEnabled";
inline constexpr std::string_view setHasNavigationDecision = "setHasNavigationDecision";
inline constexpr std::string_view canGoBack = "canGoBack";
inline constexpr std::string_view canGoForward = "canGoForward";
inline constexpr std::string_view goBack = "goBack";
inline constexpr std::string_view goForward = "goForward";
inline constexpr std::string_view reload = "reload";
inline constexpr std::string_view runJavaScript = "runJavaScript";

// Answered by the native end, never sent by this application.
inline constexpr std::string_view loadHtmlString = "loadHtmlString";
inline constexpr std::string_view loadFile = "loadFile";
inline constexpr std::string_view loadQtAsset = "loadQtAsset"; // always answered false
inline constexpr std::string_view setUserAgent = "setUserAgent";
inline constexpr std::string_view enableZoom = "enableZoom";
inline constexpr std::string_view runJavaScriptReturningResult = "runJavaScriptReturningResult";
inline constexpr std::string_view addJavaScriptChannel = "addJavaScriptChannel";
inline constexpr std::string_view removeJavaScriptChannel = "removeJavaScriptChannel";
inline constexpr std::string_view stopLoading = "stopLoading";
inline constexpr std::string_view currentUrl = "currentUrl";
inline constexpr std::string_view getTitle = "getTitle";
inline constexpr std::string_view scrollTo = "scrollTo";
inline constexpr std::string_view scrollBy = "scrollBy";
inline constexpr std::string_view getScrollPosition = "getScrollPosition";
inline constexpr std::string_view clearCache = "clearCache";
inline constexpr std::string_view clearCookies = "clearCookies";
inline constexpr std::string_view setCookie = "setCookie";
inline constexpr std::string_view clearLocalStorage = "clearLocalStorage";
} // namespace method

// Events the native end sends; all but onNavigationRequest are answered with null.
namespace event {
inline constexpr std::string_view onViewCreated = "onViewCreated";
inline constexpr std::string_view onPageStarted = "onPageStarted";
inline constexpr std::string_view onProgress = "onProgress";
inline constexpr std::string_view onPageFinished = "onPageFinished";
inline constexpr std::string_view onWebResourceError = "onWebResourceError";
inline constexpr std::string_view onUrlChange = "onUrlChange";
inline constexpr std::string_view onJavaScriptMessage = "onJavaScriptMessage";
inline constexpr std::string_view onNavigationRequest = "onNavigationRequest";
} // namespace event

namespace key {
inline constexpr std::string_view controllerId = "controllerId";
// "create"
inline constexpr std::string_view javaScriptEnabled = "javaScriptEnabled";
inline constexpr std::string_view backgroundColor = "backgroundColor";
inline constexpr std::string_view zoomEnabled = "zoomEnabled";
inline constexpr std::string_view hasNavigationDecision = "hasNavigationDecision";
inline constexpr std::string_view channelNames = "channelNames";
inline constexpr std::string_view userAgent = "userAgent";
inline constexpr std::string_view initialHtml = "initialHtml";
inline constexpr std::string_view initialBaseUrl = "initialBaseUrl";
inline constexpr std::string_view initialUrl = "initialUrl";
inline constexpr std::string_view initialMethod = "initialMethod";
inline constexpr std::string_view initialHeaders = "initialHeaders";
inline constexpr std::string_view initialBody = "initialBody";
// "setSize", "setVisibility", "setFocus"
inline constexpr std::string_view width = "width";
inline constexpr std::string_view height = "height";
inline constexpr std::string_view scaleFactor = "scaleFactor";
inline constexpr std::string_view visible = "visible";
inline constexpr std::string_view focused = "focused";
// "keyEvent"
inline constexpr std::string_view logicalKey = "logicalKey";
inline constexpr std::string_view keyId = "keyId";
inline constexpr std::string_view character = "character";
inline constexpr std::string_view shift = "shift";
inline constexpr std::string_view control = "control";
inline constexpr std::string_view alt = "alt";
inline constexpr std::string_view meta = "meta";
// "pointerEvent"
inline constexpr std::string_view kind = "kind";
inline constexpr std::string_view button = "button";
inline constexpr std::string_view buttons = "buttons";
inline constexpr std::string_view x = "x";
inline constexpr std::string_view y = "y";
inline constexpr std::string_view deltaX = "deltaX";
inline constexpr std::string_view deltaY = "deltaY";
// "loadRequest" and the other commands
inline constexpr std::string_view url = "url";
inline constexpr std::string_view method = "method";
inline constexpr std::string_view headers = "headers";
inline constexpr std::string_view body = "body";
inline constexpr std::string_view color = "color";
inline constexpr std::string_view enabled = "enabled";
inline constexpr std::string_view script = "script";
inline constexpr std::string_view html = "html";
inline constexpr std::string_view baseUrl = "baseUrl";
inline constexpr std::string_view path = "path";
inline constexpr std::string_view name = "name";
inline constexpr std::string_view value = "value";
inline constexpr std::string_view domain = "domain";
// events
inline constexpr std::string_view progress = "progress";
inline constexpr std::string_view errorCode = "errorCode";
inline constexpr std::string_view description = "description";
inline constexpr std::string_view errorType = "errorType";
inline constexpr std::string_view isForMainFrame = "isForMainFrame";
inline constexpr std::string_view isMainFrame = "isMainFrame";
inline constexpr std::string_view channel = "channel";
inline constexpr std::string_view message = "message";
} // namespace key

// The keys of "create", in the order the application writes them.
inline constexpr std::array<std::string_view, 13> createKeys = {
    key::controllerId,          key::javaScriptEnabled, key::backgroundColor, key::zoomEnabled,
    key::hasNavigationDecision, key::channelNames,      key::userAgent,       key::initialHtml,
    key::initialBaseUrl,        key::initialUrl,        key::initialMethod,   key::initialHeaders,
    key::initialBody,
};

namespace pointerKind {
inline constexpr std::string_view down = "down";
inline constexpr std::string_view up = "up";
inline constexpr std::string_view move = "move";
inline constexpr std::string_view leave = "leave";
inline constexpr std::string_view wheel = "wheel";
} // namespace pointerKind

// "button": 0 none, 1 primary, 2 secondary, 3 middle. "buttons": a bit set of these.
// "deltaX", "deltaY" of "wheel": the scroll delta negated, in logical pixels, where the scroll
// delta points towards the right and the bottom of the page. So deltaY > 0 scrolls up (as a
// wheel turned away from the user) and deltaX > 0 scrolls left. A wheel notch is 120.
inline constexpr std::int32_t buttonPrimaryBit = 1;
inline constexpr std::int32_t buttonSecondaryBit = 2;
inline constexpr std::int32_t buttonMiddleBit = 4;

// "keyId": printable keys give their lower-case code point; every other key this value plus
// the UI toolkit's key code. The native end does not read it.
inline constexpr std::int64_t nonPrintableKeyIdBase = 0x100000000LL;

// The answer to "create" when the native end cannot set up its graphics.
inline constexpr std::int64_t textureUnavailable = -1;

// A page script posts 0x01 "__veltan__:" channel "\n" message through the web-message
// function; anything else is dropped.
inline constexpr std::string_view scriptMessagePrefix = "\x01__veltan__:";

namespace error {
inline constexpr std::string_view invalidArgs = "INVALID_ARGS";
inline constexpr std::string_view expectedArgumentMap = "Expected argument map";
inline constexpr std::string_view missingControllerId = "Missing controllerId";
inline constexpr std::string_view jsError = "JS_ERROR";
inline constexpr std::string_view executeScriptFailed = "ExecuteScript failed";
} // namespace error

} // namespace corvel::veltane::channel
