"""The training dialogues, written for this model.

Each topic has a few ways a user may ask (Russian and English) and one reply per reply
style and language: neutral (plain), friendly (the prompt arrives as "Объясни: ..." /
"Explain: ..." and the reply explains warmly), concise (the prompt arrives as
"Коротко: ..." / "Briefly: ..." and the reply is one short sentence) and informal (casual,
on first-name terms). `build_examples` turns them into single questions and into
two-turn dialogues with the previous exchange, as the application sends them.
"""

from dialogues import FOLLOW_UPS, TOPICS

STYLE_ORDER = ("neutral", "friendly", "concise", "informal")


def _variants(question, rng):
    """A question as people type it: as written, lower-case, without its final mark."""
    out = {question}
    bare = question.rstrip("?!.")
    out.add(bare)
    out.add(question[:1].lower() + question[1:])
    if rng.random() < 0.5:
        out.add(bare[:1].lower() + bare[1:])
    return sorted(out)


def _reply(topic, lang, style):
    return topic[lang][STYLE_ORDER.index(style)]


def build_examples(rng, dialogue_rounds=2, repeats=1):
    examples = []
    langs = ("ru", "en")
    for _ in range(repeats):
        for topic in TOPICS:
            for lang in langs:
                for question in topic[lang + "_q"]:
                    for variant in _variants(question, rng):
                        for style in STYLE_ORDER:
                            examples.append({"prompt": variant, "style": style,
                                             "reply": _reply(topic, lang, style)})
    # Two-turn dialogues: an earlier exchange on another topic, then the new question.
    for _ in range(dialogue_rounds):
        for topic in TOPICS:
            for lang in langs:
                for style in STYLE_ORDER:
                    other = rng.choice(TOPICS)
                    prev_q = rng.choice(other[lang + "_q"])
                    prev_style = rng.choice(STYLE_ORDER)
                    question = rng.choice(topic[lang + "_q"])
                    examples.append({
                        "prompt": question, "style": style,
                        "previous": (prev_q, _reply(other, lang, prev_style)),
                        "reply": _reply(topic, lang, style)})
    # Follow-ups that only make sense after an earlier exchange.
    for _ in range(dialogue_rounds):
        for topic in TOPICS:
            for lang in langs:
                prev_q = rng.choice(topic[lang + "_q"])
                for follow in FOLLOW_UPS:
                    for style in STYLE_ORDER:
                        prev_style = rng.choice(STYLE_ORDER)
                        prev_reply = _reply(topic, lang, prev_style)
                        question = rng.choice(follow[lang + "_q"])
                        if follow["kind"] == "more":
                            reply = _reply(topic, lang, "friendly")
                            if style == "concise":
                                reply = _reply(topic, lang, "concise")
                            elif style == "informal":
                                reply = _reply(topic, lang, "informal")
                        else:
                            reply = follow[lang][STYLE_ORDER.index(style)]
                        examples.append({"prompt": question, "style": style,
                                         "previous": (prev_q, prev_reply), "reply": reply})
    rng.shuffle(examples)
    return examples
