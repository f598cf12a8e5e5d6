#!/usr/bin/env python3
"""The program's context model against the plain NumPy model of the network (tools/g2pm_model.py).

    same_as_numpy.py SCORES MODEL_FILE

SCORES is the driver built from tests/g2pm/scores.cpp, MODEL_FILE the compiled model.  On 20 CPP
sentences and a few written here, at the marked character and at every other character with more
than one reading of its own, every score must agree to 1e-4, and the best of the character's own
readings must be the same (unless NumPy's two best are closer than that).  Each sentence is run once
for all its positions, so the runs that stop early (forward up to the last position, backward down
to the first) are held to the full network too.
"""

import subprocess
import sys
from pathlib import Path

sys.dont_write_bytecode = True
ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tools"))
from g2pm_model import Model, read_cpp  # noqa: E402

TOLERANCE = 1e-4

WRITTEN = [
    ("还了所有的债，他才睡得着觉。", None),             # several polyphones, one clause ending mid-line
    ("行", [0]),                                           # a sentence of one character
    ("银行在𠀀旁边，Apple 2024 年 😛 长", None),           # unknown and beyond-BMP characters, Latin, digits
    ("我们都觉得这个地方的重量不重要，长大了再说吧", [0]),  # one position at the start: forward stops there
    ("我们都觉得这个地方的重量不重要，长大了再说吧", [21]), # one at the end: backward stops there
    ("重要的会计", [1, 3]),                                # positions not asked for in order
]


def cases(model):
    """(sentence, positions) for each run."""
    rows = list(read_cpp(ROOT / "tests" / "data" / "cpp" / "tune.sent"))
    for sentence, marked, _ in rows[:: len(rows) // 20][:20]:
        polyphones = [i for i, c in enumerate(sentence) if len(model.candidates(c)) > 1]
        yield sentence, sorted(set(polyphones) | {marked})
    for sentence, positions in WRITTEN:
        yield sentence, positions or [i for i, c in enumerate(sentence) if len(model.candidates(c)) > 1]


def main():
    scores_program, model_file = sys.argv[1:3]
    model = Model()
    runs = list(cases(model))
    lines = []
    for sentence, positions in runs:
        own = [",".join(model.readings[r] for r in model.candidates(sentence[p])) for p in positions]
        fields = [f"{p}:{readings}" for p, readings in zip(positions, own)]
        lines.append(sentence + "\t" + " ".join(fields))
    run = subprocess.run([scores_program, model_file], input="\n".join(lines) + "\n",
                         capture_output=True, text=True, check=False)
    if run.returncode != 0:
        print(f"{scores_program} failed: {run.stderr}")
        return 1
    output = iter(run.stdout.splitlines())
    failures, worst, positions_checked = [], 0.0, 0
    for sentence, positions in runs:
        expected = model.scores(sentence, positions)
        for p, row in zip(positions, expected):
            best, _, scores = next(output).partition("\t")
            got = [float(x) for x in scores.split()]
            where = f"{sentence!r} at {p} ({sentence[p]})"
            if len(got) != len(row):
                failures.append(f"{where}: {len(got)} scores, NumPy has {len(row)}")
                continue
            difference = max(abs(a - b) for a, b in zip(got, row))
            worst = max(worst, difference)
            if difference > TOLERANCE:
                failures.append(f"{where}: a score differs by {difference:.2e}")
            own = model.candidates(sentence[p])
            if own:
                ranked = sorted(own, key=lambda r: -row[r])
                tied = len(ranked) > 1 and row[ranked[0]] - row[ranked[1]] < TOLERANCE
                if best != model.readings[ranked[0]] and not (tied and best == model.readings[ranked[1]]):
                    failures.append(f"{where}: best reading {best}, NumPy's {model.readings[ranked[0]]}")
            elif best != "-":
                failures.append(f"{where}: best reading {best} without candidates")
            positions_checked += 1
    for failure in failures:
        print(failure)
    print(f"{len(runs)} sentences, {positions_checked} positions, largest difference {worst:.2e}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
