#!/usr/bin/env python3
"""The program's word mode against its plain model, tools/words_model.py, on real text.

    same_as_model.py CONVERTER TEXT...

Runs `CONVERTER --words --style STYLE` and the model on each TEXT (UTF-8), in every style the model
knows, and fails on the first line where the two differ, showing both. Then both on a small table in
which a word comes twice and a word has a character that the dictionary list lacks: the first line of
a word counts, and the total of the counts leaves such words out, in both.
"""

import subprocess
import sys
import tempfile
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
    with tempfile.TemporaryDirectory() as folder:
        table = Path(folder) / "table.txt"
        table.write_text("银行\t100\tyín háng\n银行\t5000\tyín xíng\n行长\t60\tháng zhǎng\n长大\t50\tzhǎng dà\n"
                         "\U00020000行\t900000\tyī xíng\n", encoding="utf-8")
        text = "银行长大\n行长大\n".encode()
        options = ["--words", str(table), "--no-context-model", "--style", "spaced"]
        ours = run([converter, "--words", "--word-table", str(table), "--no-context-model", "--style", "spaced"], text)
        model = run([sys.executable, str(MODEL)] + options, text)
        if ours != model:
            sys.exit(f"FAIL: a table with a word twice\n program: {ours.decode()}\n model:   {model.decode()}")
    print(f"the program's word mode and the model agree on {compared} bytes of text in three styles, "
          "and on a table with a word twice")


if __name__ == "__main__":
    main()
