#pragma once

// A scripted native end of the web-view channel. It sits on the platform side of the real
// messenger, decodes every call with the real codec, logs each method with the wire types of
// its argument, and answers as scripted: with a value, an error, not implemented, held until
// released, or never. It also sends events to the application.

#include "platform/engine/binary_messenger.h"
#include "platform/engine/method_channel.h"

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace corvel::testing {

class FakeNativeWebView
{
public:
    struct Call
    {
        std::string method;
        engine::EncodableValue arguments;
        // "key:type" for each pair of a map argument, in wire order, else the type alone,
        // e.g. "controllerId:int32 visible:bool".
        std::string wireTypes;

        const engine::EncodableValue *argument(const char *key) const;
        std::int64_t id() const;
    };

    struct Answer
    {
        enum class Kind
        {
            value,
            error,
            notImplemented,
            hold,
            never
        };
        Kind kind = Kind::value;
        engine::EncodableValue value;
        std::string code;
        std::string message;

        static Answer with(engine::EncodableValue value) { return {Kind::value, value, {}, {}}; }
        static Answer error(std::string code, std::string message)
        {
            return {Kind::error, {}, std::move(code), std::move(message)};
        }
        static Answer notImplemented() { return {Kind::notImplemented, {}, {}, {}}; }
        static Answer hold() { return {Kind::hold, {}, {}, {}}; }
        static Answer never() { return {Kind::never, {}, {}, {}}; }
    };

    // Installs itself on the process's messenger unless another platform end is given.
    FakeNativeWebView();
    explicit FakeNativeWebView(engine::BinaryMessenger &platformEnd);
    ~FakeNativeWebView();

    // The next call of the method gets this answer; answers queue up in order. Without a
    // scripted answer a method gets its default: "create" a new 64-bit texture id, every
    // other method null.
    void script(const std::string &method, Answer answer);
    void setDefault(const std::string &method, Answer answer);

    const std::vector<Call> &calls() const { return m_calls; }
    std::vector<std::string> methods() const;
    std::vector<Call> callsOf(const std::string &method) const;
    void clear() { m_calls.clear(); }

    std::size_t heldCount() const { return m_held.size(); }
    // Answers the oldest held call.
    void releaseHeld(const engine::EncodableValue &value = {});
    void releaseHeldWithError(const std::string &code, const std::string &message);

    // Sends an event to the application; the reply, if wanted, arrives later.
    void sendEvent(const std::string &method, const engine::EncodableValue &arguments,
                   engine::MethodChannel::ReplyHandler onReply = {});

    std::int64_t lastTextureId() const { return m_nextTextureId - 1; }

private:
    void handle(const engine::MethodCall &call, engine::MethodResult result);

    engine::MethodChannel m_channel;
    std::vector<Call> m_calls;
    std::map<std::string, std::deque<Answer>> m_scripted;
    std::map<std::string, Answer> m_defaults;
    std::deque<engine::MethodResult> m_held;
    std::vector<engine::MethodResult> m_neverAnswered;
    std::int64_t m_nextTextureId = 1000;
};

// Turns the event loop until nothing more is queued for a while (bounded, never timed).
void drainEvents();

std::string wireTypesOf(const engine::EncodableValue &value);

} // namespace corvel::testing
