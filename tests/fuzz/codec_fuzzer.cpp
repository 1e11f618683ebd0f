// libFuzzer entry for the channel decoders: any input must either decode or throw
// FormatError, and whatever decodes must encode back to bytes that decode to the same value.

#include "base/errors.h"
#include "platform/engine/standard_message_codec.h"
#include "platform/engine/standard_method_codec.h"

#include <cstdint>
#include <cstdlib>
#include <span>

using namespace corvel;
using namespace corvel::engine;

namespace {

// Aborts rather than using assert, which a build with NDEBUG would drop; libFuzzer treats the
// abort as a crash and keeps the input that led to it.
void check(bool condition)
{
    if (!condition)
        std::abort();
}

void roundTripValue(std::span<const std::uint8_t> data)
{
    EncodableValue value;
    try {
        value = StandardMessageCodec::decode(data);
    } catch (const FormatError &) {
        // Only FormatError counts as a proper refusal. Another exception type leaves this function
        // uncaught and ends the run as a finding.
        return;
    }
    // Compared as bytes: NaN never equals itself, but its bits survive.
    const auto once = StandardMessageCodec::encode(value);
    // This decode stands outside the try block on purpose: bytes the encoder has just written must
    // be readable, so a FormatError here is a failure, not a refusal. The input itself is not
    // compared with the first encoding.
    const auto twice = StandardMessageCodec::encode(StandardMessageCodec::decode(once));
    check(once == twice);
}

void roundTripCall(std::span<const std::uint8_t> data)
{
    MethodCall call;
    try {
        call = StandardMethodCodec::decodeMethodCall(data);
    } catch (const FormatError &) {
        return;
    }
    const auto once = StandardMethodCodec::encodeMethodCall(call);
    const auto twice =
        StandardMethodCodec::encodeMethodCall(StandardMethodCodec::decodeMethodCall(once));
    check(once == twice);
}

void roundTripEnvelope(std::span<const std::uint8_t> data)
{
    MethodResponse response;
    try {
        response = StandardMethodCodec::decodeEnvelope(data);
    } catch (const FormatError &) {
        return;
    }
    // Envelopes are compared more loosely than values and calls: a success must stay a success,
    // and an error must keep its code.
    if (response.kind == MethodResponse::Kind::success) {
        const auto once = StandardMethodCodec::encodeSuccessEnvelope(response.value);
        check(StandardMethodCodec::decodeEnvelope(once).kind == MethodResponse::Kind::success);
    } else if (response.kind == MethodResponse::Kind::error) {
        const auto once = StandardMethodCodec::encodeErrorEnvelope(response.error);
        check(StandardMethodCodec::decodeEnvelope(once).error.code == response.error.code);
    } else {
        // The remaining kind may come only from an empty input; one byte or more decoding to it
        // aborts.
        check(data.empty());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::span<const std::uint8_t> input(data, size);
    roundTripValue(input);
    roundTripCall(input);
    roundTripEnvelope(input);
    return 0;
}
