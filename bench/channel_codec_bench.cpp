// The channel's codec on the messages a web view sends most: pointer moves, and the
// larger "create" map.

#include "platform/engine/standard_message_codec.h"
#include "platform/engine/standard_method_codec.h"

#include <benchmark/benchmark.h>

using namespace corvel::engine;

namespace {

MethodCall pointerMove()
{
    // The coordinates are written as 412.0 and 0.0 so that each is a double like 96.5; a bare 412
    // would be an int, and the message would no longer carry the same mix of value types.
    return {"pointerEvent", EncodableMap{{"controllerId", 3},
                                         {"kind", "move"},
                                         {"button", 0},
                                         {"buttons", 1},
                                         {"x", 412.0},
                                         {"y", 96.5},
                                         {"deltaX", 0.0},
                                         {"deltaY", 0.0},
                                         {"shift", false},
                                         {"control", false},
                                         {"alt", false}}};
}

MethodCall create()
{
    return {"create",
            EncodableMap{{"controllerId", 3},
                         {"javaScriptEnabled", true},
                         {"backgroundColor", std::int64_t{0xFFFFFFFF}},
                         {"zoomEnabled", true},
                         {"hasNavigationDecision", true},
                         {"channelNames", EncodableList{}},
                         {"userAgent", EncodableValue()},
                         {"initialHtml", EncodableValue()},
                         {"initialBaseUrl", EncodableValue()},
                         {"initialUrl", "https://ru.wikipedia.org/wiki/Заглавная_страница"},
                         {"initialMethod", "GET"},
                         {"initialHeaders", EncodableMap{}},
                         {"initialBody", EncodableValue()}}};
}

// Takes the message as a function pointer, so one body serves both messages. The call is built
// once before the loop, which keeps the cost of filling the map out of the figure.
void encodeCall(benchmark::State &state, MethodCall (*make)())
{
    const MethodCall call = make();
    for (auto _ : state)
        benchmark::DoNotOptimize(StandardMethodCodec::encodeMethodCall(call));
}

// Its input comes from encodeMethodCall, so a change to the encoder also changes what is decoded
// here, and the byte count with it.
void decodeCall(benchmark::State &state, MethodCall (*make)())
{
    const std::vector<std::uint8_t> bytes = StandardMethodCodec::encodeMethodCall(make());
    for (auto _ : state)
        benchmark::DoNotOptimize(StandardMethodCodec::decodeMethodCall(bytes));
    // The rate counts encoded bytes, the same number on every pass. The product is unsigned
    // because of size(), hence the cast to the signed type the setter takes.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

} // namespace

// The second argument is just the label in the report (encodeCall/pointerMove); the third is the
// function handed over as make.
BENCHMARK_CAPTURE(encodeCall, pointerMove, pointerMove);
BENCHMARK_CAPTURE(decodeCall, pointerMove, pointerMove);
BENCHMARK_CAPTURE(encodeCall, create, create);
BENCHMARK_CAPTURE(decodeCall, create, create);
