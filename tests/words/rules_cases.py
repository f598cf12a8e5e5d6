#!/usr/bin/env python3
"""The context rules' cases (tests/data/context-rules-cases.txt) through the program and its plain model.

    rules_cases.py CONVERTER

Runs `CONVERTER --words --no-context-model --style annotated` and tools/words_model.py the same way
on the cases' sentences, and fails on each reading of a case's character that is not the case's.
"""

import re
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
CASES = ROOT / "tests" / "data" / "context-rules-cases.txt"


def readings(command, sentences):
    done = subprocess.run(command, input="\n".join(sentences).encode() + b"\n", capture_output=True, check=False)
    if done.returncode != 0:
        sys.exit(f"FAIL: {' '.join(map(str, command))} ended with {done.returncode}: {done.stderr.decode()}")
    return done.stdout.decode().split("\n")


def main():
    cases = [line.split("\t") for line in CASES.read_text(encoding="utf-8").split("\n")
             if line and not line.startswith("#")]
    sentences = [sentence for sentence, _, _ in cases]
    options = ["--words", "--no-context-model", "--style", "annotated"]
    failed = 0
    for name, command in (("program", [sys.argv[1]] + options),
                          ("model", [sys.executable, str(ROOT / "tools" / "words_model.py")] + options[1:])):
        for (sentence, char, wanted), line in zip(cases, readings(command, sentences)):
            found = re.search(re.escape(char) + r"\(([^)]*)\)", line)
            have = found.group(1) if found else None
            right = have != wanted[1:] if wanted.startswith("!") else have == wanted
            if not right:
                failed += 1
                print(f"FAIL: {name}: {sentence}: {char} reads {have}, the case says {wanted}")
    if failed:
        return 1
    print(f"{len(cases)} cases of the context rules hold in the program and the model")
    return 0


if __name__ == "__main__":
    sys.exit(main())
