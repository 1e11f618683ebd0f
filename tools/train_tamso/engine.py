"""What the application feeds the model, and a forward pass with the engine's numerics.

`model_input` builds the exact id sequence the engine gives the model for a prompt, so the
training examples and the check below cannot drift apart. `Session` runs the engine's step
with the same rounding points: float32 wherever a value is stored, double sums added in
ascending order (a cumulative sum, never a library matrix product), and `generate` uses
the engine's choice rules.
"""

import math
import re

import numpy as np

from tamso_format import BEGIN, END, PROMPT_END, SECOND, STYLE_END

PROMPT_CHARS = 6000
WINDOW = 12
PENALTY = 0.65
CYRILLIC = re.compile("[А-Яа-яЁё]")

PREFIXES = {
    "friendly": ("Объясни: ", "Explain: "),
    "concise": ("Коротко: ", "Briefly: "),
}


def utf16_len(text):
    return len(text.encode("utf-16-le")) // 2


def utf16_head(text, units):
    """The first `units` UTF-16 code units of a text (the engine counts characters so)."""
    if utf16_len(text) <= units:
        return text
    raw = text.encode("utf-16-le", errors="surrogatepass")[: 2 * units]
    return raw.decode("utf-16-le", errors="surrogatepass")


def styled_prompt(prompt, style):
    cyrillic = CYRILLIC.search(prompt) is not None
    if style in PREFIXES:
        return PREFIXES[style][0 if cyrillic else 1] + prompt
    return prompt


def dialogue_text(user, reply, prompt):
    return "Пользователь: " + user + "\n" + "Помощник: " + reply + "\n" + "Пользователь: " + prompt


def model_input(tok, context, output_limit, dialogue_flag, prompt, style, previous=None):
    """The ids the engine runs before the reply, and the reply's token limit."""
    text = styled_prompt(prompt, style)
    fits = utf16_len(text) <= PROMPT_CHARS
    if not fits:
        text = utf16_head(text, PROMPT_CHARS)
    s = tok.encode(style)
    p = tok.encode(text)
    rest = context - len(s) - 4
    limit = min(output_limit, max(rest - len(p), 1))
    keep = rest - limit
    if dialogue_flag and fits and previous is not None:
        u, r = previous
        if utf16_len(u) + utf16_len(r) <= PROMPT_CHARS:
            d = tok.encode(dialogue_text(u, r, text))
            if len(d) <= keep:
                p = d
    kept = p[len(p) - min(keep, len(p)):]
    return [BEGIN, SECOND] + s + [STYLE_END] + kept + [PROMPT_END], limit


def _dsum_rows(m):
    """Row sums of a float64 matrix, each added left to right."""
    if m.shape[1] == 0:
        return np.zeros(m.shape[0])
    return np.cumsum(m, axis=1)[:, -1]


class Session:
    def __init__(self, model):
        self.m = model
        w = model.width
        self.W, self.H, self.L, self.F = w, model.heads, model.layers, model.hidden
        self.C, self.V = model.context, model.vocab
        self.w32 = model.weights
        self.w64 = model.weights.astype(np.float64)
        self.keys = [np.zeros((self.C, w), np.float32) for _ in range(self.L)]
        self.values = [np.zeros((self.C, w), np.float32) for _ in range(self.L)]
        self.position = 0
        self.mats = {}

    def _mat(self, offset, rows, cols):
        key = (offset, rows, cols)
        if key not in self.mats:
            self.mats[key] = self.w64[offset:offset + rows * cols].reshape(rows, cols)
        return self.mats[key]

    def norm(self, x, g):
        x64 = x.astype(np.float64)
        s = float(np.cumsum(x64 * x64)[-1])
        k = 1.0 / math.sqrt(s / x.size + 0.00001)
        return ((x64 * k) * self.w64[g:g + x.size]).astype(np.float32)

    def linear(self, x, m, rows):
        mat = self._mat(m, rows, x.size)
        return _dsum_rows(mat * x.astype(np.float64)[None, :]).astype(np.float32)

    @staticmethod
    def residual(x, y):
        return (x.astype(np.float64) + y.astype(np.float64)).astype(np.float32)

    def step(self, t):
        W, H, F, V, C = self.W, self.H, self.F, self.V, self.C
        d = W // H
        p = self.position
        self.position += 1
        w64 = self.w64
        x = (w64[t * W:(t + 1) * W] + w64[V * W + p * W:V * W + (p + 1) * W]).astype(np.float32)
        inv = 1.0 / math.sqrt(d)
        for l in range(self.L):
            o = W * (V + C) + l * (2 * W + 4 * W * W + 2 * W * F)
            a = self.norm(x, o)
            q = self.linear(a, o + W, 3 * W)
            self.keys[l][p] = q[W:2 * W]
            self.values[l][p] = q[2 * W:]
            out = np.zeros(W, np.float32)
            keys = self.keys[l][:p + 1].astype(np.float64)
            vals = self.values[l][:p + 1].astype(np.float64)
            for h in range(H):
                cols = slice(h * d, h * d + d)
                sums = _dsum_rows(keys[:, cols] * q[cols].astype(np.float64)[None, :])
                scores = (inv * sums).astype(np.float32)
                top = float(np.max(scores))
                e = np.array([math.exp(float(s) - top) for s in scores], dtype=np.float32)
                z = float(np.cumsum(e.astype(np.float64))[-1])
                num = np.cumsum(e.astype(np.float64)[:, None] * vals[:, cols], axis=0)[-1]
                out[cols] = (num / z).astype(np.float32)
            x = self.residual(x, self.linear(out, o + W + 3 * W * W, W))
            u = self.linear(self.norm(x, o + W + 4 * W * W), o + 2 * W + 4 * W * W, F)
            u = np.where(u > 0, u, np.float32(0)).astype(np.float32)
            x = self.residual(x, self.linear(u, o + 2 * W + 4 * W * W + W * F, W))
        fo = W * (V + C) + self.L * (2 * W + 4 * W * W + 2 * W * F)
        return self.linear(self.norm(x, fo), 0, V)


def choose(logits, chosen, vocab):
    """The engine's greedy choice with the repetition penalty; 2 means the reply ends."""
    recent = chosen[-WINDOW:]
    counts = {}
    for i in recent:
        counts[i] = counts.get(i, 0) + 1
    best, best_score = END, float(logits[END])
    for k in range(7, vocab):
        score = float(logits[k]) - (PENALTY if counts.get(k, 0) >= 3 else 0.0)
        if score > best_score:
            best, best_score = k, score
    return best


def generate(model, prompt, style, previous=None):
    """Greedy reply ids and the texts emitted along the way."""
    tok = model.tokenizer
    ids, limit = model_input(tok, model.context, model.output_limit, model.dialogue, prompt,
                             style, previous)
    session = Session(model)
    logits = None
    for t in ids:
        logits = session.step(t)
    chosen, emitted, last = [], [], ""
    while len(chosen) < limit:
        c = choose(logits, chosen, model.vocab)
        if c == END:
            break
        chosen.append(c)
        text = tok.decode(chosen)
        if text != last:
            emitted.append(text)
            last = text
        if len(chosen) < limit:
            logits = session.step(c)
    return chosen, emitted
