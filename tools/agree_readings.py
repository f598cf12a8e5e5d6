#!/usr/bin/env python3
"""How often two converters give a Chinese character the same reading, on running text.

    python3 tools/agree_readings.py TEXT REFERENCE OURS [--top N] [--examples N] [--label NAME]

TEXT is UTF-8 text; REFERENCE and OURS are two converters' outputs of it in
the annotated style (' 银(yín)  行(háng) ', everything else passed through),
line for line.  Each Han character that both convert is counted once:

  exact                   the two readings are the same;
  not counting neutral    the same, or the same letters where one of the two
                          is in the neutral tone (le / liǎo counts, le / lè
                          counts, dì / de does not).

Prints one summary line, then the N most frequent disagreements (not
counting neutral) as 'character ours reference count', with an example line
for each.  A line of either output that does not follow TEXT is skipped and
counted.
"""

import argparse
import collections
import sys
import unicodedata
from pathlib import Path

sys.dont_write_bytecode = True
sys.path.insert(0, str(Path(__file__).resolve().parent))
from score_readings import is_han, pair  # noqa: E402

TONES = "\u0304\u0301\u030c\u0300"


def plain(reading):
    return "".join(ch for ch in unicodedata.normalize("NFD", reading) if ch not in TONES)


def neutral(reading):
    return plain(reading) == unicodedata.normalize("NFD", reading)


def agree_loosely(a, b):
    """Equal, or equal letters where one side has no tone mark."""
    return a == b or ((neutral(a) or neutral(b)) and plain(a) == plain(b))


def compare(text_lines, ref_lines, our_lines):
    counts = {"both": 0, "exact": 0, "loose": 0, "skipped": 0}
    differ = collections.Counter()
    example = {}
    for line, ref, ours in zip(text_lines, ref_lines, our_lines):
        theirs_r, ours_r = pair(line, ref), pair(line, ours)
        if theirs_r is None or ours_r is None:
            counts["skipped"] += 1
            continue
        han = [(at, ch) for at, ch in enumerate(line) if is_han(ch)]
        for (at, ch), a, b in zip(han, ours_r, theirs_r):
            if a is None or b is None:
                continue
            counts["both"] += 1
            counts["exact"] += a == b
            if agree_loosely(a, b):
                counts["loose"] += 1
            else:
                key = (ch, a, b)
                differ[key] += 1
                example.setdefault(key, line[max(0, at - 12):at] + "[" + ch + "]" + line[at + 1:at + 13])
    return counts, differ, example


def main(argv=None):
    parser = argparse.ArgumentParser(description="Agreement of two converters' readings per character.")
    parser.add_argument("text")
    parser.add_argument("reference")
    parser.add_argument("ours")
    parser.add_argument("--top", type=int, default=0, help="list the N most frequent disagreements")
    parser.add_argument("--label", default="")
    args = parser.parse_args(argv)
    read = lambda p: Path(p).read_text(encoding="utf-8").split("\n")
    text_lines, ref_lines, our_lines = read(args.text), read(args.reference), read(args.ours)
    if not len(text_lines) == len(ref_lines) == len(our_lines):
        sys.exit(f"line counts differ: text {len(text_lines)}, reference {len(ref_lines)}, ours {len(our_lines)}")
    counts, differ, example = compare(text_lines, ref_lines, our_lines)
    both = counts["both"] or 1
    label = f"{args.label}: " if args.label else ""
    print(
        f"{label}{counts['both']} characters both convert; exact {100.0 * counts['exact'] / both:.2f} %, "
        f"not counting neutral tones {100.0 * counts['loose'] / both:.2f} %"
        + (f"; {counts['skipped']} lines skipped" if counts["skipped"] else "")
    )
    for (ch, a, b), n in differ.most_common(args.top):
        print(f"  {ch} {a} {b} {n}  {example[(ch, a, b)].strip()}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
