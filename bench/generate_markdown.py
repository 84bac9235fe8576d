#!/usr/bin/env python3
"""Writes a realistic Markdown document of about the given size (default 8 MiB) to stdout:
headings, paragraphs with emphasis, links and code spans, nested lists, block quotes, fenced
code, tables, footnotes and task lists, in a fixed pseudo-random mix so every run is the same."""
import random
import sys

size = int(sys.argv[1]) if len(sys.argv) > 1 else 8 * 1024 * 1024
rng = random.Random(20261215)
words = ("parser event stream block inline quote table footnote image link code span render "
         "document preview package asset heading list item task strike emphasis strong text "
         "the a of to and in is for on with as by at from that this be are it").split()


def sentence():
    parts = []
    for _ in range(rng.randint(6, 18)):
        w = rng.choice(words)
        r = rng.random()
        if r < 0.06:
            w = "*" + w + "*"
        elif r < 0.10:
            w = "**" + w + "**"
        elif r < 0.13:
            w = "`" + w + "()`"
        elif r < 0.16:
            w = "[" + w + "](https://example.com/" + w + ")"
        elif r < 0.17:
            w = "~~" + w + "~~"
        parts.append(w)
    return " ".join(parts).capitalize() + "."


def paragraph():
    lines = []
    for _ in range(rng.randint(2, 5)):
        lines.append(" ".join(sentence() for _ in range(rng.randint(1, 2))))
    return "\n".join(lines) + "\n"


out = []
total = 0
footnote = 0
while total < size:
    kind = rng.random()
    if kind < 0.08:
        block = "#" * rng.randint(1, 4) + " " + sentence().rstrip(".") + "\n"
    elif kind < 0.45:
        block = paragraph()
    elif kind < 0.55:
        block = ""
        for i in range(rng.randint(2, 5)):
            block += "- " + sentence() + "\n"
            if rng.random() < 0.4:
                for _ in range(rng.randint(1, 3)):
                    block += "  1. " + sentence() + "\n"
    elif kind < 0.60:
        block = "".join("- [" + rng.choice(" x") + "] " + sentence() + "\n" for _ in range(rng.randint(2, 5)))
    elif kind < 0.68:
        block = "".join("> " + line + "\n" for line in paragraph().splitlines())
    elif kind < 0.76:
        block = "```" + rng.choice(["rust", "cpp", "python", ""]) + "\n"
        block += "".join("    let x = compute(" + str(i) + ");\n" for i in range(rng.randint(3, 12)))
        block += "```\n"
    elif kind < 0.84:
        cols = rng.randint(2, 5)
        block = "| " + " | ".join(rng.choice(words) for _ in range(cols)) + " |\n"
        block += "|" + "|".join(rng.choice([" --- ", ":---", "---:", ":-:"]) for _ in range(cols)) + "|\n"
        for _ in range(rng.randint(2, 8)):
            block += "| " + " | ".join(rng.choice(words) + " *" + rng.choice(words) + "*" for _ in range(cols)) + " |\n"
    elif kind < 0.92:
        footnote += 1
        block = sentence()[:-1] + "[^n" + str(footnote) + "].\n\n[^n" + str(footnote) + "]: " + sentence() + "\n"
    else:
        block = "---\n" if rng.random() < 0.3 else paragraph()
    block += "\n"
    out.append(block)
    total += len(block)

sys.stdout.write("".join(out))
