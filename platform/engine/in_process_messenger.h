#pragma once

// Both ends of the channels inside one process: what the application sends on a channel
// reaches the handler that native code installed on that channel, and the other way round.
// Delivery and replies go through the event loop of the thread that made the messenger, in
// the order they were sent; both ends must be used from that thread.

#include "platform/engine/binary_messenger.h"

#include <QObject>
#include <map>
#include <memory>

namespace corvel::engine {

class InProcessMessenger
{
public:
    InProcessMessenger();
    ~InProcessMessenger();
    InProcessMessenger(const InProcessMessenger &) = delete;
    InProcessMessenger &operator=(const InProcessMessenger &) = delete;

    BinaryMessenger &application() { return m_application; }
    BinaryMessenger &platform() { return m_platform; }

private:
    class End : public BinaryMessenger
    {
    public:
        explicit End(InProcessMessenger &owner) : m_owner(owner) {}
        void send(const std::string &channel, Bytes message, BinaryReply reply) override;
        void setMessageHandler(const std::string &channel, BinaryMessageHandler handler) override;

    private:
        friend class InProcessMessenger;
        void deliver(const std::string &channel, const Bytes &message, BinaryReply reply);

        InProcessMessenger &m_owner;
        End *m_peer = nullptr;
        std::map<std::string, BinaryMessageHandler> m_handlers;
    };

    // Queued calls are posted to this object, so none runs once the messenger is gone.
    std::unique_ptr<QObject> m_context;
    End m_application{*this};
    End m_platform{*this};
};

} // namespace corvel::engine
