#!/usr/bin/env bash
# The guide's picture script, in its quick mode, on a finished build tree:
#   make_pictures_test.sh BUILD_DIR
# It must start the demo server and the client, and every picture it writes must be a
# real picture of a window: a PNG of a sensible size, no wider than the script's limit,
# whose compressed data is not that of a flat, empty window.
set -euo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

VQ_PICTURES_BUILD=$build VQ_PICTURES_SLOW=2 VQ_PICTURES_WIDTH=640 \
    "$source_dir/docs/make-pictures" --quick --out "$tmp/pictures" || fail "make-pictures --quick"

# A 32-bit big-endian number of the file at a byte offset.
u32() { od -An -tu1 -j "$2" -N 4 "$1" | awk '{ print (($1 * 256 + $2) * 256 + $3) * 256 + $4 }'; }

# name, minimum width and height
while read -r name min_w min_h; do
    png=$tmp/pictures/$name
    [ -s "$png" ] || fail "$name was not written"
    [ "$(od -An -c -j 1 -N 3 "$png" | tr -d ' ')" = PNG ] || fail "$name is not a PNG"
    w=$(u32 "$png" 16)
    h=$(u32 "$png" 20)
    [ "$w" -ge "$min_w" ] && [ "$h" -ge "$min_h" ] || fail "$name is ${w}x$h, expected at least ${min_w}x$min_h"
    [ "$w" -le 640 ] || fail "$name is $w pixels wide, above the limit of 640"
    # A window of one colour packs into a few bytes per row; text, grids and charts
    # need far more.
    size=$(stat -c %s "$png")
    [ "$size" -ge $((w * h / 40)) ] || fail "$name: $size bytes for ${w}x$h, a blank window"
done <<'EOF_LIST'
login.png 300 200
main.png 600 400
list-r0.png 300 200
EOF_LIST
echo "pictures: $(cd "$tmp/pictures" && ls | tr '\n' ' ')"
