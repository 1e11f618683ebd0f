"""Checks of the tool's encoder, file writer and input layout.

    /usr/bin/python3 -m unittest discover -s tools/train_tamso -p 'test_*.py'
"""

import os
import struct
import sys
import tempfile
import unittest

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from bpe import learn_merges  # noqa: E402
from engine import model_input  # noqa: E402
from tamso_format import (FormatError, Tokenizer, load_model, read_model,  # noqa: E402
                          weight_count, write_model)

A, B, C = 7 + ord("a"), 7 + ord("b"), 7 + ord("c")


class EncoderTest(unittest.TestCase):
    def test_merge_order_and_overlaps(self):
        cases = [
            ([(A, A)], "aaaa", [263, 263]),
            ([(A, A)], "aaa", [263, A]),
            ([(A, B), (B, C)], "abc", [263, C]),
            ([(B, C), (A, B)], "abc", [A, 263]),
            ([(A, B), (263, C)], "abc", [264]),
            ([], "A", [72]),
            ([], "", []),
        ]
        for merges, text, expected in cases:
            with self.subTest(merges=merges, text=text):
                self.assertEqual(Tokenizer(merges).encode(text), expected)

    def test_decode_hides_an_incomplete_character(self):
        tok = Tokenizer([])
        self.assertEqual(tok.decode([7 + 0xD0]), "")
        self.assertEqual(tok.decode([7 + 0xD0, 7 + 0xBF]), "п")
        self.assertEqual(tok.decode([1, 6, 4, 5]), "")

    def test_learned_segmentation_is_the_encoders(self):
        texts = ["Привет, мир!", "Привет!", "hello hello", "aaaaaaa", "Пользователь: да"] * 3
        merges, segs = learn_merges(texts, 300)
        tok = Tokenizer(merges)
        self.assertGreater(len(merges), 0)
        for text, seq in segs.items():
            self.assertEqual(tok.encode(text), seq, text)


class FileTest(unittest.TestCase):
    def write(self, **kw):
        dims = dict(width=8, heads=2, hidden=8, layers=1, context=24, output_limit=12)
        dims.update(kw)
        merges = [(A, A)]
        n = weight_count(dims["width"], dims["context"], 264, dims["layers"], dims["hidden"])
        weights = np.linspace(-1000, 1000, n, dtype=np.float32)
        path = os.path.join(tempfile.mkdtemp(), "m.corvel")
        write_model(path, merges=merges, trained_steps=5, weights=weights, **dims)
        return path, weights

    def test_round_trip(self):
        path, weights = self.write()
        m = load_model(path)
        self.assertEqual((m.width, m.heads, m.hidden, m.layers, m.context, m.vocab),
                         (8, 2, 8, 1, 24, 264))
        self.assertEqual(m.output_limit, 12)
        self.assertTrue(m.dialogue)
        self.assertTrue(np.array_equal(m.weights, weights))

    def test_damaged_files_fail(self):
        path, _ = self.write()
        with open(path, "rb") as f:
            blob = f.read()
        h = struct.unpack("<I", blob[8:12])[0]
        cases = [
            (blob[:11], "Unknown checkpoint format"),
            (b"X" + blob[1:], "Unknown checkpoint format"),
            (blob[:12], "Invalid checkpoint header"),
            (blob + b"\0", "Incomplete checkpoint"),
            (blob[:-1], "Incomplete checkpoint"),
            (blob[:12 + h] + struct.pack("<f", 1000.5) + blob[16 + h:], "Invalid weight"),
        ]
        for data, message in cases:
            with self.subTest(message=message, size=len(data)):
                with self.assertRaises(FormatError) as ctx:
                    read_model(data)
                self.assertEqual(str(ctx.exception), message)

    def test_writer_refuses_out_of_range_weights(self):
        with self.assertRaises(ValueError):
            n = weight_count(8, 24, 264, 1, 8)
            write_model(os.path.join(tempfile.mkdtemp(), "m.corvel"), width=8, heads=2,
                        hidden=8, layers=1, context=24, output_limit=12, merges=[(A, A)],
                        trained_steps=1, weights=np.full(n, 1001, np.float32))


class InputLayoutTest(unittest.TestCase):
    def test_budget_keeps_the_end_of_a_long_prompt(self):
        tok = Tokenizer([])
        style = tok.encode("neutral")
        self.assertEqual(len(style), 7)
        ids, limit = model_input(tok, 24, 12, False, "ab", "neutral")
        self.assertEqual(limit, 11)
        self.assertEqual(ids, [1, 6] + style + [4, A, B, 5])
        long_prompt = "x" * 88 + "abcdefghijkl"
        ids, limit = model_input(tok, 24, 12, False, long_prompt, "neutral")
        self.assertEqual(limit, 1)
        self.assertEqual(ids[-13:-1], [7 + ord(ch) for ch in "abcdefghijkl"])

    def test_style_prefix_follows_the_prompts_script(self):
        tok = Tokenizer([])
        cases = [("hello", "friendly", "Explain: hello"), ("привет", "friendly", "Объясни: привет"),
                 ("hi", "concise", "Briefly: hi"), ("да", "concise", "Коротко: да"),
                 ("hi", "informal", "hi"), ("hi", "neutral", "hi")]
        for prompt, style, text in cases:
            with self.subTest(prompt=prompt, style=style):
                ids, _ = model_input(tok, 1024, 80, False, prompt, style)
                body = ids[2 + len(tok.encode(style)) + 1:-1]
                self.assertEqual(tok.decode(body), text)

    def test_dialogue_form_only_when_it_fits(self):
        tok = Tokenizer([])
        prev = ("u", "r")
        ids, _ = model_input(tok, 1024, 80, True, "q", "neutral", prev)
        body = tok.decode(ids[2 + 7 + 1:-1])
        self.assertEqual(body, "Пользователь: u\nПомощник: r\nПользователь: q")
        ids, _ = model_input(tok, 1024, 80, False, "q", "neutral", prev)
        self.assertEqual(tok.decode(ids[2 + 7 + 1:-1]), "q")
        ids, _ = model_input(tok, 48, 12, True, "q", "neutral", prev)
        self.assertEqual(tok.decode(ids[2 + 7 + 1:-1]), "q")


if __name__ == "__main__":
    unittest.main()
