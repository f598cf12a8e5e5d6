#!/usr/bin/env python3
"""The word mode, written plainly: the model the program's word mode is measured against.

    python3 tools/words_model.py [--style plain|spaced|annotated] [--chars]
                                 [--diclist FILE] [--words FILE] [FILE...]

Reads UTF-8 text from the FILEs (or standard input) and writes it to standard
output with every character that is a key of diclist.txt replaced by its
reading, in the program's three styles: plain 'yínháng', spaced
' yín  háng ', annotated ' 银(yín)  行(háng) ' (the default here).
Everything else passes through unchanged.  --chars reads each character with
diclist.txt's reading alone (the character mode), for comparison.

The word mode, step by step (the C++ engine must do exactly this):

1. Runs.  The text is cut into runs of consecutive characters that are keys
   of diclist.txt; everything else passes through.
2. Segmentation of a run c[0..n), by maximum probability over a DAG:
   total = the sum of the counts in words.txt of the words whose characters
   are all keys of diclist.txt, each word once (its first line counts);
   route[n] = 0.0; for i from n-1 down to 0, the candidates are every word w of words.txt with
   c[i:i+len(w)] == w, and always the single character c[i] (its count that
   of its single-character entry, or 1 without one); score(w) =
   log(count(w)) - log(total) + route[i+len(w)]; route[i] is the largest
   score, ties going to the longer word.  A place i > 0 that no word of two
   or more characters spans (every such word of the run ends by i or starts
   at i or later) cuts the run by itself: there route[i] is set to 0.0 once
   the choice at i is made, so that no choice, nor its rounding, depends on
   the text beyond such a place, and a long run converted in parts cut at
   such places reads as the whole.  Then from 0 the chosen word at each
   position is taken, and the walk goes on after it.
3. Readings.  A word of two or more characters with a non-empty reading
   gives each character its syllable.  Any other character takes its
   standalone reading: its single-character entry's reading when that is
   not empty, else diclist.txt's.
4. Context rules (apply_context_rules below): small rules that change
   the reading of a character standing alone (a one-character piece; for
   the numeral rules also the second character of a numeral's two-character
   word such as 一行) from its neighbours: 行 只 重 个 着 after a numeral,
   地, 为, 得 děi, 差 after a word of degree, verbs before an aspect
   particle (数了, 种着, 盛了), 过 guo after a verb, 冲 教 为 before a
   person, 还 huán at the end of a run or before 书 钱 债, and fixed
   neighbours (长得, 不着, 中了, 着了, 系好, 铺好, 一宿).  --no-rules leaves
   them out.

Numbers: total is summed as an integer (it fits in 64 bits) and turned into
a double once; log is the natural logarithm of a double (math.log, C's log);
each score is computed as (log(count) - log(total)) + route[i+len(w)], in
that order, so that a port in C++ gets the same doubles; the candidates are
tried from the shortest to the longest, a later one replacing the best when
its score is greater than or equal to it (so a tie goes to the longer word).
"""

import argparse
import math
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
DICLIST_DEFAULT = HERE.parent / "resources" / "diclist.txt"
WORDS_DEFAULT = HERE.parent / "resources" / "words.txt"
CHOICES_DEFAULT = HERE.parent / "resources" / "context-model.txt"
G2PM_DEFAULT = HERE.parent / "resources" / "g2pm"
TONE_MARKS = frozenset("āáǎàēéěèīíǐìōóǒòūúǔùǖǘǚǜńňǹḿ")


def read_diclist(path):
    """{character: reading}: GBK (GB18030) bytes, CR LF, key then reading."""
    table = {}
    for line in Path(path).read_bytes().decode("gb18030").split("\r\n"):
        if line:
            table.setdefault(line[0], line[1:])
    return table


def read_words(path):
    """{word: (count, [syllable, ...] or None)} from words.txt; a word that comes again keeps its first
    line, as the program's table does."""
    words = {}
    with open(path, encoding="utf-8", newline="\n") as f:
        for line in f:
            if line.startswith("#"):
                continue
            word, count, reading = line.rstrip("\n").split("\t")
            words.setdefault(word, (int(count), reading.split(" ") if reading else None))
    return words


