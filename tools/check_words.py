#!/usr/bin/env python3
"""Check the word table (resources/words.txt) line by line.

    python3 tools/check_words.py [FILE] [--diclist FILE]

FILE defaults to resources/words.txt, --diclist to resources/diclist.txt.
Exits 1 and lists what is wrong when the file breaks any of: UTF-8 without a
byte-order mark; LF line ends, no CR, a line end after the last line, no
empty line; '#' comment lines only at the top, and among them the
attribution of CC-CEDICT and the CC BY-SA 4.0 licence; each entry line
'word TAB count TAB reading' with
  - word: one or more characters, each a key of diclist.txt;
  - count: a positive decimal integer without leading zeros;
  - reading: empty, or one syllable per character of the word separated by
    single spaces, each made of a-z and the tone letters ā á ǎ à ē é ě è ī í
    ǐ ì ō ó ǒ ò ū ú ǔ ù ǖ ǘ ǚ ǜ, with at most one tone letter and at least
    one vowel; plain ü only in a syllable without a tone letter (the neutral
    tone); a one-character word's reading, when given, differs from
    diclist.txt's (an empty reading says the same in fewer bytes);
words unique and in code-point order; and the readings the program's
documentation quotes.  On success prints one line: entries, bytes, words of
two or more characters, characters with a reading of their own.

Written apart from gen_words.py on purpose, so that a slip in the generator
is not copied into its guard.
"""

import re
import sys
from pathlib import Path

from words_model import read_diclist

HERE = Path(__file__).resolve().parent
WORDS_DEFAULT = HERE.parent / "resources" / "words.txt"
DICLIST_DEFAULT = HERE.parent / "resources" / "diclist.txt"

TONE_LETTERS = set("āáǎàēéěèīíǐìōóǒòūúǔùǖǘǚǜ")
VOWELS = set("aeiouü") | TONE_LETTERS
SYLLABLE = re.compile(r"^[a-zü" + "".join(sorted(TONE_LETTERS)) + r"]+$")
COUNT = re.compile(r"^[1-9][0-9]*$")

ATTRIBUTION = (
    "CC-CEDICT",
    "MDBG",
    "CC BY-SA 4.0",
    "https://creativecommons.org/licenses/by-sa/4.0/",
    "jieba",
)
EXAMPLES = {
    "银行": "yín háng",
    "睡觉": "shuì jiào",
    "东西": "dōng xi",
    "便宜": "pián yi",
    "長安": "cháng ān",
    "得": "de",
    "长": "cháng",
}
MAX_REPORTED = 20


def syllable_problem(syllable):
    """Why a syllable does not fit the alphabet, or None."""
    if not SYLLABLE.match(syllable):
        return "has a letter outside a-z and the tone letters"
    marks = sum(ch in TONE_LETTERS for ch in syllable)
    if marks > 1:
        return "has more than one tone letter"
    if not any(ch in VOWELS for ch in syllable):
        return "has no vowel"
    if "ü" in syllable and marks:
        return "has a plain ü beside a tone letter"
    return None


def check(data, diclist):
    """Return (problems, summary); the file is good when problems is empty."""
    problems = []
    if data.startswith(b"\xef\xbb\xbf"):
        problems.append("the file starts with a byte-order mark")
    if b"\r" in data:
        problems.append("the file has a CR (lines end with LF alone)")
    if not data.endswith(b"\n"):
        problems.append("the last line has no line end")
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError as e:
        return problems + [f"not UTF-8 at byte {e.start}"], None

    lines = text.split("\n")[:-1] if text.endswith("\n") else text.split("\n")
    header, in_header = [], True
    previous = None
    entries = long_words = own_readings = 0
    found = {}
    for number, line in enumerate(lines, 1):
        where = f"line {number}"
        if line.startswith("#"):
            if not in_header:
                problems.append(f"{where}: a comment line after the entries began")
            header.append(line)
            continue
        in_header = False
        if not line:
            problems.append(f"{where}: empty line")
            continue
        fields = line.split("\t")
        if len(fields) != 3:
            problems.append(f"{where}: {len(fields)} tab-separated fields, not 3")
            continue
        word, count, reading = fields
        entries += 1
        if not word:
            problems.append(f"{where}: empty word")
            continue
        missing = [ch for ch in word if ch not in diclist]
        if missing:
            problems.append(f"{where} ({word}): {''.join(missing)} not a key of diclist.txt")
        if not COUNT.match(count):
            problems.append(f"{where} ({word}): count {count!r} is not a positive decimal integer")
        if previous is not None and not previous < word:
            problems.append(f"{where}: {word} is not after {previous} in code-point order")
        previous = word
        if len(word) > 1:
            long_words += 1
        if reading:
            syllables = reading.split(" ")
            if len(syllables) != len(word):
                problems.append(f"{where} ({word}): {len(syllables)} syllables for {len(word)} characters")
            for syllable in syllables:
                why = syllable_problem(syllable)
                if why:
                    problems.append(f"{where} ({word}): syllable {syllable!r} {why}")
            if len(word) == 1:
                own_readings += 1
                if diclist.get(word) == reading:
                    problems.append(f"{where} ({word}): reading {reading} repeats diclist.txt's")
        found[word] = reading

    joined = "\n".join(header)
    for needed in ATTRIBUTION:
        if needed not in joined:
            problems.append(f"the header does not name {needed!r}")
    for word, reading in EXAMPLES.items():
        if found.get(word) != reading:
            problems.append(f"{word} should read {reading}, not {found.get(word)!r}")

    summary = (
        f"{entries} entries, {len(data)} bytes, {long_words} words of two or more characters, "
        f"{own_readings} characters with a standalone reading of their own"
    )
    return problems, summary


def main(argv):
    args = argv[1:]
    diclist_path = DICLIST_DEFAULT
    if "--diclist" in args:
        at = args.index("--diclist")
        if at + 1 >= len(args):
            sys.exit("usage: check_words.py [FILE] [--diclist FILE]")
        diclist_path = args[at + 1]
        del args[at:at + 2]
    if len(args) > 1:
        sys.exit("usage: check_words.py [FILE] [--diclist FILE]")
    path = args[0] if args else str(WORDS_DEFAULT)
    try:
        data = Path(path).read_bytes()
        diclist = read_diclist(diclist_path)
    except OSError as e:
        sys.exit(f"{e.filename}: {e.strerror}")
    problems, summary = check(data, diclist)
    if problems:
        print(f"{path}: {len(problems)} problem(s)", file=sys.stderr)
        for problem in problems[:MAX_REPORTED]:
            print(f"  {problem}", file=sys.stderr)
        if len(problems) > MAX_REPORTED:
            print(f"  ... and {len(problems) - MAX_REPORTED} more", file=sys.stderr)
        return 1
    print(f"{path}: {summary}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
