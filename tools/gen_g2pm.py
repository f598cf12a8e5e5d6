#!/usr/bin/env python3
"""Compile the context model's weights into the file the program reads.

    python3 tools/gen_g2pm.py [--model DIR] [--choices FILE] OUT

DIR (default resources/g2pm) holds g2pM's weights.npz, char2idx.json and class2idx.json; FILE
(default resources/context-model.txt, made by tools/gen_context.py) the characters the word mode
asks the model about and the readings it chooses among; OUT is written in the format below (resources/g2pm/README.md tells the network).  The work that depends
only on the character is done here once for the whole vocabulary: the LSTM's input weights times
the character's embedding, plus both biases, for each direction.  What the program still does per
character and direction is the recurrent product W_hh · h.

The file, little-endian throughout, every section starting at a multiple of 64 bytes (padding is
zero) so that its floats can be used where they lie:

    header, 64 bytes:
      0  magic        8 bytes "MVG2PM\\r\\n"
      8  version      u32  2
     12  characters   u32  V, the vocabulary (ids 0 .. V-1)
     16  embedding    u32  64 (the projections below already hold it)
     20  hidden       u32  H = 32, each direction
     24  layer        u32  M = 32, the hidden layer of the output network
     28  readings     u32  C, the classes
     32  table        u32  T, entries of the character table
     36  unknown      u32  id of a character outside the table
     40  start        u32  id put before the sentence
     44  end          u32  id put after it
     48  checksum     u64  sum over the 64-bit words w[i] after the header of w[i] * (2i + 1), mod 2^64
     56  choosing     u32  K, characters the word mode asks the model about
     60  choices      u32  N, their readings together
    character table   T x (u32 code point, u32 id), code points strictly ascending
    readings          C x 8 bytes, numbered pinyin in ASCII padded with NUL ("le5", "lu:4")
    forward input     V x 4H f32: W_ih · embedding[v] + b_ih + b_hh; gates i, f, g, o
    backward input    V x 4H f32: the same for the backward direction
    forward hidden    H x 4H f32: W_hh transposed, row k is what h[k] adds to the 4H gates
    backward hidden   H x 4H f32
    layer weights     2H x M f32: the first linear layer transposed, row k is what input k adds
    layer bias        M f32
    output weights    C x M f32: the second linear layer, one row for each reading
    output bias       C f32
    choosing          (K + 1) x (u32 code point, u32 first): code points strictly ascending, then
                      (0xFFFFFFFF, N); a character's readings are choices[first .. next first)
    choices           N x u16, each a reading (0 .. C-1), at least two for each character
"""

import argparse
import json
import struct
import sys
from pathlib import Path

import numpy as np

HERE = Path(__file__).resolve().parent
MODEL_DEFAULT = HERE.parent / "resources" / "g2pm"
CHOICES_DEFAULT = HERE.parent / "resources" / "context-model.txt"

MAGIC = b"MVG2PM\r\n"
VERSION = 2
EMBEDDING, HIDDEN, LAYER = 64, 32, 32
NAME_BYTES = 8
START, END = "\uc2dc", "\ub05d"  # the start and end tokens of g2pM's vocabulary, 시 and 끝


def load(model):
    weights = np.load(model / "weights.npz", allow_pickle=False)
    char2idx = json.loads((model / "char2idx.json").read_text(encoding="utf-8"))
    class2idx = json.loads((model / "class2idx.json").read_text(encoding="utf-8"))
    return {k: weights[k] for k in weights.files}, char2idx, class2idx


def pad64(data):
    return data + bytes(-len(data) % 64)


def read_choices(path, class2idx):
    """[(code point, [reading index, ...])] from context-model.txt, in code point order."""
    choices = []
    for number, line in enumerate(Path(path).read_text(encoding="utf-8").split("\n"), 1):
        if not line or line.startswith("#"):
            continue
        char, _, names = line.partition("\t")
        readings = names.split(" ")
        if len(char) != 1 or len(readings) < 2 or any(r not in class2idx for r in readings):
            raise ValueError(f"{path}:{number}: not a character, a tab and two or more of the model's readings")
        choices.append((ord(char), [class2idx[r] for r in readings]))
    choices.sort()
    if any(a[0] == b[0] for a, b in zip(choices, choices[1:])):
        raise ValueError(f"{path}: a character comes twice")
    return choices


