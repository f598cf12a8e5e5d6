#!/usr/bin/env bash
# Measures the readings: how often the character mode and the word mode read a Chinese character as
# the npm library pinyin-pro does, on running classical and modern text, how often each of the
# three is right on the hand-checked sentences, and how often each reads the marked polyphone of the
# CPP sentences right (both halves).
#
# Usage: bench/readings.sh [--top N]
#   --top N              also list the N most frequent disagreements of the word mode with pinyin-pro,
#                        and each converter's N characters with the most errors in the CPP sentences
#   MORVANE_CONVERT      the word mode to measure: a command that reads UTF-8 text on standard input
#                        and writes the annotated style, e.g.
#                        'build/release/src/morvane-convert --words --style annotated'
#                        (default: the reference model, python3 tools/words_model.py)
#   MORVANE_CHARS        the character mode, likewise (default: python3 tools/words_model.py --chars)
#   MORVANE_BENCH_CORPUS the corpus folder (default ${XDG_CACHE_HOME:-$HOME/.cache}/morvane-bench,
#                        built with bench/make-corpus.sh and bench/make-prose.sh if missing)
#   POLYPHONES           the hand-checked set (default tests/data/polyphones.txt; skipped if missing)
#   CPP_SETS             the CPP sentence files, FILE.sent with FILE.lb beside each, separated by spaces
#                        (default: the two halves, tests/data/cpp/tune.sent tests/data/cpp/held-out.sent)
#
# Needs node and npm (Debian 12: apt-get install nodejs npm), python3, and access to the npm registry
# that npm is configured for: pinyin-pro, pinned below, is installed into a temporary folder that is
# removed on exit.
#
# Texts: classical, poetry-1m.utf8.txt of the benchmark corpus (Song ci first); modern,
# prose.utf8.txt (Debian's manuals in Simplified Chinese). pinyin-pro is called once per line as
# pinyin(line, { type: "all", toneSandhi: false }) and its readings are written in the annotated
# style, so that all converters' outputs are compared the same way: character by character, only
# characters both convert (tools/agree_readings.py). The CPP sentences are scored by
# tools/score_cpp.py, strict and with a neutral tone for a full tone counted as right. See
# bench/README.md, section "Readings".
set -euo pipefail
cd "$(dirname "$0")/.."

PINYIN_PRO_VERSION=3.29.5
TOP=0
if [[ ${1:-} == --top ]]; then TOP=${2:?--top needs a number}; fi
CORPUS=${MORVANE_BENCH_CORPUS:-${XDG_CACHE_HOME:-$HOME/.cache}/morvane-bench}
WORDS=${MORVANE_CONVERT:-python3 -B tools/words_model.py}
CHARS=${MORVANE_CHARS:-python3 -B tools/words_model.py --chars}
POLYPHONES=${POLYPHONES:-tests/data/polyphones.txt}
read -r -a CPP_SETS <<<"${CPP_SETS:-tests/data/cpp/tune.sent tests/data/cpp/held-out.sent}"

for tool in node npm python3; do
    command -v "$tool" >/dev/null || { echo "error: '$tool' not found" >&2; exit 1; }
done

bench/make-corpus.sh "$CORPUS" >/dev/null
bench/make-prose.sh "$CORPUS" >/dev/null

TMP=$(mktemp -d "${TMPDIR:-/tmp}/morvane-readings.XXXXXX")
trap 'rm -rf "$TMP"' EXIT
echo "installing pinyin-pro@$PINYIN_PRO_VERSION into a temporary folder ..." >&2
npm install --prefix "$TMP" --no-audit --no-fund --no-package-lock --ignore-scripts --silent \
    "pinyin-pro@$PINYIN_PRO_VERSION" >/dev/null

cat >"$TMP/annotate.js" <<'JS'
// node annotate.js < IN > OUT: pinyin-pro's readings in the annotated style, ' 银(yín)  行(háng) ',
// line by line; characters it does not read pass through.
'use strict';
const fs = require('fs');
const { pinyin } = require('pinyin-pro');
const lines = fs.readFileSync(0, 'utf8').split('\n');
const out = lines.map((line) => pinyin(line, { type: 'all', toneSandhi: false })
  .map((item) => (item.isZh && item.pinyin ? ` ${item.origin}(${item.pinyin}) ` : item.origin)).join(''));
fs.writeFileSync(1, out.join('\n'));
JS
PINYIN_PRO="node $TMP/annotate.js"

echo "word mode: $WORDS" >&2
echo "character mode: $CHARS" >&2
for text in classical:poetry-1m.utf8.txt modern:prose.utf8.txt; do
    name=${text%%:*}
    file="$CORPUS/${text#*:}"
    bash -c "$PINYIN_PRO" <"$file" >"$TMP/$name.pinyin-pro"
    bash -c "$CHARS" <"$file" >"$TMP/$name.chars"
    bash -c "$WORDS" <"$file" >"$TMP/$name.words"
    python3 -B tools/agree_readings.py "$file" "$TMP/$name.pinyin-pro" "$TMP/$name.chars" \
        --label "$name, character mode vs pinyin-pro"
    python3 -B tools/agree_readings.py "$file" "$TMP/$name.pinyin-pro" "$TMP/$name.words" \
        --label "$name, word mode vs pinyin-pro" --top "$TOP"
done

if [[ -f $POLYPHONES ]]; then
    for converter in "pinyin-pro:$PINYIN_PRO" "character mode:$CHARS" "word mode:$WORDS"; do
        python3 -B tools/score_readings.py "$POLYPHONES" --command "${converter#*:}" \
            --label "hand-checked set, ${converter%%:*}" --errors 0 || true
    done
else
    echo "hand-checked set $POLYPHONES not found: skipped" >&2
fi

for converter in "pinyin-pro:$PINYIN_PRO" "character mode:$CHARS" "word mode:$WORDS"; do
    python3 -B tools/score_cpp.py "${CPP_SETS[@]}" --command "${converter#*:}" \
        --label "CPP, ${converter%%:*}" --by-character "$TOP" || true
done
