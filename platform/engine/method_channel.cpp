/*
 * Carries method calls and their results over a messenger as encoded bytes. invokeMethod encodes a
 * call and wraps the caller's callback so that the raw reply arrives as a ChannelReply;
 * setMethodCallHandler decodes an arriving call and gives the handler a MethodResult that encodes
 * its answer. Bytes that raise a FormatError in decoding become an error result on either side.
 */
#include "platform/engine/method_channel.h"

#include "base/errors.h"

namespace corvel::engine {

void MethodResult::success(const EncodableValue &value)
{
    send(StandardMethodCodec::encodeSuccessEnvelope(value));
}

void MethodResult::error(const std::string &code, const std::string &message,
                         const EncodableValue &details)
{
    send(StandardMethodCodec::encodeErrorEnvelope(MethodError{code, message, details}));
}

void MethodResult::notImplemented()
{
    send({});
}

void MethodResult::send(Bytes reply)
{
    if (!m_respond)
        return;
    // Taken out and cleared before the call, so a second answer, even one made from inside
    // respond, finds nothing to send. The explicit nullptr is needed because a moved-from
    // std::function has an unspecified state.
    auto respond = std::move(m_respond);
    m_respond = nullptr;
    respond(std::move(reply));
}

MethodChannel::MethodChannel(BinaryMessenger &messenger, std::string name)
    : m_messenger(messenger), m_name(std::move(name))
{}

void MethodChannel::invokeMethod(const std::string &method, const EncodableValue &arguments,
                                 ReplyHandler onReply)
{
    Bytes message = StandardMethodCodec::encodeMethodCall(MethodCall{method, arguments});
    BinaryReply reply;
    if (onReply) {
        reply = [onReply = std::move(onReply)](std::optional<Bytes> bytes) {
            ChannelReply result;
            // No bytes at all means that no handler is registered, unlike an empty reply, which is
            // still decoded below.
            if (!bytes) {
                result.kind = ChannelReply::Kind::missingHandler;
                onReply(result);
                return;
            }
            try {
                MethodResponse response = StandardMethodCodec::decodeEnvelope(*bytes);
                switch (response.kind) {
                case MethodResponse::Kind::success:
                    result.kind = ChannelReply::Kind::success;
                    result.value = std::move(response.value);
                    break;
                case MethodResponse::Kind::error:
                    result.kind = ChannelReply::Kind::error;
                    result.error = std::move(response.error);
                    break;
                case MethodResponse::Kind::notImplemented:
                    result.kind = ChannelReply::Kind::notImplemented;
                    break;
                }
            } catch (const FormatError &error) {
                result.kind = ChannelReply::Kind::error;
                result.error = MethodError{"MALFORMED_REPLY", std::string(error.what()), {}};
            }
            // Outside the try block, so a FormatError thrown by the callback itself is not taken
            // for a malformed reply and does not run it twice.
            onReply(result);
        };
    }
    m_messenger.send(m_name, std::move(message), std::move(reply));
}

void MethodChannel::setMethodCallHandler(Handler handler)
{
    // An empty handler must not be wrapped: the lambda would count as a handler, and calling the
    // empty function inside it would throw.
    if (!handler) {
        m_messenger.setMessageHandler(m_name, nullptr);
        return;
    }
    m_messenger.setMessageHandler(
        m_name, [handler = std::move(handler)](const Bytes &message, BinaryResponder respond) {
            MethodCall call;
            try {
                call = StandardMethodCodec::decodeMethodCall(message);
            } catch (const FormatError &error) {
                MethodResult(std::move(respond)).error("MALFORMED_CALL", error.what());
                return;
            }
            handler(call, MethodResult(std::move(respond)));
        });
}

} // namespace corvel::engine
