#pragma once

// Named channels that carry opaque byte messages between the application and native code.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvel::engine {

using Bytes = std::vector<std::uint8_t>;

// The answer to a sent message. std::nullopt means that no handler is registered on the
// channel at the other end, which callers need to tell apart from any reply a handler gives
// (an empty reply, for instance, is the method codec's "not implemented").
using BinaryReply = std::function<void(std::optional<Bytes> reply)>;

// A handler answers through the responder at most once; later answers are dropped, and a
// responder dropped without an answer leaves the sender waiting for ever.
using BinaryResponder = std::function<void(Bytes reply)>;
using BinaryMessageHandler = std::function<void(const Bytes &message, BinaryResponder respond)>;

class BinaryMessenger
{
public:
    virtual ~BinaryMessenger() = default;

    // Queues the message; the handler and later the reply run from the event loop, never
    // inside this call. Messages on one messenger arrive in the order they were sent.
    virtual void send(const std::string &channel, Bytes message, BinaryReply reply = {}) = 0;

    // Installs the handler for messages arriving on the channel; an empty one removes it.
    virtual void setMessageHandler(const std::string &channel, BinaryMessageHandler handler) = 0;
};

} // namespace corvel::engine
