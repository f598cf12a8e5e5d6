#!/usr/bin/env bash
# Build the modern-prose corpus: real modern Chinese prose that no one on this project wrote, the
# Simplified Chinese translations of three Debian manuals, from Debian 12's packages pinned below
# (each under the GNU GPL, version 2 or later, or the permission notice of the Debian FAQ, which
# allows modified copies; see each package's copyright file).
#
# Usage: bench/make-prose.sh [OUTDIR]
#   OUTDIR defaults to ${XDG_CACHE_HOME:-$HOME/.cache}/morvane-bench (beside the poetry corpus)
#
# Needs: bash, apt-get (Debian 12's package lists, 'apt-get update' done once), dpkg-deb, python3.
# Nothing is installed: the packages are fetched with "apt-get download" into a temporary folder that
# is removed on exit.
#
# Writes prose.utf8.txt (UTF-8, LF): the manuals' plain-text editions, each paragraph on one line
# (the lines that the text editions wrap inside a paragraph joined again, without a space between
# two Chinese characters), paragraphs without Chinese characters and tables (box drawing) left out;
# and prose-MANIFEST.txt. Idempotent: when both exist it only prints where they are.
# See bench/README.md, section "Readings".
set -euo pipefail

# package=version path-of-the-text-edition-inside-the-package
SOURCES=(
    "debian-reference-zh-cn=2.100 usr/share/debian-reference/debian-reference.zh-cn.txt.gz"
    "debian-faq-zh-cn=11.1 usr/share/doc/debian/FAQ/debian-faq.zh-cn.txt.gz"
    "maint-guide-zh-cn=1.2.53 usr/share/doc/maint-guide-zh-cn/maint-guide.zh-cn.txt.gz"
)

OUTDIR=${1:-${XDG_CACHE_HOME:-$HOME/.cache}/morvane-bench}
OUT="$OUTDIR/prose.utf8.txt"
MANIFEST="$OUTDIR/prose-MANIFEST.txt"

if [[ -s $OUT && -s $MANIFEST ]]; then
    echo "prose corpus already built: $OUT ($(stat -c %s "$OUT") bytes)"
    exit 0
fi

for tool in apt-get dpkg-deb python3; do
    command -v "$tool" >/dev/null || { echo "error: '$tool' not found" >&2; exit 1; }
done

TMP=$(mktemp -d "${TMPDIR:-/tmp}/morvane-prose.XXXXXX")
trap 'rm -rf "$TMP"' EXIT
chmod 755 "$TMP"  # apt-get download runs as the user _apt where it can

texts=()
for source in "${SOURCES[@]}"; do
    pkg=${source%% *}
    member=${source#* }
    echo "fetching $pkg with apt-get download ..."
    (cd "$TMP" && apt-get download -qq "$pkg" 2>/dev/null) ||
        { echo "error: apt-get download $pkg failed (is 'apt-get update' done?)" >&2; exit 1; }
    name=${pkg%%=*}
    mkdir "$TMP/$name"
    dpkg-deb -x "$TMP/${name}_${pkg#*=}_all.deb" "$TMP/$name"
    texts+=("$pkg:$TMP/$name/$member")
done

cat >"$TMP/paragraphs.py" <<'PY'
# paragraphs.py OUT PKG:FILE.txt.gz...: the paragraphs of plain-text manuals, one a line.
import gzip
import sys
import unicodedata


def cjk(ch):
    return unicodedata.east_asian_width(ch) in ("W", "F")


def han(ch):
    return unicodedata.name(ch, "").startswith("CJK UNIFIED IDEOGRAPH")


out, counts = [], []
for source in sys.argv[2:]:
    pkg, path = source.split(":", 1)
    with gzip.open(path, "rt", encoding="utf-8") as f:
        blocks = f.read().replace("\r", "").split("\n\n")
    kept = 0
    for block in blocks:
        lines = [line.strip() for line in block.split("\n") if line.strip()]
        if not lines or any("\u2500" <= ch <= "\u257f" for line in lines for ch in line):
            continue
        text = lines[0]
        for line in lines[1:]:
            text += ("" if cjk(text[-1]) and cjk(line[0]) else " ") + line
        if any(han(ch) for ch in text):
            out.append(text)
            kept += 1
    counts.append(f"{pkg}\t{kept} paragraphs")
with open(sys.argv[1], "w", encoding="utf-8", newline="\n") as f:
    f.write("\n".join(out) + "\n")
text = "\n".join(out)
print(f"{len(out)} paragraphs, {len(text.encode())} bytes, {sum(han(c) for c in text)} Han characters")
print("\n".join(counts))
PY

STATS=$(python3 "$TMP/paragraphs.py" "$TMP/prose.utf8.txt" "${texts[@]}")
mkdir -p "$OUTDIR"
{
    echo "Morvane modern-prose corpus"
    echo "source: Debian 12 packages, the Simplified Chinese plain-text editions of:"
    for source in "${SOURCES[@]}"; do echo "  ${source%% *}  ${source#* }"; done
    echo "licences: debian-reference and maint-guide GPL-2+, the Debian FAQ its own permission notice"
    echo "(modified copies allowed); see each package's usr/share/doc/*/copyright."
    echo "format: one paragraph a line, UTF-8, LF; tables and paragraphs without Chinese left out."
    echo "$STATS"
} >"$TMP/prose-MANIFEST.txt"
mv -f "$TMP/prose.utf8.txt" "$OUT"
mv -f "$TMP/prose-MANIFEST.txt" "$MANIFEST"
echo "prose corpus written to $OUT"
echo "$STATS"
