"""Learning byte-pair merges from a list of texts.

Each text is tokenised on its own (the engine encodes the style name, the prompt and the
reply separately and never splits a text into words first). A merge is learned from the
current tokenisation of every text and then applied to every non-overlapping occurrence
left to right, which is exactly what the encoder does when it meets the merges in id
order; so the tokenisation built here equals the encoder's output for each text.
"""

import heapq
from collections import Counter, defaultdict

from tamso_format import BYTE_BASE, FIRST_MERGE, text_bytes

MAX_TOKEN_BYTES = 512


def _pairs(seq):
    return Counter(zip(seq, seq[1:]))


def _apply(seq, a, b, new_id):
    out = []
    i = 0
    n = len(seq)
    while i < n:
        if i + 1 < n and seq[i] == a and seq[i + 1] == b:
            out.append(new_id)
            i += 2
        else:
            out.append(seq[i])
            i += 1
    return out


def learn_merges(texts, vocab, min_count=2, max_token_bytes=64):
    """Merges (pairs of ids) for a vocabulary of `vocab` ids, learned from `texts`.

    Ties between equally frequent pairs go to the smallest pair, so the result depends
    only on the texts. Tokens are kept to `max_token_bytes` bytes (the file allows 512).
    """
    weights = Counter(texts)
    uniq = sorted(weights)
    seqs = [[b + BYTE_BASE for b in text_bytes(t)] for t in uniq]
    freq = [weights[t] for t in uniq]
    nbytes = [0] * BYTE_BASE + [1] * 256
    counts = Counter()
    where = defaultdict(set)
    for i, s in enumerate(seqs):
        for pair, c in _pairs(s).items():
            counts[pair] += c * freq[i]
            where[pair].add(i)
    merges = []
    limit = min(max_token_bytes, MAX_TOKEN_BYTES)
    # Max-heap of (count, pair) with stale entries skipped on the way out; ties go to
    # the smallest pair because the heap orders by (-count, pair).
    heap = [(-c, pair) for pair, c in counts.items()]
    heapq.heapify(heap)
    while FIRST_MERGE + len(merges) < vocab:
        best = None
        while heap:
            neg, pair = heapq.heappop(heap)
            if counts.get(pair, 0) != -neg:
                continue
            if -neg < min_count:
                heap.clear()
                break
            if nbytes[pair[0]] + nbytes[pair[1]] > limit:
                continue
            best = pair
            break
        if best is None:
            break
        new_id = FIRST_MERGE + len(merges)
        merges.append(best)
        nbytes.append(nbytes[best[0]] + nbytes[best[1]])
        touched = set()
        for i in sorted(where[best]):
            old = seqs[i]
            new = _apply(old, best[0], best[1], new_id)
            if new == old:
                continue
            for pair, c in _pairs(old).items():
                counts[pair] -= c * freq[i]
                touched.add(pair)
            for pair, c in _pairs(new).items():
                counts[pair] += c * freq[i]
                where[pair].add(i)
                touched.add(pair)
            seqs[i] = new
        where.pop(best, None)
        counts.pop(best, None)
        for pair in touched:
            c = counts.get(pair, 0)
            if c <= 0:
                counts.pop(pair, None)
            elif pair != best:
                heapq.heappush(heap, (-c, pair))
    return merges, dict(zip(uniq, seqs))
