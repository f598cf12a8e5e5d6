#!/usr/bin/env python3
"""Choose the characters that the context model reads, from evidence, and write context-model.txt.

    python3 tools/gen_context.py [--check] [OUT]

OUT defaults to resources/context-model.txt; --check compares instead of writing and exits 1
when the file is not what this generator makes (the test that keeps it in step).

The word mode reads a character from the word it stands in; where no word of two or more
characters decides it in a full tone and no context rule does, it may ask the context model
(step 5 of tools/words_model.py).  This generator decides which characters it asks about, and
among which readings:

- Readings: the character's readings in g2pM's digest_cedict.json (derived from CC-CEDICT) that
  the network scores; a character with fewer than two of them, or whose own reading (the word
  mode's reading for it alone) is not one of them, is never asked about.
- Evidence: the tune halves only, fixed once: the odd lines of tests/data/cpp/tune.sent (the
  CPP sentences, one marked polyphone each) and the odd-numbered sentences of the hand-checked
  set, tests/data/polyphones.txt (every character).  At each undecided place of a listed-to-be
  character, it counts whether the reading it has without the model is right, and whether the
  model's is (a neutral tone given for a full tone counts as right, as tools/score_cpp.py's
  lenient figure does).
- Left out (the reading without the model stays): a character whose reading without the model
  is right at RELIABLE or more of its undecided places in the tune halves, or where the model is
  right fewer times than that reading.  A character the tune halves never show undecided is
  listed: the model reads it better than a default that nothing has checked.

The file's header gives the figures: on the tune halves and, never used for a choice, on the
held-out halves, for the word mode without the model, with the model at every undecided place
of a character with two or more readings, and with the characters left out as above.
"""

import argparse
import collections
import json
import sys
from pathlib import Path

sys.dont_write_bytecode = True
HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import words_model  # noqa: E402
from g2pm_model import Model as NetworkModel  # noqa: E402
from score_cpp import canonical, read_cpp  # noqa: E402
from score_readings import is_han, read_set  # noqa: E402

ROOT = HERE.parent
RELIABLE = 0.95


class Place:
    """An undecided place: its character, the reading without the model, the model's best of the
    character's readings, and the right readings (canonical)."""

    __slots__ = ("char", "default", "model", "right")

    def __init__(self, char, default, model, right):
        self.char, self.default, self.model, self.right = char, default, model, right


def is_right(reading, wanted):
    have = canonical(reading)
    return any(have == w or (have and have[:-1] == w[:-1] and have[-1] == "5") for w in wanted)


class Evidence:
    def __init__(self):
        self.diclist = words_model.read_diclist(words_model.DICLIST_DEFAULT)
        self.words = words_model.read_words(words_model.WORDS_DEFAULT)
        self.model = words_model.Model(self.diclist, self.words)
        self.network = NetworkModel(ROOT / "resources" / "g2pm")
        digest = json.loads((ROOT / "resources" / "g2pm" / "digest_cedict.json").read_text(encoding="utf-8"))
        self.readings = {}
        for char, names in digest.items():
            known = [n for n in dict.fromkeys(names) if n in self.network.class2idx and has_vowel(n)]
            own = self.model.standalone(char) if char in self.diclist else None
            if len(known) >= 2 and own in [words_model.marks_from_number(n) for n in known]:
                self.readings[char] = known

    def places(self, sentence, wanted):
        """Undecided places of a character with readings, for {index: [right readings]}."""
        found, text, i = [], sentence, 0
        while i < len(text):
            if text[i] not in self.diclist:
                i += 1
                continue
            j = i
            while j < len(text) and text[j] in self.diclist:
                j += 1
            readings, decided = self.model.read_run_decided(text[i:j])
            for k in range(i, j):
                if k in wanted and not decided[k - i] and text[k] in self.readings:
                    sentence, at = words_model.window(text, k)
                    row = self.network.scores(sentence, [at])[0]
                    names = self.readings[text[k]]
                    best = max(names, key=lambda n: row[self.network.class2idx[n]])
                    found.append(Place(text[k], readings[k - i], words_model.marks_from_number(best), wanted[k]))
            i = j
        return found

    def cpp(self, path):
        places, count = [], 0
        for _, sentence, at, label in read_cpp(path):
            count += 1
            places.extend(self.places(sentence, {at: [label]}))
        return places, count

    def hand(self, path, tune):
        places, count = [], 0
        for k, (_, sentence, expected) in enumerate(read_set(path)):
            if (k % 2 == 0) != tune:
                continue
            han = [i for i, ch in enumerate(sentence) if is_han(ch)]
            wanted = {i: [canonical(a) for a in alts] for i, alts in zip(han, expected)}
            count += len(han)
            places.extend(self.places(sentence, wanted))
        return places, count