def compile_model(weights, char2idx, class2idx, choices=()):
    """The file's bytes."""
    f32 = lambda a: np.ascontiguousarray(a, dtype="<f4")
    emb = weights["embedding.weight"].astype(np.float64)
    vocab = emb.shape[0]
    if emb.shape[1] != EMBEDDING or sorted(char2idx.values()) != list(range(vocab)):
        raise ValueError("the vocabulary and the embedding do not match")
    shapes = {"lstm.weight_ih_l0": (4 * HIDDEN, EMBEDDING), "lstm.weight_hh_l0": (4 * HIDDEN, HIDDEN),
              "lstm.bias_ih_l0": (4 * HIDDEN,), "lstm.bias_hh_l0": (4 * HIDDEN,),
              "logit_layer.0.weight": (LAYER, 2 * HIDDEN), "logit_layer.0.bias": (LAYER,),
              "logit_layer.2.weight": (len(class2idx), LAYER), "logit_layer.2.bias": (len(class2idx),)}
    for name, shape in shapes.items():
        for key in {name, name + "_reverse"} if name.startswith("lstm.") else {name}:
            if weights[key].shape != shape:
                raise ValueError(f"{key} has the shape {weights[key].shape}, not {shape}")
    if sorted(class2idx.values()) != list(range(len(class2idx))):
        raise ValueError("the readings are not numbered 0 .. C-1")

    table = sorted((ord(k), v) for k, v in char2idx.items() if len(k) == 1)
    names = [b""] * len(class2idx)
    for name, index in class2idx.items():
        raw = name.encode("ascii")
        if not 0 < len(raw) < NAME_BYTES:
            raise ValueError(f"reading {name!r} does not fit in {NAME_BYTES - 1} bytes")
        names[index] = raw.ljust(NAME_BYTES, b"\0")

    sections = [np.array(table, dtype="<u4").tobytes(), b"".join(names)]
    projections, recurrent = [], []
    for suffix in ("", "_reverse"):
        w_ih = weights["lstm.weight_ih_l0" + suffix].astype(np.float64)
        bias = weights["lstm.bias_ih_l0" + suffix].astype(np.float64) + weights["lstm.bias_hh_l0" + suffix]
        projections.append(f32(emb @ w_ih.T + bias).tobytes())
        recurrent.append(f32(weights["lstm.weight_hh_l0" + suffix].T).tobytes())
    sections += projections + recurrent
    sections += [
        f32(weights["logit_layer.0.weight"].T).tobytes(),
        f32(weights["logit_layer.0.bias"]).tobytes(),
        f32(weights["logit_layer.2.weight"]).tobytes(),
        f32(weights["logit_layer.2.bias"]).tobytes(),
    ]
    firsts, flat = [], []
    for code, readings in choices:
        firsts.append((code, len(flat)))
        flat.extend(readings)
    firsts.append((0xFFFFFFFF, len(flat)))
    sections += [np.array(firsts, dtype="<u4").tobytes(), np.array(flat, dtype="<u2").tobytes()]
    payload = b"".join(pad64(s) for s in sections)

    words = np.frombuffer(payload, dtype="<u8")
    odd = np.arange(1, 2 * len(words), 2, dtype=np.uint64)
    with np.errstate(over="ignore"):
        checksum = int(np.sum(words * odd, dtype=np.uint64))

    classes = len(class2idx)
    header = MAGIC + struct.pack(
        "<10IQ2I", VERSION, vocab, EMBEDDING, HIDDEN, LAYER, classes, len(table),
        char2idx["<UNK>"], char2idx[START], char2idx[END], checksum, len(choices), len(flat),
    )
    assert len(header) == 64
    return header + payload


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--model", type=Path, default=MODEL_DEFAULT, help="folder of g2pM's files")
    parser.add_argument("--choices", type=Path, default=CHOICES_DEFAULT, help="context-model.txt")
    parser.add_argument("out", type=Path)
    args = parser.parse_args()
    weights, char2idx, class2idx = load(args.model)
    data = compile_model(weights, char2idx, class2idx, read_choices(args.choices, class2idx))
    tmp = args.out.with_name(args.out.name + ".tmp")
    tmp.write_bytes(data)
    tmp.replace(args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
