#!/usr/bin/env python3
"""The program's word mode against its plain model, tools/words_model.py, on real text.

    same_as_model.py CONVERTER TEXT...

Runs `CONVERTER --words --style STYLE` and the model on each TEXT (UTF-8), in every style the model
knows, and fails on the first line where the two differ, showing both.
"""

import subprocess
import sys
from pathlib import Path

MODEL = Path(__file__).resolve().parents[2] / "tools" / "words_model.py"


def run(command, text):
    done = subprocess.run(command, input=text, capture_output=True, check=False)
    if done.returncode != 0:
        sys.exit(f"FAIL: {' '.join(map(str, command))} ended with {done.returncode}: {done.stderr.decode()}")
    return done.stdout


def main():
    converter, texts = sys.argv[1], sys.argv[2:]
    compared = 0
    for name in texts:
        text = Path(name).read_bytes()
        if name.endswith("polyphones.txt"):  # the sentences only
            text = b"\n".join(line.split(b"\t")[0] for line in text.splitlines()
                              if line and not line.startswith(b"#")) + b"\n"
        for style in ("plain", "spaced", "annotated"):
            ours = run([converter, "--words", "--style", style], text)
            model = run([sys.executable, str(MODEL), "--style", style], text)
            for number, (a, b) in enumerate(zip(ours.splitlines(), model.splitlines()), 1):
                if a != b:
                    sys.exit(f"FAIL: {name}, {style}, line {number}\n program: {a.decode()}\n model:   {b.decode()}")
            if len(ours.splitlines()) != len(model.splitlines()) or ours != model:
                sys.exit(f"FAIL: {name}, {style}: the outputs differ in their line ends or length")
            compared += len(text)
    print(f"the program's word mode and the model agree on {compared} bytes of text in three styles")


if __name__ == "__main__":
    main()
