#pragma once

// Byte-pair encoding over a merge table. Two implementations with the same output: the
// literal one (rescan for the smallest merge, rewrite, repeat), kept as the reference, and a
// heap-driven one used by the model. They agree because a merge's id is always larger than
// the ids of its two parts: merging never creates a pair whose merge id is smaller than the
// one being applied, so taking adjacent pairs in (merge id, position) order replays the
// literal algorithm's passes exactly.

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace corvel::tamso {

// Ordered pair (a, b) of token ids → the id of the merge joining them.
using MergeMap = std::unordered_map<std::uint64_t, int>;

constexpr std::uint64_t mergeKey(int a, int b)
{
    return (std::uint64_t(std::uint32_t(a)) << 32) | std::uint32_t(b);
}

// Id of the token that stands for the single byte b.
constexpr int byteToken(unsigned char b)
{
    return int(b) + 7;
}

std::vector<int> encodeBytesLiteral(std::string_view bytes, const MergeMap &merges);
std::vector<int> encodeBytesFast(std::string_view bytes, const MergeMap &merges);

} // namespace corvel::tamso
