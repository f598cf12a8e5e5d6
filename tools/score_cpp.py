#!/usr/bin/env python3
"""Score the reading of marked polyphones in sentences of the CPP format.

    python3 tools/score_cpp.py [SENT...] [--convert PROGRAM | --command CMD [--label NAME]]
                               [--by-character N] [--errors N]

CPP (Chinese Polyphones with Pinyin, from the g2pM project; tests/data/cpp/README.md): each
sentence FILE.sent, UTF-8, one a line, marks one polyphonic character between two U+2581
marks, '于是向上级递交▁了▁结案报告。'; FILE.lb beside it gives its reading on the same line
in numbered pinyin, 'le5': tone 5 is the neutral tone and 'u:' is ü ('lu:4', 'nu:e4').
SENT defaults to the two halves in tests/data/cpp/, tune.sent and held-out.sent.

The marks are removed, the sentences are converted, and the reading the output gives the
marked character is compared with the label.  Converters:

  --convert PROGRAM  morvane-convert, run twice on each file: the word mode,
                     'PROGRAM --words --style annotated --tones numbers', and the character
                     mode, the same without --words.  Default: build/release/src/morvane-convert,
                     else build/dev/src/morvane-convert, of this repository.
  --command CMD      any other converter: a shell command that reads the sentences on standard
                     input and writes them in the annotated style, ' 银(yín)  行(háng) ', one
                     output line per sentence, with tone marks or tone numbers.

Both sides are brought to one form before they are compared: lower case, ü (u:, v, ü) written
v, üe after l and n also written ue (lüè and luè are one reading), and the tone as a digit,
from a tone mark or a trailing digit, 5 (or none, or 0) for the neutral tone.  Two figures
for each file: strict, the same syllable and tone; and with a neutral tone given where the
label has a full tone on the same syllable counted as right (dictionaries differ on 关系
guānxi / guānxì), the lenient one.  A marked character that the output leaves unconverted is
wrong.  --by-character N lists, for each converter, the N characters with the most errors
(lenient) over all files; --errors N lists the first N errors of each file.

Exits 0 when it could score, 1 on malformed data, a failed command or an output line that
does not follow its sentence (that sentence is counted wrong).
"""

import argparse
import collections
import re
import shlex
import subprocess
import sys
import unicodedata
from pathlib import Path

sys.dont_write_bytecode = True  # keep tools/ free of __pycache__
HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
from score_readings import is_han, pair  # noqa: E402

ROOT = HERE.parent
SETS_DEFAULT = [ROOT / "tests" / "data" / "cpp" / "tune.sent", ROOT / "tests" / "data" / "cpp" / "held-out.sent"]
PROGRAMS = [ROOT / "build" / "release" / "src" / "morvane-convert", ROOT / "build" / "dev" / "src" / "morvane-convert"]
MARK = "\u2581"
TONE_MARKS = {"\u0304": "1", "\u0301": "2", "\u030c": "3", "\u0300": "4"}
LABEL_FORM = re.compile(r"[a-z:]+[1-5]")


def canonical(reading):
    """'syllable tone': 'hǎo', 'hao3' -> 'hao3'; 'lǜ', 'lv4', 'lu:4' -> 'lv4'; 'de', 'de5', 'de0' -> 'de5'.

    None for an empty or unreadable reading."""
    text = unicodedata.normalize("NFD", reading.strip().lower().replace("u:", "v"))
    tone = None
    if text[-1:].isdigit():
        text, tone = text[:-1], text[-1]
    letters = []
    for ch in text:
        if ch in TONE_MARKS:
            if tone is not None:
                return None
            tone = TONE_MARKS[ch]
        elif ch == "\u0308" and letters and letters[-1] == "u":
            letters[-1] = "v"
        else:
            letters.append(ch)
    syllable = unicodedata.normalize("NFC", "".join(letters))
    syllable = re.sub(r"^([ln])ve$", r"\1ue", syllable)
    if not syllable or tone not in (None, "0", "1", "2", "3", "4", "5"):
        return None
    return syllable + ("5" if tone in (None, "0") else tone)


def right(have, want):
    """(strict, lenient): the same reading; or also a neutral tone given for a full tone."""
    strict = have == want
    return strict, strict or (bool(have) and have[:-1] == want[:-1] and have[-1] == "5")


def read_cpp(sent_path):
    """[(line number, sentence without marks, index of the marked character, label in canonical form)]."""
    sent_path = Path(sent_path)
    lb_path = sent_path.with_suffix(".lb")
    sentences = sent_path.read_text(encoding="utf-8").splitlines()
    labels = lb_path.read_text(encoding="utf-8").splitlines()
    if len(sentences) != len(labels):
        raise ValueError(f"{sent_path}: {len(sentences)} sentences but {lb_path.name} has {len(labels)} labels")
    cases = []
    for number, (line, label) in enumerate(zip(sentences, labels), 1):
        first = line.find(MARK)
        second = line.find(MARK, first + 1)
        if line.count(MARK) != 2 or second != first + 2 or not is_han(line[first + 1]):
            raise ValueError(f"{sent_path}:{number}: not one Han character between two {MARK} marks")
        if not LABEL_FORM.fullmatch(label):
            raise ValueError(f"{lb_path}:{number}: label {label!r} is not numbered pinyin")
        sentence = line.replace(MARK, "")
        cases.append((number, sentence, first, canonical(label)))
    return cases


