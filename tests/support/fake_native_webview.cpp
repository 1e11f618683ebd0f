/*
 * Plays the platform's side of the web-view channel for tests. Each incoming call is logged first,
 * then given an answer: the next scripted one, else the method's default, else a fresh id for
 * "create" or null. The answer's kind decides whether the reply goes out at once or is parked in a
 * container. Parked replies of the hold kind go out oldest first when the test releases them.
 */
#include "tests/support/fake_native_webview.h"

#include "platform/engine/engine.h"

#include <QCoreApplication>

namespace corvel::testing {

using engine::EncodableMap;
using engine::EncodableValue;

namespace {
const char *const channelName = "com.norvantis.veltane";
}

// A key that is not a string shows as "?", and an empty map gives an empty string.
std::string wireTypesOf(const EncodableValue &value)
{
    const auto *map = value.getIf<EncodableMap>();
    if (map == nullptr)
        return engine::valueTypeName(value.type());
    std::string out;
    for (const auto &[key, element] : *map) {
        if (!out.empty())
            out += ' ';
        const auto *name = key.getIf<std::string>();
        out += name ? *name : std::string("?");
        out += ':';
        out += engine::valueTypeName(element.type());
    }
    return out;
}

// Makes exactly 50 passes without sleeping, so events posted while others are handled get a later
// pass. Work that a timer or another thread delivers afterwards can still be missed.
void drainEvents()
{
    for (int round = 0; round < 50; ++round)
        QCoreApplication::processEvents();
}

// Null means either that the argument is no map or that the key is missing. The result points into
// this call's arguments, so keep the Call alive while using it; callsOf returns copies.
const EncodableValue *FakeNativeWebView::Call::argument(const char *key) const
{
    const auto *map = arguments.getIf<EncodableMap>();
    return map ? map->find(key) : nullptr;
}

std::int64_t FakeNativeWebView::Call::id() const
{
    const auto *value = argument("controllerId");
    return value ? value->integerValue() : -1;
}

FakeNativeWebView::FakeNativeWebView()
    : FakeNativeWebView(engine::Engine::instance().messenger().platform())
{}

FakeNativeWebView::FakeNativeWebView(engine::BinaryMessenger &platformEnd)
    : m_channel(platformEnd, channelName)
{
    m_channel.setMethodCallHandler(
        [this](const engine::MethodCall &call, engine::MethodResult result) {
            handle(call, std::move(result));
        });
}

FakeNativeWebView::~FakeNativeWebView()
{
    // The handler captured this object, and the messenger can outlive it, so the handler must go
    // first.
    m_channel.setMethodCallHandler(nullptr);
}

void FakeNativeWebView::script(const std::string &method, Answer answer)
{
    m_scripted[method].push_back(std::move(answer));
}

void FakeNativeWebView::setDefault(const std::string &method, Answer answer)
{
    // Unlike a scripted answer, a default is not used up. One set for "create" also replaces the
    // built-in ids, and lastTextureId then stays put.
    m_defaults[method] = std::move(answer);
}

std::vector<std::string> FakeNativeWebView::methods() const
{
    std::vector<std::string> names;
    for (const auto &call : m_calls)
        names.push_back(call.method);
    return names;
}

std::vector<FakeNativeWebView::Call> FakeNativeWebView::callsOf(const std::string &method) const
{
    std::vector<Call> found;
    for (const auto &call : m_calls) {
        if (call.method == method)
            found.push_back(call);
    }
    return found;
}

void FakeNativeWebView::handle(const engine::MethodCall &call, engine::MethodResult result)
{
    // Logged before the answer is chosen, so held and never answered calls appear too.
    m_calls.push_back(Call{call.method, call.arguments, wireTypesOf(call.arguments)});
    Answer answer;
    if (auto scripted = m_scripted.find(call.method);
        scripted != m_scripted.end() && !scripted->second.empty()) {
        // Using up the last answer leaves an empty queue in the map, hence the check for emptiness
        // above.
        answer = std::move(scripted->second.front());
        scripted->second.pop_front();
    } else if (auto fallback = m_defaults.find(call.method); fallback != m_defaults.end()) {
        answer = fallback->second;
    } else if (call.method == "create") {
        // The first id is 1000, the next 1001.
        answer = Answer::with(EncodableValue(m_nextTextureId++));
    }
    switch (answer.kind) {
    case Answer::Kind::value:
        result.success(answer.value);
        break;
    case Answer::Kind::error:
        result.error(answer.code, answer.message);
        break;
    case Answer::Kind::notImplemented:
        result.notImplemented();
        break;
    case Answer::Kind::hold:
        m_held.push_back(std::move(result));
        break;
    case Answer::Kind::never:
        m_neverAnswered.push_back(std::move(result));
        break;
    }
}

void FakeNativeWebView::releaseHeld(const EncodableValue &value)
{
    if (m_held.empty())
        return;
    // Taken off the queue before replying, so that code run by the reply finds this call already
    // gone from it.
    engine::MethodResult result = std::move(m_held.front());
    m_held.pop_front();
    result.success(value);
}

void FakeNativeWebView::releaseHeldWithError(const std::string &code, const std::string &message)
{
    if (m_held.empty())
        return;
    engine::MethodResult result = std::move(m_held.front());
    m_held.pop_front();
    result.error(code, message);
}

void FakeNativeWebView::sendEvent(const std::string &method, const EncodableValue &arguments,
                                  engine::MethodChannel::ReplyHandler onReply)
{
    m_channel.invokeMethod(method, arguments, std::move(onReply));
}

} // namespace corvel::testing
