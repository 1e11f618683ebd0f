"""The Tamso transformer in PyTorch, shaped exactly like the engine's forward pass:
learned positions, RMS norm with a gain before attention and before the feed-forward
block, ReLU feed-forward, no biases, and the token embedding reused as the output matrix."""

import math

import torch
import torch.nn as nn
import torch.nn.functional as F

EPS = 0.00001


class RMSNorm(nn.Module):
    def __init__(self, width):
        super().__init__()
        self.gain = nn.Parameter(torch.ones(width))

    def forward(self, x):
        return x * torch.rsqrt(x.pow(2).mean(-1, keepdim=True) + EPS) * self.gain


class Block(nn.Module):
    def __init__(self, width, heads, hidden, dropout):
        super().__init__()
        self.heads = heads
        self.attn_norm = RMSNorm(width)
        self.qkv = nn.Linear(width, 3 * width, bias=False)
        self.proj = nn.Linear(width, width, bias=False)
        self.ff_norm = RMSNorm(width)
        self.ff_in = nn.Linear(width, hidden, bias=False)
        self.ff_out = nn.Linear(hidden, width, bias=False)
        self.drop = nn.Dropout(dropout)

    def forward(self, x, mask):
        b, t, w = x.shape
        h = self.heads
        q, k, v = self.qkv(self.attn_norm(x)).split(w, dim=-1)
        q = q.view(b, t, h, w // h).transpose(1, 2)
        k = k.view(b, t, h, w // h).transpose(1, 2)
        v = v.view(b, t, h, w // h).transpose(1, 2)
        att = (q @ k.transpose(-2, -1)) * (1.0 / math.sqrt(w // h))
        att = att.masked_fill(mask[:t, :t], float("-inf")).softmax(-1)
        y = (att @ v).transpose(1, 2).reshape(b, t, w)
        x = x + self.drop(self.proj(y))
        x = x + self.drop(self.ff_out(F.relu(self.ff_in(self.ff_norm(x)))))
        return x


class Tamso(nn.Module):
    def __init__(self, vocab, width, heads, hidden, layers, context, dropout=0.0):
        super().__init__()
        self.tok = nn.Embedding(vocab, width)
        self.pos = nn.Embedding(context, width)
        self.blocks = nn.ModuleList(Block(width, heads, hidden, dropout) for _ in range(layers))
        self.norm = RMSNorm(width)
        self.drop = nn.Dropout(dropout)
        self.register_buffer(
            "mask", torch.triu(torch.ones(context, context, dtype=torch.bool), 1), persistent=False)
        for name, p in self.named_parameters():
            if p.dim() == 2:
                std = 0.02
                if name.endswith("proj.weight") or name.endswith("ff_out.weight"):
                    std = 0.02 / math.sqrt(2 * layers)
                nn.init.normal_(p, 0.0, std)

    def forward(self, ids):
        t = ids.shape[1]
        x = self.drop(self.tok(ids) + self.pos.weight[:t][None])
        for block in self.blocks:
            x = block(x, self.mask)
        return self.norm(x) @ self.tok.weight.t()

    def flat_weights(self):
        """All weights in the file's order, as one float32 vector."""
        parts = [self.tok.weight, self.pos.weight]
        for b in self.blocks:
            parts += [b.attn_norm.gain, b.qkv.weight, b.proj.weight, b.ff_norm.gain,
                      b.ff_in.weight, b.ff_out.weight]
        parts.append(self.norm.gain)
        return torch.cat([p.detach().reshape(-1) for p in parts]).to(torch.float32).numpy()
