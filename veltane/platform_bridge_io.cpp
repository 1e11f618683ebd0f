/*
 * Carries calls and events between web-view controllers and the native end over one method
 * channel. Outgoing calls pack their arguments and the controller id into a map, then go through
 * invoke, which turns the reply into a value or an error, or through send, which reads no reply.
 * Incoming events arrive in handleMethodCall, which looks up the id in m_controllers and calls
 * that controller. The event handler is installed by the first registration or invoke, and events
 * for an id that is not registered are dropped. A shared instance is made on demand and destroyed
 * by a Qt post routine.
 */
#include "veltane/platform_bridge_io.h"

#include "platform/engine/engine.h"
#include "veltane/webview_channel.h"

#include <QCoreApplication>

namespace corvel::veltane {

using engine::ChannelReply;
using engine::EncodableMap;
using engine::EncodableValue;

namespace key = channel::key;
namespace method = channel::method;
namespace event = channel::event;

namespace {

EncodableValue keyOf(std::string_view name)
{
    return EncodableValue(name);
}

// Starts the argument map of a call. The id has to be there because one channel serves all the
// controllers.
EncodableMap withId(std::int64_t id)
{
    EncodableMap map;
    map.append(keyOf(key::controllerId), EncodableValue::integer(id));
    return map;
}

// The result points into the map, so it must not outlive it. Callers take null as an absent key.
const EncodableValue *field(const EncodableMap &map, std::string_view name)
{
    return map.find(name);
}

// An absent key, a null and a value of another type all give nullopt, so each caller picks its own
// default: isMainFrame falls back to true, while isForMainFrame stays unset.
std::optional<bool> boolFrom(const EncodableValue *value)
{
    if (value != nullptr) {
        if (const auto *flag = value->getIf<bool>())
            return *flag;
    }
    return std::nullopt;
}

// A null reply, or any reply that is not a bool, counts as false.
CallCompletion asBool(CallCompletion done)
{
    // The error is passed on beside the value. After an error reply the value is false as well, so
    // the receiver must look at the error before it trusts the false.
    return [done = std::move(done)](const EncodableValue &value, std::exception_ptr error) {
        const auto *flag = value.getIf<bool>();
        done(EncodableValue(flag != nullptr && *flag), error);
    };
}

// Owned here: set by platformBridgeInstance, deleted by tearDownBridge.
IoWebViewBridge *processBridge = nullptr;

void tearDownBridge()
{
    delete processBridge;
    // Without the reset, a later platformBridgeInstance call would return the deleted object; with
    // it, that call makes a new one.
    processBridge = nullptr;
}

} // namespace

IoWebViewBridge::IoWebViewBridge(engine::BinaryMessenger &messenger)
    : m_channel(messenger, std::string(channel::name))
{}

IoWebViewBridge &platformBridgeInstance()
{
    if (processBridge == nullptr) {
        // The engine is made first, so that its teardown (which runs after ours) comes last.
        auto &messenger = engine::Engine::instance().messenger().application();
        processBridge = new IoWebViewBridge(messenger);
        // Qt runs post routines in reverse order of their registration while the application
        // object is destroyed.
        qAddPostRoutine(tearDownBridge);
    }
    return *processBridge;
}

void IoWebViewBridge::registerController(std::int64_t id, WebViewPlatformCallbacks *callbacks)
{
    // The map does not own the controllers. A second registration under the same id replaces the
    // first, and a controller must be unregistered before it is destroyed, because events are
    // delivered through this raw pointer.
    m_controllers[id] = callbacks;
    ensureHandlerRegistered();
}

void IoWebViewBridge::unregisterController(std::int64_t id)
{
    // An unknown id is ignored. Events that still arrive for this id are answered and dropped in
    // handleMethodCall.
    m_controllers.erase(id);
}

void IoWebViewBridge::ensureHandlerRegistered()
{
    // Both registerController and invoke come through here, so the flag keeps the handler from
    // being set again on every call.
    if (m_handlerRegistered)
        return;
    m_channel.setMethodCallHandler(
        [this](const engine::MethodCall &call, engine::MethodResult result) {
            handleMethodCall(call, std::move(result));
        });
    m_handlerRegistered = true;
}

void IoWebViewBridge::invoke(std::string_view name, EncodableMap arguments, CallCompletion done)
{
    // The handler must be in place before the call goes out, since the native end may raise events
    // as a result of it.
    ensureHandlerRegistered();
    m_channel.invokeMethod(std::string(name), EncodableValue(std::move(arguments)),
                           [done = std::move(done)](const ChannelReply &reply) {
                               // An empty callback is allowed and means that the caller wants no
                               // outcome, so an error reply is dropped too.
                               if (!done)
                                   return;
                               switch (reply.kind) {
                               case ChannelReply::Kind::success:
                                   done(reply.value, nullptr);
                                   return;
                               case ChannelReply::Kind::error:
                                   // The error is handed over as an exception_ptr and not thrown,
                                   // because this runs when the reply arrives, when the caller's
                                   // own try block can no longer catch it.
                                   done(EncodableValue(),
                                        std::make_exception_ptr(engine::ChannelError(reply.error)));
                                   return;
                               case ChannelReply::Kind::notImplemented:
                               case ChannelReply::Kind::missingHandler:
                                   // Both are the toolkit's missing-plug-in case: no answer.
                                   done(EncodableValue(), nullptr);
                                   return;
                               }
                           });
}

void IoWebViewBridge::send(std::string_view name, EncodableMap arguments)
{
    // Passes no reply callback and, unlike invoke, does not install the event handler.
    m_channel.invokeMethod(std::string(name), EncodableValue(std::move(arguments)));
}

void IoWebViewBridge::dispose(std::int64_t id, CallCompletion done)
{
    // Leaves the entry in m_controllers alone; removing it is a separate call to
    // unregisterController.
    invoke(method::dispose, withId(id), std::move(done));
}

void IoWebViewBridge::loadRequest(std::int64_t id, const QString &url, const QString &verb,
                                  const HeaderList &headers, CallCompletion done)
{
    // The headers travel as a map of their own, nested under the headers key.
    EncodableMap headerMap;
    for (const auto &[name, value] : headers)
        headerMap.set(toEncodable(name), toEncodable(value));
    EncodableMap map = withId(id);
    map.append(keyOf(key::url), toEncodable(url));
    map.append(keyOf(key::method), toEncodable(verb));
    map.append(keyOf(key::headers), std::move(headerMap));
    // This call takes no body, so the key is sent with a null value.
    map.append(keyOf(key::body), EncodableValue());
    invoke(method::loadRequest, std::move(map), std::move(done));
}

void IoWebViewBridge::setBackgroundColor(std::int64_t id, const QColor &color, CallCompletion done)
{
    EncodableMap map = withId(id);
    map.append(keyOf(key::color), EncodableValue::integer(argbOf(color)));
    invoke(method::setBackgroundColor, std::move(map), std::move(done));
}

void IoWebViewBridge::setJavaScriptEnabled(std::int64_t id, bool enabled, CallCompletion done)
{
    EncodableMap map = withId(id);
    map.append(keyOf(key::enabled), enabled);
    invoke(method::setJavaScriptEnabled, std::move(map), std::move(done));
}

void IoWebViewBridge::setHasNavigationDecision(std::int64_t id, bool enabled, CallCompletion done)
{
    EncodableMap map = withId(id);
    map.append(keyOf(key::enabled), enabled);
    invoke(method::setHasNavigationDecision, std::move(map), std::move(done));
}

void IoWebViewBridge::canGoBack(std::int64_t id, CallCompletion done)
{
    invoke(method::canGoBack, withId(id), asBool(std::move(done)));
}

void IoWebViewBridge::canGoForward(std::int64_t id, CallCompletion done)
{
    invoke(method::canGoForward, withId(id), asBool(std::move(done)));
}

void IoWebViewBridge::goBack(std::int64_t id, CallCompletion done)
{
    invoke(method::goBack, withId(id), std::move(done));
}

void IoWebViewBridge::goForward(std::int64_t id, CallCompletion done)
{
    invoke(method::goForward, withId(id), std::move(done));
}

void IoWebViewBridge::reload(std::int64_t id, CallCompletion done)
{
    invoke(method::reload, withId(id), std::move(done));
}

void IoWebViewBridge::runJavaScript(std::int64_t id, const QString &script, CallCompletion done)
{
    EncodableMap map = withId(id);
    map.append(keyOf(key::script), toEncodable(script));
    invoke(method::runJavaScript, std::move(map), std::move(done));
}

void IoWebViewBridge::createWindowsView(const WebViewCreationParams &params, CreateCompletion done)
{
    // The id is copied because params is only a reference and may be gone when the reply arrives.
    const std::int64_t id = params.controllerId;
    invoke(
        method::create, params.toMap(),
        [this, id, done = std::move(done)](const EncodableValue &value, std::exception_ptr error) {
            // On an error the view is not announced as created, and the caller gets nullopt
            // together with the error.
            if (error) {
                if (done)
                    done(std::nullopt, error);
                return;
            }
            std::optional<std::int64_t> textureId;
            if (value.isInteger())
                textureId = value.integerValue();
            // A reply of 5 announces the view and then passes 5 on. A reply of -1 skips the
            // announcement but still passes -1 on, and a null reply passes nullopt with no error.
            if (textureId && *textureId >= 0)
                notifyViewCreated(id);
            if (done)
                done(textureId, nullptr);
        });
}

void IoWebViewBridge::notifyViewCreated(std::int64_t id)
{
    // The controller may have been unregistered while the create call was pending, so a missing id
    // is normal here. The onViewCreated event runs the same callback, so a controller can be told
    // more than once.
    if (const auto found = m_controllers.find(id); found != m_controllers.end())
        found->second->handleViewCreated(id);
}

void IoWebViewBridge::setWindowsSize(std::int64_t id, int width, int height, double scaleFactor)
{
    // The size and the scale factor go out as given; nothing is multiplied here.
    EncodableMap map = withId(id);
    map.append(keyOf(key::width), EncodableValue::integer(width));
    map.append(keyOf(key::height), EncodableValue::integer(height));
    map.append(keyOf(key::scaleFactor), scaleFactor);
    send(method::setSize, std::move(map));
}

void IoWebViewBridge::setWindowsVisibility(std::int64_t id, bool visible)
{
    EncodableMap map = withId(id);
    map.append(keyOf(key::visible), visible);
    send(method::setVisibility, std::move(map));
}

void IoWebViewBridge::setWindowsFocus(std::int64_t id, bool focused)
{
    EncodableMap map = withId(id);
    map.append(keyOf(key::focused), focused);
    send(method::setFocus, std::move(map));
}

void IoWebViewBridge::sendWindowsKeyEvent(std::int64_t id, const QString &logicalKey,
                                          std::int64_t keyId,
                                          const std::optional<QString> &character, bool shift,
                                          bool control, bool alt, bool meta)
{
    EncodableMap map = withId(id);
    map.append(keyOf(key::logicalKey), toEncodable(logicalKey));
    map.append(keyOf(key::keyId), EncodableValue::integer(keyId));
    // The key is sent even when there is no character; its value is then null.
    map.append(keyOf(key::character), toEncodable(character));
    map.append(keyOf(key::shift), shift);
    map.append(keyOf(key::control), control);
    map.append(keyOf(key::alt), alt);
    map.append(keyOf(key::meta), meta);
    send(method::keyEvent, std::move(map));
}

void IoWebViewBridge::sendWindowsPointerEvent(std::int64_t id, const PointerEvent &pointer)
{
    EncodableMap map = withId(id);
    // The kind is a string_view, so the text behind it has to stay alive until the map is built.
    map.append(keyOf(key::kind), EncodableValue(pointer.kind));
    map.append(keyOf(key::button), EncodableValue::integer(pointer.button));
    map.append(keyOf(key::buttons), EncodableValue::integer(pointer.buttons));
    map.append(keyOf(key::x), pointer.x);
    map.append(keyOf(key::y), pointer.y);
    map.append(keyOf(key::deltaX), pointer.deltaX);
    map.append(keyOf(key::deltaY), pointer.deltaY);
    map.append(keyOf(key::shift), pointer.shift);
    map.append(keyOf(key::control), pointer.control);
    map.append(keyOf(key::alt), pointer.alt);
    send(method::pointerEvent, std::move(map));
}

void IoWebViewBridge::handleMethodCall(const engine::MethodCall &call, engine::MethodResult result)
{
    const auto *arguments = call.arguments.getIf<EncodableMap>();
    const EncodableValue *idValue = arguments ? field(*arguments, key::controllerId) : nullptr;
    // Without an integer id there is no controller to ask. The call is still answered, so that the
    // native end is not left waiting.
    if (idValue == nullptr || !idValue->isInteger()) {
        result.success();
        return;
    }
    const std::int64_t id = idValue->integerValue();
    const auto found = m_controllers.find(id);
    // Reached when an event comes in after its controller was unregistered. A navigation request
    // then gets an answer without a decision.
    if (found == m_controllers.end()) {
        result.success();
        return;
    }
    WebViewPlatformCallbacks *controller = found->second;
    const EncodableMap &map = *arguments;
    // Reads the url on demand and keeps "absent" apart from "empty", so that each event below can
    // choose what absence means.
    const auto url = [&] { return stringFrom(field(map, key::url)); };

    if (call.method == event::onNavigationRequest) {
        const NavigationRequest request{url().value_or(QString()),
                                        boolFrom(field(map, key::isMainFrame)).value_or(true)};
        // The reply carries the controller's decision, so here the callback has to run before the
        // answer. A missing url becomes an empty string, and a missing isMainFrame counts as true.
        result.success(controller->handleNavigationRequest(id, request));
        return;
    }
    // Every other event is answered first: a handler may dispose the controller.
    result.success();
    if (call.method == event::onViewCreated) {
        controller->handleViewCreated(id);
    } else if (call.method == event::onPageStarted) {
        controller->handlePageStarted(id, url().value_or(QString()));
    } else if (call.method == event::onPageFinished) {
        controller->handlePageFinished(id, url().value_or(QString()));
    } else if (call.method == event::onUrlChange) {
        // The optional is passed on as it is, so the controller can tell a missing url from an
        // empty one, unlike in the page events above.
        controller->handleUrlChange(id, url());
    } else if (call.method == event::onWebResourceError) {
        WebResourceError error;
        const EncodableValue *code = field(map, key::errorCode);
        // A missing or non-integer code becomes -1.
        error.errorCode = code && code->isInteger() ? code->integerValue() : -1;
        error.description =
            stringFrom(field(map, key::description)).value_or(QStringLiteral("Unknown"));
        // An absent or unrecognised type name gives the unknown type, so the error is still
        // delivered.
        error.errorType = parseWebResourceErrorType(stringFrom(field(map, key::errorType)));
        error.isForMainFrame = boolFrom(field(map, key::isForMainFrame));
        error.url = url();
        controller->handleWebResourceError(id, error);
    } else if (call.method == event::onJavaScriptMessage) {
        controller->handleJavaScriptMessage(
            id, stringFrom(field(map, key::channel)).value_or(QString()),
            stringFrom(field(map, key::message)).value_or(QString()));
    }
    // "onProgress" and unknown methods: nothing to do.
}

} // namespace corvel::veltane
