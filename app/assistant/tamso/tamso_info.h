#pragma once

namespace corvel {

// The limits of a loaded model that the rest of the application reads.
struct TamsoInfo
{
    int context = 0;     // tokens the model can see at once
    int vocab = 0;       // vocabulary size
    int outputLimit = 0; // most tokens of one reply

    bool operator==(const TamsoInfo &) const = default;
};

} // namespace corvel