class Model:
    def __init__(self, diclist, words, rules=True):
        self.diclist = diclist
        self.rules = rules
        # The words whose characters are all in the dictionary list, as the program's table holds them.
        self.words = words = {w: entry for w, entry in words.items() if all(ch in diclist for ch in w)}
        self.log_total = math.log(sum(count for count, _ in words.values()) or 1)
        self.longest = max((len(w) for w in words), default=1)
        self.prefixes = {w[:k] for w in words for k in range(1, len(w) + 1)}

    # step 2
    def free_places(self, run):
        """free[i]: no word of two or more characters spans place i."""
        n = len(run)
        free, reach = [False] * (n + 1), 0
        for i in range(n):
            free[i] = reach <= i
            for k in range(2, min(self.longest, n - i) + 1):
                piece = run[i:i + k]
                if piece not in self.prefixes:
                    break
                if piece in self.words:
                    reach = max(reach, i + k)
        return free

    def segment(self, run):
        n = len(run)
        route = [0.0] * (n + 1)
        choice = [1] * (n + 1)
        free = self.free_places(run)
        for i in range(n - 1, -1, -1):
            best, best_len = None, 0
            for k in range(1, min(self.longest, n - i) + 1):
                piece = run[i:i + k]
                if piece not in self.prefixes and k > 1:
                    break
                if k == 1:
                    count = self.words[piece][0] if piece in self.words else 1
                elif piece in self.words:
                    count = self.words[piece][0]
                else:
                    continue
                score = math.log(count) - self.log_total + route[i + k]
                if best is None or score >= best:  # ties: the longer word
                    best, best_len = score, k
            route[i], choice[i] = (0.0 if free[i] else best), best_len
        pieces, i = [], 0
        while i < n:
            pieces.append(run[i:i + choice[i]])
            i += choice[i]
        return pieces

    def standalone(self, ch):
        entry = self.words.get(ch)
        if entry and entry[1]:
            return entry[1][0]
        return self.diclist[ch]

    # step 3 and 4
    def read_run(self, run):
        return self.read_run_decided(run)[0]

    def read_run_decided(self, run):
        """The readings of run, and for each character whether they are decided: by a word of two or
        more characters in a full tone, or by a context rule (step 5 leaves those alone)."""
        readings, decided, pieces = [], [], self.segment(run)
        for piece in pieces:
            entry = self.words.get(piece)
            if len(piece) > 1 and entry and entry[1]:
                readings.extend(entry[1])
                decided.extend(any(c in TONE_MARKS for c in syllable) for syllable in entry[1])
            else:
                readings.extend(self.standalone(ch) for ch in piece)
                decided.extend([False] * len(piece))
        if self.rules:
            for i in apply_context_rules(run, pieces, readings):
                decided[i] = True
        return readings, decided

    def read_chars(self, run):
        return [self.diclist[ch] for ch in run]


# --- Context rules ------------------------------------------------------------
# Applied after step 3 (resources/context-rules.txt gives them and their
# format) to the characters that are one-character pieces of the segmentation
# ("alone"); a character inside a longer word is never touched (but for the
# after-numeral rules' 一行).  Each rule looks only at the run's characters and
# its pieces, never at readings another rule gave.  Each one is kept because it
# corrects more characters than it spoils on the hand-checked sentences
# (tests/data/polyphones.txt: 467 sentences, 6,103 Han characters when
# measured); the net gain of each kind: after-numeral 10 characters (3 of them
# from 一行), and 19 more for 个 (一个 gè, where the table's 一个 has ge), 地 4, 为 4 (in 40 cases on running modern text, checked by hand,
# 35 right, and 2 of the 5 wrong ones are the pronoun exception), 得 5, 还 3,
# neighbours 4 (长得 1, 不着 1, 中了 2).  All together: 179 errors without
# them, 149 with them (130 with 个).
#
# Later rules, each measured by leaving it out of the whole file, on the halves of the hand-checked
# set (475 sentences: the odd-numbered ones, "tune", and the even-numbered, "held-out") and of the CPP
# sentences (tests/data/cpp/), with the context model chosen again by tools/gen_context.py; characters
# made right (none made wrong): 为 before the one it is for 2 tune + 1 held-out; 种 before an aspect
# particle 2 tune; 盛 1 tune; 还 before 书 钱 债 1 tune; 系好 1 tune; 一着 1 tune; 过 after a verb
# 1 tune + 1 held-out + 1 CPP tune; 差 1, 数 1, 削 1, 量 1, 冲 1, 教 before a plural pronoun 1, 铺好 1,
# 着了 1, 一宿 1, all held-out.  Together: hand-checked tune 9, held-out 11, CPP tune 1, CPP held-out 0.
# Each was also read in running text (the bench's poetry and prose, the CPP sentences), where it
# fires: 为 wèi right in 45 of a sample of 50 (wrong after verbs such as 替换为您), 数 13 of 14, 过 all of the
# modern ones (the verbs that 过 follows as 'across' in older texts, 来 想 打 骑, are not in its set),
# 还钱 6 of 6, 一着 6 of 6; two tried and dropped: 教 before 我 or 他 (in older texts mostly jiào
# 'to let': 教我甚情怀, 568 places), 长高 zhǎng (日长高柳); and 率 lǜ after a word, which loses a
# place of the CPP tune half (粟裕率新四军), and 转 zhuàn after a numeral (千回百转).

