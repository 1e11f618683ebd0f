"""Reading and writing Tamso weights files, and the byte-pair encoder.

The engine reads these files; this module is the one writer. `read_model` repeats every
check the engine makes, so an export that passes here also loads in the application.
"""

import json
import math
import struct

import numpy as np

MAGIC = b"COTAMSO1"
MAX_FILE = 33_554_432
MAX_HEADER = 131_072
BYTE_BASE = 7
FIRST_MERGE = 263
MODEL_ID = "text-base-001"

# Special ids as the engine uses them.
BEGIN, END, STYLE_END, PROMPT_END, SECOND = 1, 2, 4, 5, 6

STYLES = ("neutral", "friendly", "concise", "informal")


class FormatError(Exception):
    pass


def weight_count(width, context, vocab, layers, hidden):
    w = width
    return w * (context + vocab + 1) + layers * (2 * w + 4 * w * w + 2 * w * hidden)


def text_bytes(text):
    """UTF-8 bytes of a text; an unpaired surrogate becomes U+FFFD."""
    clean = "".join("\ufffd" if 0xD800 <= ord(ch) <= 0xDFFF else ch for ch in text)
    return clean.encode("utf-8")


class Tokenizer:
    """Byte table and merge map of one model."""

    def __init__(self, merges):
        self.merges = [tuple(m) for m in merges]
        self.token_bytes = [b""] * BYTE_BASE + [bytes([b]) for b in range(256)]
        self.merge_ids = {}
        for a, b in self.merges:
            new_id = len(self.token_bytes)
            if not (BYTE_BASE <= a < new_id and BYTE_BASE <= b < new_id):
                raise FormatError("Invalid tokenizer merge")
            if len(self.token_bytes[a]) + len(self.token_bytes[b]) > 512:
                raise FormatError("Invalid tokenizer merge")
            if (a, b) in self.merge_ids:
                raise FormatError("Invalid tokenizer merge")
            self.merge_ids[(a, b)] = new_id
            self.token_bytes.append(self.token_bytes[a] + self.token_bytes[b])

    @property
    def vocab(self):
        return len(self.token_bytes)

    def encode(self, text):
        """The engine's encoder: repeatedly replace the adjacent pair with the smallest
        merge id, every non-overlapping occurrence left to right, until none is left."""
        ids = [b + BYTE_BASE for b in text_bytes(text)]
        merge_ids = self.merge_ids
        while True:
            best = None
            for pair in zip(ids, ids[1:]):
                m = merge_ids.get(pair)
                if m is not None and (best is None or m < best):
                    best = m
            if best is None:
                return ids
            a, b = self.merges[best - FIRST_MERGE]
            out = []
            i = 0
            n = len(ids)
            while i < n:
                if i + 1 < n and ids[i] == a and ids[i + 1] == b:
                    out.append(best)
                    i += 2
                else:
                    out.append(ids[i])
                    i += 1
            ids = out

    def decode(self, ids):
        """Reply text of a list of ids: malformed UTF-8 replaced, trailing U+FFFD run cut."""
        raw = b"".join(self.token_bytes[i] for i in ids)
        text = raw.decode("utf-8", errors="replace")
        return text.rstrip("\ufffd")


