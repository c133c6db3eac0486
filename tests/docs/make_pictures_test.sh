#!/usr/bin/env bash
# The guide's picture script, in its quick mode, on a finished build tree:
#   make_pictures_test.sh BUILD_DIR
# It must start the demo server and the client, and every picture it writes must be a
# real picture of a window: a PNG of a sensible size that is not one flat colour.
set -euo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

VQ_PICTURES_BUILD=$build VQ_PICTURES_SLOW=2 "$source_dir/docs/make-pictures" --quick --out "$tmp/pictures" ||
    fail "make-pictures --quick"

# name  minimum width  minimum height
expected="login.png 300 200
main.png 600 400
list-r0.png 300 200"
while read -r name min_w min_h; do
    png=$tmp/pictures/$name
    [ -s "$png" ] || fail "$name was not written"
    python3 - "$png" "$min_w" "$min_h" <<'PY' || fail "$name"
import struct, sys, zlib
path, min_w, min_h = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
data = open(path, "rb").read()
if data[:8] != b"\x89PNG\r\n\x1a\n":
    sys.exit(f"{path}: not a PNG")
pos, idat, header = 8, b"", None
while pos < len(data):
    length, kind = struct.unpack(">I4s", data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + length]
    if kind == b"IHDR":
        header = struct.unpack(">IIBBBBB", body)
    elif kind == b"IDAT":
        idat += body
    pos += 12 + length
width, height, depth, colour = header[:4]
if width < min_w or height < min_h or width > 800:
    sys.exit(f"{path}: {width}x{height}, expected at least {min_w}x{min_h} and at most 800 wide")
if depth != 8 or colour not in (2, 6):
    sys.exit(f"{path}: colour type {colour}, depth {depth}")
# Unfilter the rows and count the colours of the window's body (below its title bar).
bpp = 3 if colour == 2 else 4
stride = width * bpp
raw = zlib.decompress(idat)
rows, prev, pos = [], bytearray(stride), 0
for _ in range(height):
    f, line = raw[pos], bytearray(raw[pos + 1:pos + 1 + stride])
    pos += 1 + stride
    for i in range(stride):
        a = line[i - bpp] if i >= bpp else 0
        b = prev[i]
        c = prev[i - bpp] if i >= bpp else 0
        if f == 1: line[i] = (line[i] + a) & 255
        elif f == 2: line[i] = (line[i] + b) & 255
        elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
        elif f == 4:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    rows.append(bytes(line))
    prev = line
body = rows[height // 5:]
colours = {row[i:i + 3] for row in body[::3] for i in range(0, stride, bpp * 3)}
if len(colours) < 8:
    sys.exit(f"{path}: only {len(colours)} colours below the title bar: a blank window")
PY
done <<<"$expected"
echo "pictures: $(cd "$tmp/pictures" && ls | tr '\n' ' ')"