RULES_DEFAULT = HERE.parent / "resources" / "context-rules.txt"
RULE_FIELDS = {"set": 2, "after-numeral": 3, "after-word": 4, "after-piece": 4, "before-piece": 3, "run-end": 2,
               "neighbours": 4}


def read_rules(path=RULES_DEFAULT):
    """(sets {name: [item, ...]}, rules [(kind, char, fields...)]) from context-rules.txt."""
    sets, rules = {}, []
    for number, line in enumerate(Path(path).read_text(encoding="utf-8").split("\n"), 1):
        if not line or line.startswith("#"):
            continue
        kind, *fields = line.split("\t")
        if RULE_FIELDS.get(kind) != len(fields):
            raise ValueError(f"{path}:{number}: not a rule: {line!r}")
        if kind == "set":
            sets[fields[0]] = fields[1].split(" ")
        else:
            rules.append((kind, *fields))
    return sets, rules


RULES = read_rules()


def apply_context_rules(run, pieces, readings, rules=RULES):
    """Changes readings in place; returns the places where a rule decided."""
    sets, kinds = rules
    fired = set()
    alone, after_long, pair_end = [], [], []  # per character: a one-character piece; the piece
    before = 0  # before has 2+ characters; the second character of a two-character piece
    for piece in pieces:
        for k, _ in enumerate(piece):
            alone.append(len(piece) == 1)
            after_long.append(k == 0 and before >= 2)
            pair_end.append(len(piece) == 2 and k == 1)
        before = len(piece)
    piece_before = []  # per character: the piece that ends right before it ("" at the start)
    last = ""
    for piece in pieces:
        piece_before.extend([last] * len(piece))
        last = piece
    piece_after = []  # per character: the piece that starts right after it ("" at the end)
    for k, piece in enumerate(pieces):
        piece_after.extend([""] * (len(piece) - 1) + [pieces[k + 1] if k + 1 < len(pieces) else ""])
    numerals = set(sets.get("numerals", ()))
    n = len(run)
    for i, ch in enumerate(run):
        prev = run[i - 1] if i > 0 else None
        nxt = run[i + 1] if i + 1 < n else None
        for kind, char, *fields in kinds:
            if char != ch:
                continue
            reading = None
            if kind == "after-numeral":
                if prev in numerals and (alone[i] or pair_end[i]):
                    if nxt != fields[1]:
                        reading = fields[0]
                    else:
                        break  # the rule holds and keeps the reading
            elif not alone[i]:
                continue
            elif kind == "after-word":
                if after_long[i]:
                    if nxt not in sets.get(fields[2], ()):
                        reading = fields[0]
                elif fields[1] != "-":
                    reading = fields[1]
            elif kind == "after-piece":
                if piece_before[i] in sets.get(fields[1], ()) and nxt != fields[2]:
                    reading = fields[0]
            elif kind == "before-piece":
                if piece_after[i] in sets.get(fields[1], ()):
                    reading = fields[0]
            elif kind == "run-end":
                if nxt is None:
                    reading = fields[0]
            elif kind == "neighbours":
                left, right = fields[0], fields[1]
                if (left == "-" or (prev == left and alone[i - 1])) and (
                    right == "-" or (nxt == right and alone[i + 1])
                ):
                    reading = fields[2]
            if reading is not None:
                readings[i] = reading
                fired.add(i)
                break
    return fired


# --- Step 5: the context model -------------------------------------------------
# A character that neither a word (of two or more characters, in a full tone)
# nor a context rule decides, and that resources/context-model.txt lists, is
# read by the context model (g2pM's network, tools/g2pm_model.py): the listed
# reading with the highest score; but only where the character's own reading
# (step 3's standalone) is one of the listed ones.  The model reads the
# character with up to CONTEXT_SPAN characters of the text on each side of
# it, whatever they are, but not across a line end (window below).  Which
# characters the file lists, and what that gains, is tools/gen_context.py's.

CONTEXT_SPAN = 3
VOWELS = "aeiouü"
TONE_LETTERS = ("āáǎà", "ēéěè", "īíǐì", "ōóǒò", "ūúǔù", "ǖǘǚǜ")


