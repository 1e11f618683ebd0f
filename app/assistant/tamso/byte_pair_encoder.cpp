/*
 * Turns a byte string into token ids by starting with one token per byte and joining adjacent
 * pairs until the merge table lists none of them. The literal encoder rescans its whole list for
 * each merge it applies. The fast one queues candidate pairs in a heap and joins them in a linked
 * list, so a merge only has to look up the two pairs it creates.
 */
#include "app/assistant/tamso/byte_pair_encoder.h"

#include <queue>

namespace corvel::tamso {

namespace {

std::vector<int> byteTokens(std::string_view bytes)
{
    std::vector<int> ids;
    ids.reserve(bytes.size());
    for (char c : bytes)
        ids.push_back(byteToken(static_cast<unsigned char>(c)));
    return ids;
}

// Returns -1 for a pair without a merge; callers test for >= 0, so 0 counts as a valid id.
int mergeOf(const MergeMap &merges, int a, int b)
{
    const auto it = merges.find(mergeKey(a, b));
    return it == merges.end() ? -1 : it->second;
}

} // namespace

std::vector<int> encodeBytesLiteral(std::string_view bytes, const MergeMap &merges)
{
    std::vector<int> list = byteTokens(bytes);
    std::vector<int> next;
    for (;;) {
        int best = -1;
        int bestA = 0, bestB = 0;
        for (std::size_t i = 0; i + 1 < list.size(); ++i) {
            const int id = mergeOf(merges, list[i], list[i + 1]);
            if (id >= 0 && (best < 0 || id < best)) {
                best = id;
                bestA = list[i];
                bestB = list[i + 1];
            }
        }
        if (best < 0)
            return list;
        next.clear();
        std::size_t i = 0;
        while (i < list.size()) {
            // Pairs are taken left to right without overlap: x x x with the pair (x, x) becomes
            // the merged token, then x.
            if (i + 1 < list.size() && list[i] == bestA && list[i + 1] == bestB) {
                next.push_back(best);
                i += 2;
            } else {
                next.push_back(list[i]);
                i += 1;
            }
        }
        list.swap(next);
    }
}

std::vector<int> encodeBytesFast(std::string_view bytes, const MergeMap &merges)
{
    std::vector<int> tokens = byteTokens(bytes);
    const int n = static_cast<int>(tokens.size());
    // The early return also covers empty input, for which the final walk would read a missing
    // position 0.
    if (n < 2 || merges.empty())
        return tokens;

    // Doubly linked list over the original positions; a merged pair lives at its left
    // position and the right one is unlinked.
    std::vector<int> prev(n), next(n);
    for (int i = 0; i < n; ++i) {
        prev[i] = i - 1;
        next[i] = i + 1 < n ? i + 1 : -1;
    }

    struct Candidate
    {
        int merge;
        int left;
        int a;
        int b;
        bool operator>(const Candidate &o) const
        {
            // Equal merges go leftmost first: in x x x the pair at 0 wins and absorbs position 1,
            // so the entry for 1 is dropped later.
            return merge != o.merge ? merge > o.merge : left > o.left;
        }
    };
    std::priority_queue<Candidate, std::vector<Candidate>, std::greater<>> heap;
    const auto offer = [&](int left) {
        if (left < 0 || next[left] < 0)
            return;
        const int a = tokens[left], b = tokens[next[left]];
        const int id = mergeOf(merges, a, b);
        if (id >= 0)
            heap.push({id, left, a, b});
    };
    for (int i = 0; i + 1 < n; ++i)
        offer(i);

    std::vector<bool> alive(n, true);
    while (!heap.empty()) {
        const Candidate c = heap.top();
        heap.pop();
        // Stale entries: the left token was absorbed, or either side has changed since.
        if (!alive[c.left] || tokens[c.left] != c.a)
            continue;
        const int right = next[c.left];
        if (right < 0 || tokens[right] != c.b)
            continue;
        tokens[c.left] = c.merge;
        alive[right] = false;
        next[c.left] = next[right];
        if (next[right] >= 0)
            prev[next[right]] = c.left;
        // Both neighbouring pairs now contain the new token. Their old entries stay in the heap
        // and are rejected when popped.
        offer(prev[c.left]);
        offer(c.left);
    }

    std::vector<int> out;
    out.reserve(n);
    // Position 0 is never a right side, so it always survives as the list's head.
    for (int i = 0; i >= 0; i = next[i])
        out.push_back(tokens[i]);
    return out;
}

} // namespace corvel::tamso
