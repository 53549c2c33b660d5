#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Hostile and extreme inputs, built here: headers that promise far more than their data
# holds, and legitimate files at the edges of what the size checkpoint lets through.
# kestrune-cli against ImageMagick on the same file (each with a 120 s timeout), one run
# each: wall seconds, CPU seconds, peak resident MiB, and how the process ended. The goal:
# at most 2.5 x (width x height x 4) + 64 MiB and 10 s for an input of 10 MB or less.
# RGBA PNGs of 8192 x 16384, Adam7-interlaced and not, at 16 and 8 bits a sample, show what
# the passes cost beside the same picture stored plain.
# GIFs of many tiny blocks show how the cost grows with their number: n, 2n and 4n one-byte
# comments before one frame, and as many frames of one pixel (4n blocks make 10 MB).
# KESTRUNE_BEFORE_CLI adds an earlier build ("before") on the same files.
set -euo pipefail
source "$KESTRUNE_BENCH_LIB"
work="$KESTRUNE_BENCH_WORK/hostile"
mkdir -p "$work/out"
cd "$work"

python3 - <<'PY'
import random, struct, zlib

def seg(marker, body):
    return bytes([0xFF, marker]) + struct.pack('>H', len(body) + 2) + body

def jpeg(w, h, comps, progressive, dc_fraction, empty_scans, arithmetic=False):
    # Flat grey: tables of ones, one-bit Huffman codes; a block costs one bit in a first DC
    # scan, two in a sequential one.
    out = b'\xFF\xD8' + seg(0xDB, b'\x00' + b'\x01' * 64)
    sof = (0xCA if progressive else 0xC9) if arithmetic else (0xC2 if progressive else 0xC0)
    out += seg(sof, struct.pack('>BHHB', 8, h, w, comps) +
               b''.join(bytes([i + 1, 0x11, 0]) for i in range(comps)))
    if not arithmetic:
        out += seg(0xC4, (b'\x00' + bytes([1] + [0] * 15) + b'\x00') +
                   (b'\x10' + bytes([1] + [0] * 15) + b'\x00'))
    out += seg(0xDA, bytes([comps]) + b''.join(bytes([i + 1, 0]) for i in range(comps)) +
               bytes([0, 0 if progressive else 63, 0]))
    blocks = ((w + 7) // 8) * ((h + 7) // 8) * comps
    out += b'\x00' * int((blocks * (1 if progressive else 2) + 7) // 8 * dc_fraction)
    out += b''.join(seg(0xDA, bytes([1, 1, 0, 1, 63, 0])) for _ in range(empty_scans))
    return out + b'\xFF\xD9'

def chunk(t, d):
    return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))

def png(w, h, rows=True):
    c = zlib.compressobj(9)
    row = b'\x00' + bytes((x * 40) & 255 for x in range(w)) * 3
    data = c.compress(row * h) + c.flush() if rows else b'\x78\x9c\x03\x00'
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0)) +
            chunk(b'IDAT', data) + chunk(b'IEND', b''))

def rle_bmp(w, h, limit=None):
    data = bytearray()
    for y in range(h):
        for x in range(0, w, 255):
            data += bytes([min(255, w - x), y & 255])
        data += b'\x00\x00'
        if limit and len(data) >= limit:
            break
    data = bytes(data[:limit] if limit else data + b'\x00\x01')
    table = b''.join(bytes([i, i, i, 0]) for i in range(256))
    off = 14 + 40 + len(table)
    return (b'BM' + struct.pack('<IHHI', off + len(data), 0, 0, off) +
            struct.pack('<IiiHHIIiiII', 40, w, h, 1, 8, 1, len(data), 0, 0, 256, 0) + table + data)

lzw = b'\x02\x02' + struct.pack('<H', 4 | 5 << 6) + b'\x00'  # clear, pixel 1, end

def gif_blocks(block, count, frame_after):
    out = b'GIF89a' + struct.pack('<HHBBB', 16, 32, 0x80, 0, 0) + b'\0\0\0\xff\xff\xff'
    out += block * count
    if frame_after:
        out += b'\x2c' + struct.pack('<HHHHB', 0, 0, 16, 32, 0) + lzw
    return out + b';'

ADAM7 = ((0, 8, 0, 8), (4, 8, 0, 8), (0, 4, 4, 8), (2, 4, 0, 4), (0, 2, 2, 4), (1, 2, 0, 2),
         (0, 1, 1, 2))