def has_vowel(name):
    return any(v in name for v in "aeiouv")


def choose(places):
    """The characters left out, from the places of the tune halves."""
    seen = collections.defaultdict(lambda: [0, 0, 0])  # places, default right, model right
    for p in places:
        s = seen[p.char]
        s[0] += 1
        s[1] += is_right(p.default, p.right)
        s[2] += is_right(p.model, p.right)
    return {c for c, (n, d, m) in seen.items() if d >= RELIABLE * n or m < d}


def gain(places, listed):
    """Places made right and made wrong by asking the model about the listed characters."""
    fixed = spoiled = 0
    for p in places:
        if listed(p.char) and p.model != p.default:
            fixed += is_right(p.model, p.right) and not is_right(p.default, p.right)
            spoiled += is_right(p.default, p.right) and not is_right(p.model, p.right)
    return fixed, spoiled


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("out", nargs="?", default=str(ROOT / "resources" / "context-model.txt"))
    parser.add_argument("--check", action="store_true")
    args = parser.parse_args()
    evidence = Evidence()
    cpp_dir, hand_set = ROOT / "tests" / "data" / "cpp", ROOT / "tests" / "data" / "polyphones.txt"
    halves = {
        "CPP tune": evidence.cpp(cpp_dir / "tune.sent"),
        "hand-checked tune": evidence.hand(hand_set, True),
        "CPP held-out": evidence.cpp(cpp_dir / "held-out.sent"),
        "hand-checked held-out": evidence.hand(hand_set, False),
    }
    left_out = choose(halves["CPP tune"][0] + halves["hand-checked tune"][0])
    listed = sorted(c for c in evidence.readings if c not in left_out and is_han(c))
    lines = [
        "# The characters that the word mode's context model reads, and the readings it chooses among.",
        "# Made by tools/gen_context.py (its docstring gives the rule); do not edit by hand.",
        "# Format: UTF-8, LF; one character a line: <character> TAB <readings>, numbered pinyin as the",
        "# model names them (tone 5 is the neutral tone, u: is ü), separated by single spaces.",
        "# Derived from CC-CEDICT through g2pM's digest_cedict.json: CC BY-SA 4.0 (see README.md).",
        f"# {len(evidence.readings)} characters have two or more readings; {len(left_out & set(evidence.readings))} are left out.",
        "# Places the model makes right / wrong (against the word mode without it), with every such",
        "# character asked about, then with those left out:",
    ]
    for name, (places, count) in halves.items():
        every = gain(places, lambda c: True)
        chosen = gain(places, lambda c: c not in left_out)
        lines.append(f"#   {name} ({count} characters marked): every {every[0]} / {every[1]}, "
                     f"listed {chosen[0]} / {chosen[1]}")
    lines.extend(f"{c}\t{' '.join(evidence.readings[c])}" for c in listed)
    text = "\n".join(lines) + "\n"
    if args.check:
        if Path(args.out).read_text(encoding="utf-8") != text:
            print(f"{args.out} is not what tools/gen_context.py makes: run it", file=sys.stderr)
            return 1
        print(f"{args.out} is up to date")
        return 0
    Path(args.out).write_text(text, encoding="utf-8")
    print(f"wrote {args.out}: {len(listed)} characters")
    return 0


if __name__ == "__main__":
    sys.exit(main())
