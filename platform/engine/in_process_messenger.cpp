/*
 * Joins two channel ends so that a message sent on one runs the handler installed on the other.
 * The message and its reply each travel as a queued call on a shared context object, and
 * destroying that object drops the calls still pending.
 */
#include "platform/engine/in_process_messenger.h"

#include <QMetaObject>
#include <QPointer>

namespace corvel::engine {

InProcessMessenger::InProcessMessenger() : m_context(std::make_unique<QObject>())
{
    m_application.m_peer = &m_platform;
    m_platform.m_peer = &m_application;
}

InProcessMessenger::~InProcessMessenger() = default;

void InProcessMessenger::End::send(const std::string &channel, Bytes message, BinaryReply reply)
{
    // A raw pointer is enough: the queued call runs only while the context exists, and the context
    // and both ends belong to the same messenger.
    End *peer = m_peer;
    QMetaObject::invokeMethod(
        m_owner.m_context.get(),
        [peer, channel, message = std::move(message), reply = std::move(reply)]() mutable {
            peer->deliver(channel, message, std::move(reply));
        },
        Qt::QueuedConnection);
}

void InProcessMessenger::End::setMessageHandler(const std::string &channel,
                                                BinaryMessageHandler handler)
{
    if (handler)
        m_handlers[channel] = std::move(handler);
    else
        m_handlers.erase(channel);
}

void InProcessMessenger::End::deliver(const std::string &channel, const Bytes &message,
                                      BinaryReply reply)
{
    QObject *context = m_owner.m_context.get();
    // The handler is looked up on delivery, not on sending, so one installed in between still gets
    // the message.
    const auto found = m_handlers.find(channel);
    if (found == m_handlers.end()) {
        if (reply) {
            QMetaObject::invokeMethod(
                context, [reply = std::move(reply)] { reply(std::nullopt); }, Qt::QueuedConnection);
        }
        return;
    }
    // A copy, so that a handler may replace or remove itself while it runs.
    const BinaryMessageHandler handler = found->second;
    // Shared, because the responder is a std::function that can be copied; with a plain captured
    // bool each copy could answer once.
    auto answered = std::make_shared<bool>(false);
    // A handler may hold its responder past the messenger's life; answering then does nothing.
    handler(message, [context = QPointer<QObject>(context), answered,
                      reply = std::move(reply)](Bytes bytes) {
        if (*answered)
            return;
        *answered = true;
        if (!reply || context.isNull())
            return;
        QMetaObject::invokeMethod(
            context, [reply, bytes = std::move(bytes)]() mutable { reply(std::move(bytes)); },
            Qt::QueuedConnection);
    });
}

} // namespace corvel::engine