def tiled_png(w, h, depth, interlaced):
    # RGBA whose pixels repeat a tile of 8 x 64 random ones (h a multiple of 64), rows
    # unfiltered. Each pass is one period of its rows deflated with a full flush at its end,
    # which makes it stand alone, repeated: 4 MB of image data at 8192 x 16384, 16 bits.
    rnd = random.Random(5)
    px = depth // 2
    tile = [bytes(rnd.getrandbits(8) for _ in range(8 * px)) * (w // 8) for _ in range(64)]
    data, adler = [b'\x78\x01'], 1
    for c0, cs, r0, rs in ADAM7 if interlaced else ((0, 1, 0, 1),):
        period = b''.join(b'\0' + memoryview(tile[y]).cast('Q' if px == 8 else 'I')[c0::cs].tobytes()
                          for y in range(r0, 64, rs))
        z = zlib.compressobj(6, zlib.DEFLATED, -15)
        deflated = z.compress(period) + z.flush(zlib.Z_FULL_FLUSH)
        for _ in range(h // 64):
            data.append(deflated)
            adler = zlib.adler32(period, adler)
    data.append(b'\x03\x00' + struct.pack('>I', adler))  # an empty last block
    ihdr = struct.pack('>IIBBBBB', w, h, depth, 6, 0, 0, 1 if interlaced else 0)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', ihdr) + chunk(b'IDAT', b''.join(data)) +
            chunk(b'IEND', b''))

comment = b'\x21\xfe\x01x\x00'
pixel = b'\x2c' + struct.pack('<HHHHB', 0, 0, 1, 1, 0) + lzw
# 1000 frames of 1024 x 1024 on a 16 x 32 screen, each with an end code for data (14 KB).
nodata = b'\x2c' + struct.pack('<HHHHB', 0, 0, 1024, 1024, 0) + b'\x02\x01\x05\x00'

files = {
    'empty-progressive.jpg': jpeg(8192, 16384, 3, True, 0, 0),
    'empty-scans.jpg': jpeg(8192, 16384, 3, True, 0, 2999),
    'passes.jpg': jpeg(8192, 16384, 1, True, 1, 499),
    'cap-progressive.jpg': jpeg(8192, 16384, 3, True, 1, 0),
    'cap-arithmetic.jpg': jpeg(8192, 16384, 3, True, 0, 0, arithmetic=True),
    'scrap.png': png(8192, 16384, rows=False),
    'tall.png': png(8, 1000001),
    'thin.png': png(1, 1 << 24),
    'adam7-16.png': tiled_png(8192, 16384, 16, True),
    'plain-16.png': tiled_png(8192, 16384, 16, False),
    'adam7-8.png': tiled_png(8192, 16384, 8, True),
    'plain-8.png': tiled_png(8192, 16384, 8, False),
    'runs-cut.bmp': rle_bmp(8192, 16384, 272 * 1024),
    'runs.bmp': rle_bmp(4096, 9216),
    'comments-500k.gif': gif_blocks(comment, 500000, True),
    'comments-1m.gif': gif_blocks(comment, 1000000, True),
    'comments-2m.gif': gif_blocks(comment, 2000000, True),
    'pixels-166k.gif': gif_blocks(pixel, 166500, False),
    'pixels-333k.gif': gif_blocks(pixel, 333000, False),
    'pixels-666k.gif': gif_blocks(pixel, 666000, False),
    'nodata-frames.gif': gif_blocks(nodata, 1000, False),
}
for name, data in files.items():
    open(name, 'wb').write(data)
PY

# end_of STATUS: how a process ended.
end_of() {
  case $1 in 0) echo done ;; 124) echo timeout ;; 137) echo killed ;; *) echo "exit $1" ;; esac
}

# measure LABEL COMMAND...: one run under a 120 s timeout.
measure() {
  local label=$1 status=0
  shift
  /usr/bin/time -f '%e %U %S %M' -o "$work/time" timeout 120 "$@" >"$work/log" 2>&1 || status=$?
  read -r wall user sys kib < <(tail -n 1 "$work/time") || true
  printf '%-22s %-9s %7.2f %7.2f %9.1f  %s\n' "$file" "$label" "$wall" \
    "$(echo "$user + $sys" | bc -l)" "$(echo "$kib / 1024" | bc -l)" "$(end_of $status)"
}

printf '%-22s %-9s %7s %7s %9s  %s\n' file tool wall_s cpu_s peak_MiB ended
for file in empty-progressive.jpg empty-scans.jpg passes.jpg cap-progressive.jpg \
  cap-arithmetic.jpg scrap.png tall.png thin.png adam7-16.png plain-16.png adam7-8.png \
  plain-8.png runs-cut.bmp runs.bmp comments-500k.gif \
  comments-1m.gif comments-2m.gif pixels-166k.gif pixels-333k.gif pixels-666k.gif \
  nodata-frames.gif; do
  printf '%-22s %s bytes\n' "$file" "$(stat -c %s "$file")"
  rm -f "$work"/out/*
  measure kestrune "$KESTRUNE_CLI" --out-dir "$work/out" "$file"
  if [ -n "${KESTRUNE_BEFORE_CLI:-}" ]; then
    rm -f "$work"/out/*
    measure before "$KESTRUNE_BEFORE_CLI" --out-dir "$work/out" "$file"
  fi
  measure magick convert-im6.q16 "$file" -rotate 90 "$work/out/im-$file"
done