def marked_reading(sentence, at, output_line):
    """The canonical reading the output gives sentence[at]: '' when it is left unconverted,
    None when the line does not follow the sentence."""
    readings = pair(sentence, output_line)
    if readings is None:
        return None
    have = readings[sum(1 for ch in sentence[:at] if is_han(ch))]
    return "" if have is None else canonical(have) or have


def score(cases, output):
    """{'count', 'strict', 'lenient', 'misaligned', 'errors': [(number, sentence, at, have, want)]}."""
    lines = output.split("\n")
    result = {"count": len(cases), "strict": 0, "lenient": 0, "misaligned": [], "errors": []}
    for index, (number, sentence, at, want) in enumerate(cases):
        have = marked_reading(sentence, at, lines[index]) if index < len(lines) else None
        if have is None:
            result["misaligned"].append(number)
        strict, lenient = right(have, want)
        result["strict"] += strict
        result["lenient"] += lenient
        if not lenient:
            result["errors"].append((number, sentence, at, have, want))
    return result


def run(command, cases):
    text = "".join(sentence + "\n" for _, sentence, _, _ in cases)
    done = subprocess.run(command, shell=True, input=text.encode("utf-8"), capture_output=True)
    if done.returncode != 0:
        sys.stderr.write(done.stderr.decode("utf-8", "replace"))
        raise RuntimeError(f"{command}: exit status {done.returncode}")
    return done.stdout.decode("utf-8")


def percent(right, count):
    return f"{100.0 * right / count:.2f} % ({right}/{count})" if count else "n/a"


def shown(have):
    return "(none)" if have == "" else "(misaligned)" if have is None else have


def main(argv=None):
    parser = argparse.ArgumentParser(description="Score marked polyphones in sentences of the CPP format.")
    parser.add_argument("sets", nargs="*", metavar="SENT", default=[str(p) for p in SETS_DEFAULT])
    source = parser.add_mutually_exclusive_group()
    source.add_argument("--convert", metavar="PROGRAM", help="morvane-convert: its word and character modes")
    source.add_argument("--command", help="another converter: sentences on stdin, annotated output on stdout")
    parser.add_argument("--label", default="", help="a name for the --command converter in the report")
    parser.add_argument("--by-character", type=int, default=0, metavar="N",
                        help="list the N characters with the most errors, for each converter")
    parser.add_argument("--errors", type=int, default=0, metavar="N", help="list the first N errors of each file")
    args = parser.parse_args(argv)

    try:
        sets = [(Path(path).stem, read_cpp(path)) for path in args.sets]
    except (OSError, ValueError) as error:
        sys.exit(f"error: {error}")

    if args.command:
        converters = [(args.label or args.command, args.command)]
    else:
        program = args.convert or next((str(p) for p in PROGRAMS if p.exists()), None)
        if program is None:
            parser.error("no morvane-convert in build/release or build/dev: build it or give --convert or --command")
        if not Path(program).is_file():
            sys.exit(f"error: {program}: no such program")
        quoted = shlex.quote(program)
        converters = [("word mode", f"{quoted} --words --style annotated --tones numbers"),
                      ("character mode", f"{quoted} --style annotated --tones numbers")]

    status = 0
    for name, command in converters:
        by_character = collections.defaultdict(collections.Counter)
        for set_name, cases in sets:
            try:
                result = score(cases, run(command, cases))
            except RuntimeError as error:
                print(f"error: {error}", file=sys.stderr)
                status = 1
                break
            print(f"{name}, {set_name}: strict {percent(result['strict'], result['count'])}; "
                  f"neutral for full tone right {percent(result['lenient'], result['count'])}")
            for number, sentence, at, have, want in result["errors"]:
                by_character[sentence[at]][(shown(have), want)] += 1
            for number, sentence, at, have, want in result["errors"][: args.errors]:
                print(f"  line {number}: {sentence[at]} read {shown(have)}, want {want}: "
                      f"{sentence[:at]}[{sentence[at]}]{sentence[at + 1:]}")
            for number in result["misaligned"]:
                print(f"  {set_name} line {number}: the output does not follow the sentence", file=sys.stderr)
                status = 1
        worst = sorted(by_character.items(), key=lambda item: (-sum(item[1].values()), item[0]))
        for ch, mistakes in worst[: args.by_character]:
            detail = ", ".join(f"{have} for {want} {count}" for (have, want), count in mistakes.most_common(3))
            print(f"  {ch} {sum(mistakes.values())} errors: {detail}")
    return status


if __name__ == "__main__":
    sys.exit(main())