def write_model(path, *, width, heads, hidden, layers, context, output_limit, merges,
                trained_steps, weights, dialogue=True):
    vocab = FIRST_MERGE + len(merges)
    weights = np.ascontiguousarray(weights, dtype="<f4")
    expected = weight_count(width, context, vocab, layers, hidden)
    if weights.size != expected:
        raise ValueError(f"expected {expected} weights, got {weights.size}")
    if not np.all(np.isfinite(weights)) or np.max(np.abs(weights)) > 1000:
        raise ValueError("a weight is not finite or exceeds 1000 in magnitude")
    header = {
        "format": 1,
        "id": MODEL_ID,
        "width": width,
        "heads": heads,
        "hidden": hidden,
        "layers": layers,
        "context": context,
        "outputLimit": output_limit,
        "vocab": vocab,
        "trainedSteps": int(trained_steps),
        "merges": [[int(a), int(b)] for a, b in merges],
        "directPrompt": bool(dialogue),
        "dialoguePrompt": bool(dialogue),
    }
    head = json.dumps(header, ensure_ascii=True, separators=(",", ":")).encode("utf-8")
    blob = MAGIC + struct.pack("<I", len(head)) + head + weights.tobytes()
    if len(blob) > MAX_FILE:
        raise ValueError(f"file of {len(blob)} bytes exceeds the 32 MiB limit")
    tmp = str(path) + ".tmp"
    with open(tmp, "wb") as f:
        f.write(blob)
    import os
    os.replace(tmp, path)
    return len(blob)


def _is_int(v):
    return isinstance(v, int) and not isinstance(v, bool)


class Model:
    """A loaded weights file (the fields the engine keeps)."""

    def __init__(self, header, tokenizer, weights, output_limit, dialogue):
        self.width = header["width"]
        self.heads = header["heads"]
        self.hidden = header["hidden"]
        self.layers = header["layers"]
        self.context = header["context"]
        self.vocab = header["vocab"]
        self.output_limit = output_limit
        self.tokenizer = tokenizer
        self.weights = weights
        self.dialogue = dialogue
        self.trained_steps = header["trainedSteps"]


def read_model(blob):
    """Decode a weights file with the engine's checks, in the engine's order."""
    if len(blob) < 12 or len(blob) > MAX_FILE or blob[:8] != MAGIC:
        raise FormatError("Unknown checkpoint format")
    (h,) = struct.unpack("<I", blob[8:12])
    if h == 0 or h > MAX_HEADER or 12 + h > len(blob):
        raise FormatError("Invalid checkpoint header")
    header = json.loads(blob[12:12 + h].decode("utf-8", errors="strict"))
    if (not isinstance(header, dict) or header.get("format") != 1
            or isinstance(header.get("format"), bool) or header.get("id") != MODEL_ID):
        raise FormatError("Unsupported model")

    def field(name, lo, hi):
        v = header.get(name)
        if not _is_int(v) or not lo <= v <= hi:
            raise FormatError(f"Invalid checkpoint field: {name}")
        return v

    w = field("width", 8, 256)
    heads = field("heads", 1, 16)
    f = field("hidden", w, 6 * w)
    layers = field("layers", 1, 6)
    c = field("context", 24, 1024)
    if "outputLimit" in header:
        limit = field("outputLimit", 1, c // 2)
    else:
        limit = min(c // 2, 80)
    v = field("vocab", 263, 4096)
    field("trainedSteps", 1, 100_000_000)
    merges = header.get("merges")
    if w % heads != 0 or not isinstance(merges, list) or v != len(merges) + FIRST_MERGE:
        raise FormatError("Invalid checkpoint dimensions")
    for m in merges:
        if not isinstance(m, list) or len(m) != 2 or not all(_is_int(x) for x in m):
            raise FormatError("Invalid tokenizer merge")
    tokenizer = Tokenizer(merges)
    n = weight_count(w, c, v, layers, f)
    if len(blob) != 12 + h + 4 * n:
        raise FormatError("Incomplete checkpoint")
    weights = np.frombuffer(blob, dtype="<f4", count=n, offset=12 + h).astype(np.float32)
    if not np.all(np.isfinite(weights)) or np.max(np.abs(weights)) > 1000:
        raise FormatError("Invalid weight")
    dialogue = header.get("directPrompt") is True and header.get("dialoguePrompt") is True
    return Model(header, tokenizer, weights, limit, dialogue)


def load_model(path):
    with open(path, "rb") as fh:
        blob = fh.read(MAX_FILE + 1)
    if len(blob) > MAX_FILE:
        raise FormatError("Checkpoint too large")
    return read_model(blob)
