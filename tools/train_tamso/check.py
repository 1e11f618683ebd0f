"""Check an exported weights file and write the reference replies the engine must match.

    /usr/bin/python3 tools/train_tamso/check.py assets/models/Tamso.corvel \
        --replies tests/app/assistant/tamso/data/shipped_model_replies.json

1. The file is read back with every check the engine makes, and the header fields the
   application relies on are confirmed.
2. The encoder round-trips text and never produces special ids.
3. The training network, loaded from the file, gives the same logits as the engine-exact
   forward pass (this catches a wrong tensor order or layout in the export).
4. For a handful of prompts in both languages and every reply style, plus a two-turn
   dialogue, the engine-exact greedy reply is computed and written to --replies; the C++
   test compares the engine's own greedy ids with these.
"""

import argparse
import json
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from engine import Session, generate, model_input  # noqa: E402
from tamso_format import FIRST_MERGE, MODEL_ID, STYLES, load_model  # noqa: E402

PROMPTS = [
    "Привет",
    "Что ты умеешь?",
    "Как создать новый чат?",
    "Почему небо голубое?",
    "Расскажи про собак",
    "Hello",
    "What can you do?",
    "How do I change the theme?",
    "What is music?",
]

DIALOGUES = [
    ("Расскажи подробнее", ("Как сменить тему?", "Настройки, затем тема.")),
    ("Thanks, got it", ("How do I rename a chat?", "Chat menu, then Rename.")),
]


def check_header(path):
    with open(path, "rb") as f:
        blob = f.read()
    h = int.from_bytes(blob[8:12], "little")
    header = json.loads(blob[12:12 + h].decode("utf-8"))
    assert header["format"] == 1 and header["id"] == MODEL_ID, "wrong format or id"
    assert 1 <= header["trainedSteps"] <= 100_000_000, "trainedSteps out of range"
    assert header["directPrompt"] is True and header["dialoguePrompt"] is True
    return header, len(blob)


def check_encoder(model):
    tok = model.tokenizer
    for text in ["", "Привет, мир!", "Hello, world!", "ёЁ\n\t😀 abc ```python", "a" * 300]:
        ids = tok.encode(text)
        assert all(FIRST_MERGE > i >= 7 or FIRST_MERGE <= i < tok.vocab for i in ids)
        assert b"".join(tok.token_bytes[i] for i in ids) == text.encode("utf-8"), text


def check_against_network(model):
    import torch

    from model import Tamso

    net = Tamso(model.vocab, model.width, model.heads, model.hidden, model.layers,
                model.context)
    flat = torch.from_numpy(model.weights.copy())
    offset = 0
    params = [net.tok.weight, net.pos.weight]
    for b in net.blocks:
        params += [b.attn_norm.gain, b.qkv.weight, b.proj.weight, b.ff_norm.gain,
                   b.ff_in.weight, b.ff_out.weight]
    params.append(net.norm.gain)
    with torch.no_grad():
        for p in params:
            p.copy_(flat[offset:offset + p.numel()].view_as(p))
            offset += p.numel()
    assert offset == model.weights.size
    net.eval()
    ids, _ = model_input(model.tokenizer, model.context, model.output_limit, model.dialogue,
                         "Как дела?", "friendly")
    with torch.no_grad():
        expected = net(torch.tensor([ids]))[0, -1].double().numpy()
    session = Session(model)
    for t in ids:
        logits = session.step(t)
    diff = float(np.max(np.abs(logits.astype(np.float64) - expected)))
    assert diff < 1e-3, f"network and engine disagree by {diff}"
    return diff


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("model")
    ap.add_argument("--replies", default=None)
    args = ap.parse_args()

    header, size = check_header(args.model)
    model = load_model(args.model)
    print(f"{args.model}: {size} bytes, width {model.width}, heads {model.heads}, "
          f"layers {model.layers}, hidden {model.hidden}, context {model.context}, "
          f"vocab {model.vocab}, output limit {model.output_limit}, "
          f"trained steps {header['trainedSteps']}")
    check_encoder(model)
    print(f"network vs engine: largest logit difference {check_against_network(model):.2e}")

    cases = []
    for prompt in PROMPTS:
        for style in STYLES:
            cases.append({"prompt": prompt, "style": style})
    for prompt, previous in DIALOGUES:
        for style in ("neutral", "informal"):
            cases.append({"prompt": prompt, "style": style, "previous": list(previous)})
    for case in cases:
        prev = tuple(case["previous"]) if "previous" in case else None
        case["input"], case["limit"] = model_input(model.tokenizer, model.context,
                                                   model.output_limit, model.dialogue,
                                                   case["prompt"], case["style"], prev)
        ids, emitted = generate(model, case["prompt"], case["style"], prev)
        case["ids"] = ids
        case["text"] = emitted[-1] if emitted else ""
        case["emissions"] = len(emitted)
        print(f"[{case['style']}] {case['prompt']!r}"
              + (f" after {prev[0]!r}" if prev else "") + f" -> {case['text']!r}")
    if args.replies:
        os.makedirs(os.path.dirname(os.path.abspath(args.replies)), exist_ok=True)
        with open(args.replies, "w", encoding="utf-8") as f:
            json.dump({"model": os.path.basename(args.model), "trainedSteps":
                       header["trainedSteps"], "cases": cases}, f, ensure_ascii=False,
                      indent=1)
            f.write("\n")


if __name__ == "__main__":
    main()
