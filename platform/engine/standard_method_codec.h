#pragma once

// The method codec on top of the standard message codec.
//   call:            value(method name) value(argument)
//   success reply:   0x00 value
//   error reply:     0x01 value(code) value(message or null) value(details)
//   not implemented: an empty reply

#include "platform/engine/encodable_value.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace corvel::engine {

struct MethodCall
{
    std::string method;
    EncodableValue arguments;
};

struct MethodError
{
    std::string code;
    std::optional<std::string> message;
    EncodableValue details;
};

// A decoded reply envelope.
struct MethodResponse
{
    enum class Kind
    {
        success,
        error,
        notImplemented
    };

    Kind kind = Kind::notImplemented;
    EncodableValue value; // for success
    MethodError error;    // for error
};

class StandardMethodCodec
{
public:
    static std::vector<std::uint8_t> encodeMethodCall(const MethodCall &call);
    // Throws FormatError: the method name must be a string and nothing may follow the argument.
    static MethodCall decodeMethodCall(std::span<const std::uint8_t> message);

    static std::vector<std::uint8_t> encodeSuccessEnvelope(const EncodableValue &value);
    static std::vector<std::uint8_t> encodeErrorEnvelope(const MethodError &error);
    // Throws FormatError for anything but the three well-formed reply shapes.
    static MethodResponse decodeEnvelope(std::span<const std::uint8_t> reply);
};

} // namespace corvel::engine
