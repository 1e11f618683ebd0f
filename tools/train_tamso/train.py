"""Train the shipped Tamso model and write it as a weights file.

    /usr/bin/python3 tools/train_tamso/train.py --out assets/models/Tamso.corvel

Everything is seeded; the same command with the same thread count gives the same file.
"""

import argparse
import math
import os
import random
import sys
import time

# One BLAS thread, set before numpy or torch load the library: a second pool of threads
# only competes with torch's own, and a single-threaded BLAS gives the same sums on every
# run.
os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")

import numpy as np  # noqa: E402
import torch  # noqa: E402
import torch.nn.functional as F  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import corpus  # noqa: E402
from bpe import learn_merges  # noqa: E402
from engine import dialogue_text, model_input, styled_prompt  # noqa: E402
from model import Tamso  # noqa: E402
from tamso_format import END, STYLES, Tokenizer, load_model, write_model  # noqa: E402


def parse_args():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawTextHelpFormatter)
    ap.add_argument("--out", default="assets/models/Tamso.corvel")
    ap.add_argument("--seed", type=int, default=20261221)
    ap.add_argument("--threads", type=int, default=1)
    ap.add_argument("--vocab", type=int, default=1536)
    ap.add_argument("--width", type=int, default=128)
    ap.add_argument("--heads", type=int, default=4)
    ap.add_argument("--hidden", type=int, default=512)
    ap.add_argument("--layers", type=int, default=4)
    ap.add_argument("--context", type=int, default=256)
    ap.add_argument("--output-limit", type=int, default=128)
    ap.add_argument("--steps", type=int, default=5000)
    ap.add_argument("--batch", type=int, default=32)
    ap.add_argument("--lr", type=float, default=3e-3)
    ap.add_argument("--dropout", type=float, default=0.05)
    ap.add_argument("--save-every", type=int, default=500,
                    help="also write the file every this many steps while training")
    ap.add_argument("--log", default=None, help="also append progress lines to this file")
    return ap.parse_args()


def log(args, text):
    print(text, flush=True)
    if args.log:
        with open(args.log, "a", encoding="utf-8") as f:
            f.write(text + "\n")


def tokenizer_texts(examples):
    """Every text the encoder will see, as often as training will see it."""
    texts = list(STYLES) * 50
    for ex in examples:
        prompt = styled_prompt(ex["prompt"], ex["style"])
        if ex.get("previous"):
            u, r = ex["previous"]
            texts.append(dialogue_text(u, r, prompt))
        else:
            texts.append(prompt)
        texts.append(ex["reply"])
    return texts


def build_sequences(args, tok, examples):
    cache = {}

    def enc(text):
        if text not in cache:
            cache[text] = tok.encode(text)
        return cache[text]

    seqs, dropped = [], 0
    for ex in examples:
        ids, limit = model_input(tok, args.context, args.output_limit, True, ex["prompt"],
                                 ex["style"], ex.get("previous"))
        reply = enc(ex["reply"])
        if len(reply) > limit:
            dropped += 1
            continue
        full = ids + reply + ([END] if len(reply) < limit else [])
        seqs.append((full, len(ids)))
    return seqs, dropped


def batches(seqs, batch, rng):
    order = sorted(range(len(seqs)), key=lambda i: (len(seqs[i][0]), rng.random()))
    groups = [order[i:i + batch] for i in range(0, len(order), batch)]
    while True:
        rng.shuffle(groups)
        for g in groups:
            yield g


def export(args, merges, steps, model):
    size = write_model(args.out, width=args.width, heads=args.heads, hidden=args.hidden,
                       layers=args.layers, context=args.context, output_limit=args.output_limit,
                       merges=merges, trained_steps=steps, weights=model.flat_weights())
    loaded = load_model(args.out)
    log(args, f"wrote {args.out} after {steps} steps: {size} bytes, vocab {loaded.vocab}, "
              f"dialogue {loaded.dialogue}")


def main():
    args = parse_args()
    random.seed(args.seed)
    np.random.seed(args.seed)
    torch.manual_seed(args.seed)
    torch.set_num_threads(args.threads)
    rng = random.Random(args.seed)

    examples = corpus.build_examples(random.Random(args.seed))
    log(args, f"examples: {len(examples)}")
    t0 = time.time()
    merges, _ = learn_merges(tokenizer_texts(examples), args.vocab)
    tok = Tokenizer(merges)
    log(args, f"merges: {len(merges)} (vocab {tok.vocab}) in {time.time() - t0:.0f}s")
    seqs, dropped = build_sequences(args, tok, examples)
    lens = [len(s) for s, _ in seqs]
    log(args, f"sequences: {len(seqs)}, dropped {dropped}, longest {max(lens)}, "
              f"tokens {sum(lens)}, reply tokens {sum(len(s) - p for s, p in seqs)}")

    model = Tamso(tok.vocab, args.width, args.heads, args.hidden, args.layers, args.context,
                  args.dropout)
    log(args, f"parameters: {sum(p.numel() for p in model.parameters())}")
    decay = [p for n, p in model.named_parameters() if p.dim() == 2]
    no_decay = [p for n, p in model.named_parameters() if p.dim() < 2]
    opt = torch.optim.AdamW([{"params": decay, "weight_decay": 0.05},
                             {"params": no_decay, "weight_decay": 0.0}],
                            lr=args.lr, betas=(0.9, 0.98), eps=1e-8)
    warm = max(1, args.steps // 30)

    def lr_at(step):
        if step < warm:
            return args.lr * (step + 1) / warm
        frac = (step - warm) / max(1, args.steps - warm)
        return args.lr * (0.05 + 0.95 * 0.5 * (1 + math.cos(math.pi * frac)))

    stream = batches(seqs, args.batch, rng)
    model.train()
    t0 = time.time()
    run = 0.0
    for step in range(args.steps):
        group = next(stream)
        t = max(len(seqs[i][0]) for i in group)
        x = torch.zeros(len(group), t - 1, dtype=torch.long)
        y = torch.full((len(group), t - 1), -100, dtype=torch.long)
        for row, i in enumerate(group):
            s, start = seqs[i]
            x[row, :len(s) - 1] = torch.tensor(s[:-1])
            tgt = torch.tensor(s[1:])
            tgt[:start - 1] = -100
            y[row, :len(s) - 1] = tgt
        for g in opt.param_groups:
            g["lr"] = lr_at(step)
        logits = model(x)
        loss = F.cross_entropy(logits.reshape(-1, logits.shape[-1]), y.reshape(-1),
                               ignore_index=-100)
        opt.zero_grad(set_to_none=True)
        loss.backward()
        torch.nn.utils.clip_grad_norm_(model.parameters(), 1.0)
        opt.step()
        if args.save_every and (step + 1) % args.save_every == 0 and step + 1 < args.steps:
            export(args, merges, step + 1, model)
        run = loss.item() if step == 0 else 0.98 * run + 0.02 * loss.item()
        if step % 100 == 0 or step == args.steps - 1:
            el = time.time() - t0
            log(args, f"step {step} loss {run:.4f} lr {lr_at(step):.5f} "
                      f"elapsed {el:.0f}s eta {el / (step + 1) * (args.steps - step - 1):.0f}s")

    export(args, merges, args.steps, model)


if __name__ == "__main__":
    main()
