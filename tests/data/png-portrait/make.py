# Makes the portrait test PNGs of this folder (and more): python3 make.py OUT_DIR
# Portrait PNGs of every colour type and depth, plain and Adam7, with and without tRNS.
import struct, zlib, random, sys, os
out = sys.argv[1]
random.seed(7)
def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
def pack_row(samples, depth):
    if depth >= 8:
        b = bytearray()
        for v in samples: b += v.to_bytes(depth // 8, 'big')
        return bytes(b)
    b = bytearray(); acc = 0; n = 0
    for v in samples:
        acc = (acc << depth) | v; n += depth
        if n == 8: b.append(acc); acc = 0; n = 0
    if n: b.append(acc << (8 - n))
    return bytes(b)
PASSES = [(0,0,8,8),(4,0,8,8),(0,4,4,8),(2,0,4,4),(0,2,2,4),(1,0,2,2),(0,1,1,2)]
def write(name, w, h, ct, depth, interlace, trns=None, plte=None, photo=False):
    ch = {0:1,2:3,3:1,4:2,6:4}[ct]
    maxv = (1 << depth) - 1
    if ct == 3: maxv = len(plte) - 1
    if photo:
        px = [[[min(maxv, ((x * 7 + y * 3 + c * 50) * maxv // (w * 7 + h * 3 + 150)) ^ (random.random() < .02)) for c in range(ch)] for x in range(w)] for y in range(h)]
    else:
        px = [[[random.randint(0, maxv) for c in range(ch)] for x in range(w)] for y in range(h)]
    raw = bytearray()
    if not interlace:
        for y in range(h): raw += b'\0' + pack_row([s for p in px[y] for s in p], depth)
    else:
        for (x0, y0, dx, dy) in PASSES:
            xs = range(x0, w, dx); ys = range(y0, h, dy)
            if not len(xs) or not len(ys): continue
            for y in ys: raw += b'\0' + pack_row([s for x in xs for s in px[y][x]], depth)
    data = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, depth, ct, 0, 0, interlace))
    data += chunk(b'gAMA', struct.pack('>I', 45455))
    if plte: data += chunk(b'PLTE', bytes(v for c in plte for v in c))
    if trns is not None: data += chunk(b'tRNS', trns)
    data += chunk(b'pHYs', struct.pack('>IIB', 3000, 2000, 1))
    data += chunk(b'IDAT', zlib.compress(bytes(raw), 9)) + chunk(b'IEND', b'')
    open(os.path.join(out, name), 'wb').write(data)
for interlace in (0, 1):
    for (w, h) in ((13, 29), (1, 9), (40, 61)):
        tag = f'{w}x{h}_i{interlace}'
        for d in (1, 2, 4, 8, 16):
            write(f'g{d}_{tag}.png', w, h, 0, d, interlace)
            write(f'gt{d}_{tag}.png', w, h, 0, d, interlace, trns=struct.pack('>H', 1))
        for d in (8, 16):
            write(f'rgb{d}_{tag}.png', w, h, 2, d, interlace)
            write(f'rgbt{d}_{tag}.png', w, h, 2, d, interlace, trns=struct.pack('>HHH', 1, 2, 3))
            write(f'ga{d}_{tag}.png', w, h, 4, d, interlace)
            write(f'rgba{d}_{tag}.png', w, h, 6, d, interlace)
            write(f'photo{d}_{tag}.png', w, h, 2, d, interlace, photo=True)
        for d in (1, 2, 4, 8):
            n = min(1 << d, 200)
            pal = [(random.randint(0,255), random.randint(0,255), random.randint(0,255)) for _ in range(n)]
            write(f'p{d}_{tag}.png', w, h, 3, d, interlace, plte=pal)
            write(f'pt{d}_{tag}.png', w, h, 3, d, interlace, plte=pal, trns=bytes([0, 128][: n]))
            greypal = [(v, v, v) for v in range(0, 256, 256 // n)][:n]
            write(f'pg{d}_{tag}.png', w, h, 3, d, interlace, plte=greypal)
