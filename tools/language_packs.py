#!/usr/bin/python3
"""Keeps the shipped language packs in step.

    tools/language_packs.py check
        Every pack reads, holds the same texts in the same order, keeps "{name}"-style
        placeholders and trailing blanks, and stays within the reader's limits.

    tools/language_packs.py add "Русский текст" en="English" zh="中文" es=... fr=... de=... \
        ja=... pt=... ar=...
        Appends one text with its translation to every pack (all eight are required).

The packs are rewritten in their usual layout: UTF-8, two-space indent, a final newline.
"""

import json
import os
import re
import sys

CODES = ["en", "zh", "es", "fr", "de", "ja", "pt", "ar"]
FOLDER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets", "languages")
MAX_BYTES = 524288
MAX_STRINGS = 1500
MAX_KEY = 500
MAX_VALUE = 1500
PLACEHOLDER = re.compile(r"\{[a-zA-Z]+\}")


def utf16_length(text):
    return len(text.encode("utf-16-le")) // 2


def path_of(code):
    return os.path.join(FOLDER, code + ".json")


def load(code):
    with open(path_of(code), "rb") as f:
        data = f.read()
    return data, json.loads(data.decode("utf-8"))


def save(code, pack):
    with open(path_of(code), "w", encoding="utf-8") as f:
        json.dump(pack, f, ensure_ascii=False, indent=2)
        f.write("\n")


def check():
    problems = []
    packs = {}
    for code in CODES:
        data, pack = load(code)
        packs[code] = pack
        if len(data) > MAX_BYTES:
            problems.append(f"{code}: {len(data)} bytes is over {MAX_BYTES}")
        if pack.get("code") != code:
            problems.append(f"{code}: code is {pack.get('code')!r}")
        if pack.get("rtl", False) != (code == "ar"):
            problems.append(f"{code}: rtl is {pack.get('rtl')!r}")
        strings = pack.get("strings", {})
        if len(strings) > MAX_STRINGS:
            problems.append(f"{code}: {len(strings)} strings is over {MAX_STRINGS}")
        for source, text in strings.items():
            if utf16_length(source) > MAX_KEY or utf16_length(text) > MAX_VALUE:
                problems.append(f"{code}: too long: {source!r}")
            if not text.strip():
                problems.append(f"{code}: empty translation of {source!r}")
            if source.endswith(" ") != text.endswith(" "):
                problems.append(f"{code}: trailing blank differs for {source!r}")
            for name in PLACEHOLDER.findall(source):
                if name not in text:
                    problems.append(f"{code}: {source!r} loses {name}")
    keys = list(packs["en"]["strings"].keys())
    for code in CODES[1:]:
        other = list(packs[code]["strings"].keys())
        for source in sorted(set(keys) - set(other)):
            problems.append(f"{code}: lacks {source!r}")
        for source in sorted(set(other) - set(keys)):
            problems.append(f"{code}: has extra {source!r}")
        if set(keys) == set(other) and keys != other:
            problems.append(f"{code}: texts are in another order than en")
    for problem in problems:
        print(problem)
    print(f"{len(keys)} texts, {len(problems)} problems")
    return 1 if problems else 0


def add(source, assignments):
    translations = {}
    for item in assignments:
        code, sep, text = item.partition("=")
        if not sep or code not in CODES:
            sys.exit(f"expected code=text with a code of {', '.join(CODES)}: {item!r}")
        translations[code] = text
    missing = [code for code in CODES if code not in translations]
    if missing:
        sys.exit("missing translations: " + ", ".join(missing))
    packs = {code: load(code)[1] for code in CODES}
    for code in CODES:
        if source in packs[code]["strings"]:
            sys.exit(f"{code} already has {source!r}")
    for code in CODES:
        packs[code]["strings"][source] = translations[code]
        save(code, packs[code])
    return check()


def main(argv):
    if len(argv) >= 2 and argv[1] == "check":
        return check()
    if len(argv) >= 3 and argv[1] == "add":
        return add(argv[2], argv[3:])
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
