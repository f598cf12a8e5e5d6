#!/usr/bin/env python3
"""A plain NumPy model of the context model (g2pM), from the network's description alone.

    python3 tools/g2pm_model.py [--model DIR] [--clause] FILE.sent...

The network (resources/g2pm/README.md): the sentence's characters as ids, a start token before them
and an end token after them; an embedding of 64; one bidirectional LSTM layer, hidden size 32 each
way, gates in the order input, forget, cell, output, both biases added, initial state zero, the
backward direction run over the reversed sequence; at a position, the two hidden states concatenated
(forward first), a linear layer 64 -> 32, ReLU, a linear layer 32 -> one score for each reading.
Computed in float64 from the float32 weights, as the reference the program's float32 code is held to
(tests/g2pm/same_as_numpy.py).

Given sentences in the CPP format (tests/data/cpp/README.md), it scores the model alone on them: the
best of all readings, as g2pM itself takes it, and the best of the character's own readings in
digest_cedict.json.  --clause gives the model only the clause around the marked character, cut at
the punctuation that ends a clause, instead of the whole line.
"""

import argparse
import json
import sys
from pathlib import Path

import numpy as np

HERE = Path(__file__).resolve().parent
MODEL_DEFAULT = HERE.parent / "resources" / "g2pm"
MARK = "\u2581"
CLAUSE_ENDS = set("，。！？；：、,.!?;:…\u3000 ()（）《》「」『』“”\"")


class Model:
    def __init__(self, folder=MODEL_DEFAULT):
        folder = Path(folder)
        weights = np.load(folder / "weights.npz", allow_pickle=False)
        self.w = {k: weights[k].astype(np.float64) for k in weights.files}
        self.char2idx = json.loads((folder / "char2idx.json").read_text(encoding="utf-8"))
        class2idx = json.loads((folder / "class2idx.json").read_text(encoding="utf-8"))
        self.readings = [None] * len(class2idx)
        for name, index in class2idx.items():
            self.readings[index] = name
        self.class2idx = class2idx
        digest = folder / "digest_cedict.json"
        self.own = json.loads(digest.read_text(encoding="utf-8")) if digest.exists() else {}

    def ids(self, sentence):
        unknown, start, end = self.char2idx["<UNK>"], self.char2idx["\uc2dc"], self.char2idx["\ub05d"]
        return [start] + [self.char2idx.get(c, unknown) for c in sentence] + [end]

    def direction(self, xs, suffix):
        w_ih, w_hh = self.w["lstm.weight_ih_l0" + suffix], self.w["lstm.weight_hh_l0" + suffix]
        bias = self.w["lstm.bias_ih_l0" + suffix] + self.w["lstm.bias_hh_l0" + suffix]
        hidden = w_hh.shape[1]
        h, c = np.zeros(hidden), np.zeros(hidden)
        out = []
        sigmoid = lambda x: 1.0 / (1.0 + np.exp(-x))
        for x in xs:
            g = w_ih @ x + w_hh @ h + bias
            i, f = sigmoid(g[:hidden]), sigmoid(g[hidden : 2 * hidden])
            cell, o = np.tanh(g[2 * hidden : 3 * hidden]), sigmoid(g[3 * hidden :])
            c = f * c + i * cell
            h = o * np.tanh(c)
            out.append(h)
        return np.array(out)

    def scores(self, sentence, positions):
        """One row of scores (one for each reading) for each position (0-based in sentence)."""
        xs = self.w["embedding.weight"][self.ids(sentence)]
        forward = self.direction(xs, "")
        backward = self.direction(xs[::-1], "_reverse")[::-1]
        rows = []
        for p in positions:
            z = np.concatenate([forward[p + 1], backward[p + 1]])
            a = np.maximum(self.w["logit_layer.0.weight"] @ z + self.w["logit_layer.0.bias"], 0.0)
            rows.append(self.w["logit_layer.2.weight"] @ a + self.w["logit_layer.2.bias"])
        return np.array(rows)

    def candidates(self, char):
        """The character's own readings that the model knows, as indices."""
        return [self.class2idx[r] for r in self.own.get(char, []) if r in self.class2idx]


def read_cpp(sent_path):
    """(sentence without marks, position of the marked character, label) for each line."""
    labels = Path(sent_path).with_suffix(".lb").read_text(encoding="utf-8").split("\n")
    for line, label in zip(Path(sent_path).read_text(encoding="utf-8").split("\n"), labels):
        if MARK in line:
            before, char, after = line.split(MARK)
            yield before + char + after, len(before), label.strip()


def clause(sentence, position):
    """The clause around position: (its text, the position in it)."""
    start = position
    while start > 0 and sentence[start - 1] not in CLAUSE_ENDS:
        start -= 1
    end = position + 1
    while end < len(sentence) and sentence[end] not in CLAUSE_ENDS:
        end += 1
    return sentence[start:end], position - start


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--model", default=MODEL_DEFAULT)
    parser.add_argument("--clause", action="store_true", help="the clause around the character, not the line")
    parser.add_argument("sent", nargs="+")
    args = parser.parse_args()
    model = Model(args.model)
    for path in args.sent:
        total = right_all = right_own = 0
        for sentence, position, label in read_cpp(path):
            if args.clause:
                sentence, position = clause(sentence, position)
            row = model.scores(sentence, [position])[0]
            own = model.candidates(sentence[position]) or range(len(row))
            total += 1
            right_all += model.readings[int(np.argmax(row))] == label
            right_own += model.readings[max(own, key=lambda r: row[r])] == label
        print(f"{path}: {total} sentences, best of all readings {100 * right_all / total:.2f} %, "
              f"best of the character's own {100 * right_own / total:.2f} %")
    return 0


if __name__ == "__main__":
    sys.exit(main())
