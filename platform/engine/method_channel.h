#pragma once

// A named channel of method calls with the standard method codec, on either end of a
// messenger.

#include "platform/engine/binary_messenger.h"
#include "platform/engine/standard_method_codec.h"

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace corvel::engine {

// What a caller learns about one call.
struct ChannelReply
{
    enum class Kind
    {
        success,
        error,
        notImplemented,
        // No handler is installed on the channel at the other end.
        missingHandler,
    };

    Kind kind = Kind::missingHandler;
    EncodableValue value; // for success
    MethodError error;    // for error; also a reply that could not be decoded
};

// An error reply, thrown to whoever waits for the call's result.
class ChannelError : public std::runtime_error
{
public:
    explicit ChannelError(MethodError error)
        : std::runtime_error(error.code + (error.message ? ": " + *error.message : "")),
          m_error(std::move(error))
    {}
    const MethodError &error() const noexcept { return m_error; }

private:
    MethodError m_error;
};

// The answer to one incoming call. The first answer counts; a responder dropped without an
// answer sends nothing, and the caller keeps waiting.
class MethodResult
{
public:
    explicit MethodResult(BinaryResponder respond) : m_respond(std::move(respond)) {}
    MethodResult(MethodResult &&) = default;
    MethodResult &operator=(MethodResult &&) = default;

    void success(const EncodableValue &value = {});
    void error(const std::string &code, const std::string &message = {},
               const EncodableValue &details = {});
    void notImplemented();

private:
    void send(Bytes reply);

    BinaryResponder m_respond;
};

class MethodChannel
{
public:
    using Handler = std::function<void(const MethodCall &call, MethodResult result)>;
    using ReplyHandler = std::function<void(const ChannelReply &reply)>;

    MethodChannel(BinaryMessenger &messenger, std::string name);

    const std::string &name() const { return m_name; }

    void invokeMethod(const std::string &method, const EncodableValue &arguments,
                      ReplyHandler onReply = {});

    // An empty handler removes it. A call that cannot be decoded is answered with the error
    // "MALFORMED_CALL" and never reaches the handler.
    void setMethodCallHandler(Handler handler);

private:
    BinaryMessenger &m_messenger;
    std::string m_name;
};

} // namespace corvel::engine
