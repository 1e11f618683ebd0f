/*
 * Frames method calls and their replies as values of the message codec, one after another in a
 * single buffer. A reply that is not empty starts with a raw byte, 0 or 1, that is no value tag,
 * and decodeEnvelope picks the layout by it. The decoders take the parts in the order the encoders
 * wrote them and then insist that the message is used up.
 */
#include "platform/engine/standard_method_codec.h"

#include "base/errors.h"
#include "platform/engine/standard_message_codec.h"

namespace corvel::engine {

// Both values go into one vector, so padding counts from the start of the call: with the method
// "ab" a float64 argument has its tag at offset 4 and its number at 8.
std::vector<std::uint8_t> StandardMethodCodec::encodeMethodCall(const MethodCall &call)
{
    std::vector<std::uint8_t> out;
    StandardMessageCodec::writeValue(out, EncodableValue(call.method));
    StandardMessageCodec::writeValue(out, call.arguments);
    return out;
}

MethodCall StandardMethodCodec::decodeMethodCall(std::span<const std::uint8_t> message)
{
    StandardMessageCodec::Reader reader(message);
    EncodableValue name = reader.readValue();
    auto *method = std::get_if<std::string>(&name);
    if (method == nullptr)
        throw FormatError("Invalid method call");
    MethodCall call{std::move(*method), reader.readValue()};
    reader.expectEnd();
    return call;
}

std::vector<std::uint8_t> StandardMethodCodec::encodeSuccessEnvelope(const EncodableValue &value)
{
    std::vector<std::uint8_t> out{0};
    StandardMessageCodec::writeValue(out, value);
    return out;
}

std::vector<std::uint8_t> StandardMethodCodec::encodeErrorEnvelope(const MethodError &error)
{
    std::vector<std::uint8_t> out{1};
    StandardMessageCodec::writeValue(out, EncodableValue(error.code));
    // A missing message is written as null so that details keeps its place.
    StandardMessageCodec::writeValue(out, error.message ? EncodableValue(*error.message)
                                                        : EncodableValue());
    StandardMessageCodec::writeValue(out, error.details);
    return out;
}

MethodResponse StandardMethodCodec::decodeEnvelope(std::span<const std::uint8_t> reply)
{
    MethodResponse response;
    // The default kind is notImplemented, so an empty reply needs no further work.
    if (reply.empty())
        return response;
    StandardMessageCodec::Reader reader(reply);
    switch (reader.readByte()) {
    case 0:
        response.kind = MethodResponse::Kind::success;
        response.value = reader.readValue();
        break;
    case 1: {
        response.kind = MethodResponse::Kind::error;
        EncodableValue code = reader.readValue();
        EncodableValue message = reader.readValue();
        auto *codeText = std::get_if<std::string>(&code);
        auto *messageText = std::get_if<std::string>(&message);
        // A null message is allowed and leaves response.error.message unset; a code that is not a
        // string is refused.
        if (codeText == nullptr || (messageText == nullptr && !message.isNull()))
            throw FormatError("Invalid reply envelope");
        response.error.code = std::move(*codeText);
        if (messageText != nullptr)
            response.error.message = std::move(*messageText);
        response.error.details = reader.readValue();
        break;
    }
    default:
        throw FormatError("Invalid reply envelope");
    }
    reader.expectEnd();
    return response;
}

} // namespace corvel::engine