def window(text, at):
    """The text the model reads for the character at text[at], and its place in it."""
    first, last = at, at + 1
    while first > 0 and at - first < CONTEXT_SPAN and text[first - 1] != "\n":
        first -= 1
    while last < len(text) and last - at - 1 < CONTEXT_SPAN and text[last] != "\n":
        last += 1
    return text[first:last], at - first


def read_choices(path):
    """{character: [numbered reading, ...]} from context-model.txt."""
    choices = {}
    for line in Path(path).read_text(encoding="utf-8").split("\n"):
        if line and not line.startswith("#"):
            char, readings = line.split("\t")
            choices[char] = readings.split(" ")
    return choices


def marks_from_number(numbered):
    """'hang2' -> 'háng', 'lu:e4' -> 'luè', 'lv4' -> 'lǜ', 'de5' -> 'de'."""
    tone, letters = int(numbered[-1]), numbered[:-1].replace("u:", "ü").replace("v", "ü")
    letters = letters.replace("üe", "ue")
    if tone <= 4:
        carrier = next((i for i, c in enumerate(letters) if c in "ae"), None)
        if carrier is None:
            carrier = letters.find("ou")
        if carrier is None or carrier < 0:
            carrier = max((i for i, c in enumerate(letters) if c in VOWELS), default=None)
        if carrier is not None:
            mark = TONE_LETTERS[VOWELS.index(letters[carrier])][tone - 1]
            letters = letters[:carrier] + mark + letters[carrier + 1:]
    return letters


class ContextReader:
    def __init__(self, words_model, choices=CHOICES_DEFAULT, model=G2PM_DEFAULT):
        from g2pm_model import Model as NetworkModel  # NumPy, only when the model is used

        self.network = NetworkModel(model)
        # Only characters whose own reading is one of their choices: a dictionary list or a table in
        # another spelling keeps its readings.
        self.choices = {c: names for c, names in read_choices(choices).items()
                        if c in words_model.diclist
                        and words_model.standalone(c) in [marks_from_number(n) for n in names]}

    def choose(self, text, start, end, readings, decided):
        """Step 5 over the run text[start:end] and its readings."""
        for i in range(end - start):
            names = self.choices.get(text[start + i])
            if names and not decided[i]:
                sentence, at = window(text, start + i)
                row = self.network.scores(sentence, [at])[0]
                best = max(names, key=lambda name: row[self.network.class2idx[name]])
                readings[i] = marks_from_number(best)


# --- Output -------------------------------------------------------------------


def styled(ch, reading, style):
    if style == "plain":
        return reading
    if style == "spaced":
        return f" {reading} "
    return f" {ch}({reading}) "


def convert(text, model, style="annotated", chars=False, context=None):
    out, i, n = [], 0, len(text)
    while i < n:
        if text[i] not in model.diclist:
            j = i
            while j < n and text[j] not in model.diclist:
                j += 1
            out.append(text[i:j])
            i = j
            continue
        j = i
        while j < n and text[j] in model.diclist:
            j += 1
        run = text[i:j]
        if chars:
            readings = model.read_chars(run)
        else:
            readings, decided = model.read_run_decided(run)
            if context:
                context.choose(text, i, j, readings, decided)
        out.extend(styled(ch, r, style) for ch, r in zip(run, readings))
        i = j
    return "".join(out)


def main(argv=None):
    parser = argparse.ArgumentParser(description="Convert Chinese text to pinyin, reading words.")
    parser.add_argument("files", nargs="*")
    parser.add_argument("--style", choices=("plain", "spaced", "annotated"), default="annotated")
    parser.add_argument("--chars", action="store_true", help="the character mode: diclist.txt only")
    parser.add_argument("--no-rules", action="store_true", help="leave out the context rules")
    parser.add_argument("--no-context-model", action="store_true", help="leave out step 5")
    parser.add_argument("--diclist", default=str(DICLIST_DEFAULT))
    parser.add_argument("--words", default=str(WORDS_DEFAULT))
    args = parser.parse_args(argv)
    diclist = read_diclist(args.diclist)
    words = {} if args.chars else read_words(args.words)
    model = Model(diclist, words, rules=not args.no_rules)
    context = None if args.chars or args.no_context_model else ContextReader(model)
    if args.files:
        texts = (Path(name).read_bytes() for name in args.files)
    else:
        texts = [sys.stdin.buffer.read()]
    for data in texts:
        sys.stdout.buffer.write(convert(data.decode("utf-8"), model, args.style, args.chars, context).encode("utf-8"))
    sys.stdout.buffer.flush()


if __name__ == "__main__":
    main()
