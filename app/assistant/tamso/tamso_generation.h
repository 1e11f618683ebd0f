#pragma once

// The types of one generation call: the previous exchange of a chat, the emit callback and
// the options that choose how the engine computes (never what it computes).

#include <functional>
#include <stop_token>
#include <string>

namespace corvel {

// The exchange before the current prompt: the earlier user message and the earlier reply.
struct TamsoExchange
{
    std::u16string user;
    std::u16string reply;
};

// Receives the whole reply text so far, each time it changes.
using TamsoEmit = std::function<void(const std::u16string &text)>;

// How a session computes. Every choice gives bit-identical results; reference is the
// literal scalar form of the model kept to check the others against.
enum class TamsoKernel
{
    automatic,
    reference,
    scalar,
    avx2,
    avx512
};

struct TamsoRunOptions
{
    // Generation stops at the next token (or inside prompt processing) once requested, and
    // emits nothing further.
    std::stop_token stop;
    // Threads that share the work of one reply; 0 chooses by the machine and model size.
    int threads = 0;
    TamsoKernel kernel = TamsoKernel::automatic;
};

} // namespace corvel
