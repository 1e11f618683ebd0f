"""PyTorch eager baseline for the local model's benchmark.

Runs the same weights file as the engine, in float32 (PyTorch's own numerics, not the
engine's double sums), with a key and value cache: one forward pass over a prompt, and
generation one token at a time after a short prompt. Prints one JSON object per line
("prompt" and "generate", tokens per second), or a single "skip" line when torch is
missing. Started by tamso_generate_bench; run it with Debian's /usr/bin/python3.

    tamso_torch_baseline.py MODEL --threads N --prompt 896 --after 32 --steps 64
"""

import argparse
import json
import math
import os
import struct
import sys
import time

MAGIC = b"COTAMSO1"


def load(path):
    import numpy as np

    with open(path, "rb") as fh:
        blob = fh.read()
    if blob[:8] != MAGIC:
        raise SystemExit("not a weights file: " + path)
    (h,) = struct.unpack("<I", blob[8:12])
    header = json.loads(blob[12:12 + h].decode("utf-8"))
    weights = np.frombuffer(blob, dtype="<f4", offset=12 + h).astype(np.float32)
    return header, weights


class Model:
    def __init__(self, header, weights, torch):
        self.torch = torch
        W, F, L = header["width"], header["hidden"], header["layers"]
        C, V, H = header["context"], header["vocab"], header["heads"]
        self.W, self.F, self.L, self.C, self.V, self.H = W, F, L, C, V, H
        w = torch.from_numpy(weights)
        self.tok = w[0:V * W].view(V, W)
        self.pos = w[V * W:(V + C) * W].view(C, W)
        self.layers = []
        for l in range(L):
            o = W * (V + C) + l * (2 * W + 4 * W * W + 2 * W * F)
            self.layers.append({
                "attn_norm": w[o:o + W],
                "qkv": w[o + W:o + W + 3 * W * W].view(3 * W, W),
                "proj": w[o + W + 3 * W * W:o + W + 4 * W * W].view(W, W),
                "ff_norm": w[o + W + 4 * W * W:o + 2 * W + 4 * W * W],
                "ff_in": w[o + 2 * W + 4 * W * W:o + 2 * W + 4 * W * W + W * F].view(F, W),
                "ff_out": w[o + 2 * W + 4 * W * W + W * F:o + 2 * W + 4 * W * W + 2 * W * F]
                .view(W, F),
            })
        fo = W * (V + C) + L * (2 * W + 4 * W * W + 2 * W * F)
        self.final_norm = w[fo:fo + W]
        self.mask = torch.triu(torch.ones(C, C, dtype=torch.bool), 1)

    def norm(self, x, g):
        return x * self.torch.rsqrt(x.pow(2).mean(-1, keepdim=True) + 0.00001) * g

    def session(self):
        zeros = self.torch.zeros
        return {
            "keys": [zeros(self.H, self.C, self.W // self.H) for _ in range(self.L)],
            "values": [zeros(self.H, self.C, self.W // self.H) for _ in range(self.L)],
            "position": 0,
        }

    def feed(self, s, ids):
        """Runs ids from the session's position and returns the last token's logits."""
        torch = self.torch
        W, H = self.W, self.H
        d = W // H
        p0 = s["position"]
        t = ids.shape[0]
        x = self.tok[ids] + self.pos[p0:p0 + t]
        mask = self.mask[p0:p0 + t, :p0 + t]
        scale = 1.0 / math.sqrt(d)
        for l, layer in enumerate(self.layers):
            qkv = self.norm(x, layer["attn_norm"]) @ layer["qkv"].t()
            q, k, v = qkv.split(W, dim=-1)
            s["keys"][l][:, p0:p0 + t] = k.view(t, H, d).transpose(0, 1)
            s["values"][l][:, p0:p0 + t] = v.view(t, H, d).transpose(0, 1)
            keys = s["keys"][l][:, :p0 + t]
            values = s["values"][l][:, :p0 + t]
            att = (q.view(t, H, d).transpose(0, 1) @ keys.transpose(1, 2)) * scale
            att = att.masked_fill(mask, float("-inf")).softmax(-1)
            y = (att @ values).transpose(0, 1).reshape(t, W)
            x = x + y @ layer["proj"].t()
            u = torch.relu(self.norm(x, layer["ff_norm"]) @ layer["ff_in"].t())
            x = x + u @ layer["ff_out"].t()
        s["position"] = p0 + t
        return self.norm(x[-1], self.final_norm) @ self.tok.t()


def tokens(torch, n, seed, vocab):
    g = torch.Generator().manual_seed(seed)
    return torch.randint(7, vocab, (n,), generator=g)


def median(values):
    v = sorted(values)
    return v[len(v) // 2]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("model")
    ap.add_argument("--threads", type=int, default=1)
    ap.add_argument("--prompt", type=int, default=896)
    ap.add_argument("--after", type=int, default=32)
    ap.add_argument("--steps", type=int, default=64)
    ap.add_argument("--repeats", type=int, default=5)
    args = ap.parse_args()
    try:
        import torch
    except ImportError as e:
        print(json.dumps({"skip": "torch is not installed (" + str(e) + ")"}))
        return 0
    torch.set_num_threads(args.threads)
    header, weights = load(args.model)
    m = Model(header, weights, torch)
    info = {"torch": torch.__version__, "threads": torch.get_num_threads(),
            "blas threads": os.environ.get("OPENBLAS_NUM_THREADS", "default")}
    print(json.dumps({"info": info}), flush=True)

    with torch.inference_mode():
        prompt = tokens(torch, args.prompt, 1, m.V)
        m.feed(m.session(), prompt[:64])
        times = []
        for _ in range(args.repeats):
            s = m.session()
            start = time.perf_counter()
            m.feed(s, prompt)
            times.append(time.perf_counter() - start)
        print(json.dumps({"prompt": args.prompt, "tokens/s": args.prompt / median(times)}),
              flush=True)

        first = tokens(torch, args.after, 2, m.V)
        steps = tokens(torch, args.steps, 3, m.V)
        times = []
        for _ in range(args.repeats):
            s = m.session()
            m.feed(s, first)
            start = time.perf_counter()
            for i in range(args.steps):
                m.feed(s, steps[i:i + 1])
            times.append(time.perf_counter() - start)
        print(json.dumps({"generate": args.after, "tokens/s": args.steps / median(times)}),
              flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
