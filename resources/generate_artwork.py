#!/usr/bin/env python3
"""Draws the editor's four pictures and writes them as PNG files.

    python3 resources/generate_artwork.py            # writes the PNGs beside this script
    python3 resources/generate_artwork.py --out DIR  # writes them into DIR
    python3 resources/generate_artwork.py --check    # re-reads the PNGs and checks what the editor relies on

Run by hand; the build embeds the committed PNG files and never runs this script.
Python 3 standard library only. Every random choice comes from a fixed seed, so a run on the same
machine reproduces the files byte for byte.

Pictures (sizes and positions are fixed by the editor's layout):
    knob.png          200 x 200  pale peach disc, transparent outside it, centred at (100, 100)
    indicator.png       7 x 100  the pointer the knob turns about its bottom centre
    doubledimage.png  220 x 178  a cartoon character on pure white (the display keys white away)
    background.png   1000 x 651  white ground with speckles, lettering, the knob's disc at (400, 256)
                                 and the same character at (735, 37)

Drawing model: every shape is a signed distance function (negative inside, in pixels) with a
bounding box. Coverage is found by 4 x 4 supersampling, but only for pixels that lie within a pixel
of an edge; blocks and pixels far from every edge are classified from one sample, which is valid
because the distance functions grow by at most about one pixel per pixel.
"""

import argparse
import math
import os
import random
import struct
import sys
import zlib

# ---------------------------------------------------------------------------------------------
# PNG files
# ---------------------------------------------------------------------------------------------

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
BYTES_PER_PIXEL = 4  # 8-bit RGBA


def _chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def _filter_row(kind, row, prev):
    bpp = BYTES_PER_PIXEL
    n = len(row)
    if kind == 0:
        return bytes(row)
    out = bytearray(n)
    for i in range(n):
        a = row[i - bpp] if i >= bpp else 0
        b = prev[i]
        if kind == 1:
            p = a
        elif kind == 2:
            p = b
        elif kind == 3:
            p = (a + b) >> 1
        else:
            p = _paeth(a, b, prev[i - bpp] if i >= bpp else 0)
        out[i] = (row[i] - p) & 0xFF
    return bytes(out)


def encode_png(width, height, rgba):
    """rgba: bytes of width * height * 4. Colour type 6, depth 8, no interlace, zlib level 9.
    Tries libpng's adaptive heuristic (per row, the filter whose output has the smallest sum of
    |signed byte|) and each single filter type, and keeps whichever compresses smallest."""
    stride = width * BYTES_PER_PIXEL
    rows = [rgba[y * stride:(y + 1) * stride] for y in range(height)]
    filtered = [[] for _ in range(5)]
    prev = bytes(stride)
    for row in rows:
        for kind in range(5):
            filtered[kind].append(bytes([kind]) + _filter_row(kind, row, prev))
        prev = row
    adaptive = []
    for y in range(height):
        options = [filtered[kind][y] for kind in range(5)]
        adaptive.append(min(options, key=lambda f: sum(v if v < 128 else 256 - v for v in f[1:])))
    best = None
    for choice in [adaptive] + filtered:
        data = zlib.compress(b"".join(choice), 9)
        if best is None or len(data) < len(best):
            best = data
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return PNG_SIGNATURE + _chunk(b"IHDR", ihdr) + _chunk(b"IDAT", best) + _chunk(b"IEND", b"")


def decode_png(blob):
    """Reads back what encode_png writes (8-bit RGBA, not interlaced). Returns (header, rgba)."""
    if blob[:8] != PNG_SIGNATURE:
        raise ValueError("not a PNG file")
    pos, header, idat = 8, None, b""
    while pos < len(blob):
        (length,) = struct.unpack(">I", blob[pos:pos + 4])
        kind = blob[pos + 4:pos + 8]
        data = blob[pos + 8:pos + 8 + length]
        (crc,) = struct.unpack(">I", blob[pos + 8 + length:pos + 12 + length])
        if zlib.crc32(kind + data) & 0xFFFFFFFF != crc:
            raise ValueError("bad CRC in chunk %r" % kind)
        if kind == b"IHDR":
            w, h, depth, ctype, comp, filt, interlace = struct.unpack(">IIBBBBB", data)
            header = dict(width=w, height=h, depth=depth, colour_type=ctype,
                          compression=comp, filter=filt, interlace=interlace)
        elif kind == b"IDAT":
            idat += data
        pos += 12 + length
    if header is None or header["depth"] != 8 or header["colour_type"] != 6:
        raise ValueError("expected 8-bit RGBA")
    raw = zlib.decompress(idat)
    w, h = header["width"], header["height"]
    stride = w * BYTES_PER_PIXEL
    bpp = BYTES_PER_PIXEL
    out = bytearray(stride * h)
    prev = bytearray(stride)
    for y in range(h):
        kind = raw[y * (stride + 1)]
        line = raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)]
        cur = bytearray(stride)
        for i in range(stride):
            a = cur[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            p = (0, a, b, (a + b) >> 1, _paeth(a, b, c))[kind]
            cur[i] = (line[i] + p) & 0xFF
        out[y * stride:(y + 1) * stride] = cur
        prev = cur
    return header, bytes(out)


# ---------------------------------------------------------------------------------------------
# Canvas: straight (not premultiplied) RGBA in floats, colour 0..255, alpha 0..1
# ---------------------------------------------------------------------------------------------

class Canvas:
    def __init__(self, width, height, colour=(255, 255, 255), alpha=1.0):
        self.w, self.h = width, height
        n = width * height
        self.r = [float(colour[0])] * n
        self.g = [float(colour[1])] * n
        self.b = [float(colour[2])] * n
        self.a = [float(alpha)] * n

    def blend(self, i, colour, a):
        """Paints colour with opacity a over pixel i (Porter-Duff 'over')."""
        if a <= 0.0:
            return
        if a >= 1.0:
            self.r[i], self.g[i], self.b[i], self.a[i] = colour[0], colour[1], colour[2], 1.0
            return
        below = self.a[i] * (1.0 - a)
        total = a + below
        self.r[i] = (colour[0] * a + self.r[i] * below) / total
        self.g[i] = (colour[1] * a + self.g[i] * below) / total
        self.b[i] = (colour[2] * a + self.b[i] * below) / total
        self.a[i] = total

    def composite(self, other, ox, oy, alpha_of=None):
        """Paints another canvas over this one with its top-left corner at (ox, oy).
        alpha_of(r, g, b, a) may replace the other canvas's alpha (used for keying)."""
        for y in range(other.h):
            ty = y + oy
            if not 0 <= ty < self.h:
                continue
            for x in range(other.w):
                tx = x + ox
                if not 0 <= tx < self.w:
                    continue
                j = y * other.w + x
                col = (other.r[j], other.g[j], other.b[j])
                a = other.a[j] if alpha_of is None else alpha_of(col[0], col[1], col[2], other.a[j])
                self.blend(ty * self.w + tx, col, a)

    def to_bytes(self):
        out = bytearray(self.w * self.h * 4)
        for i in range(self.w * self.h):
            out[4 * i] = _byte(self.r[i])
            out[4 * i + 1] = _byte(self.g[i])
            out[4 * i + 2] = _byte(self.b[i])
            out[4 * i + 3] = _byte(self.a[i] * 255.0)
        return bytes(out)


def _byte(v):
    v = int(math.floor(v + 0.5))
    return 0 if v < 0 else 255 if v > 255 else v


# ---------------------------------------------------------------------------------------------
# Shapes: signed distance in pixels (negative inside) plus a bounding box (x0, y0, x1, y1)
# ---------------------------------------------------------------------------------------------

class Shape:
    def __init__(self, sdf, bbox):
        self.sdf = sdf
        self.bbox = bbox

    def clipped_by(self, other):
        a, b = self.sdf, other.sdf
        box = (max(self.bbox[0], other.bbox[0]), max(self.bbox[1], other.bbox[1]),
               min(self.bbox[2], other.bbox[2]), min(self.bbox[3], other.bbox[3]))
        return Shape(lambda x, y: max(a(x, y), b(x, y)), box)

    def moved(self, dx, dy):
        a = self.sdf
        return Shape(lambda x, y: a(x - dx, y - dy),
                     (self.bbox[0] + dx, self.bbox[1] + dy, self.bbox[2] + dx, self.bbox[3] + dy))

    def minus(self, other):
        a, b = self.sdf, other.sdf
        return Shape(lambda x, y: max(a(x, y), -b(x, y)), self.bbox)


def circle(cx, cy, r):
    return Shape(lambda x, y: math.hypot(x - cx, y - cy) - r, (cx - r, cy - r, cx + r, cy + r))


def polygon(points):
    """Exact signed distance to a closed polygon (even-odd inside test)."""
    edges = []
    n = len(points)
    for k in range(n):
        ax, ay = points[k]
        bx, by = points[(k + 1) % n]
        ex, ey = bx - ax, by - ay
        ll = ex * ex + ey * ey
        edges.append((ax, ay, bx, by, ex, ey, 1.0 / ll if ll > 0 else 0.0))

    def sdf(x, y):
        best = 1e30
        inside = False
        for ax, ay, bx, by, ex, ey, inv in edges:
            px, py = x - ax, y - ay
            t = (px * ex + py * ey) * inv
            if t < 0.0:
                t = 0.0
            elif t > 1.0:
                t = 1.0
            dx, dy = px - ex * t, py - ey * t
            d2 = dx * dx + dy * dy
            if d2 < best:
                best = d2
            if (ay > y) != (by > y) and x < ax + (y - ay) * ex / ey:
                inside = not inside
        d = math.sqrt(best)
        return -d if inside else d

    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    return Shape(sdf, (min(xs), min(ys), max(xs), max(ys)))


def ellipse_points(cx, cy, rx, ry, rotation=0.0, count=72):
    c, s = math.cos(rotation), math.sin(rotation)
    pts = []
    for k in range(count):
        t = 2.0 * math.pi * k / count
        ex, ey = rx * math.cos(t), ry * math.sin(t)
        pts.append((cx + ex * c - ey * s, cy + ex * s + ey * c))
    return pts


def ellipse(cx, cy, rx, ry, rotation=0.0):
    return polygon(ellipse_points(cx, cy, rx, ry, rotation))


def catmull_rom(points, closed=False, step=1.0):
    """Samples a smooth curve through the points, about `step` pixels apart."""
    pts = list(points)
    n = len(pts)
    if n < 3:
        return pts
    out = []
    segments = n if closed else n - 1
    for k in range(segments):
        p0 = pts[(k - 1) % n] if closed or k > 0 else pts[0]
        p1 = pts[k]
        p2 = pts[(k + 1) % n]
        p3 = pts[(k + 2) % n] if closed or k + 2 < n else pts[-1]
        length = math.hypot(p2[0] - p1[0], p2[1] - p1[1])
        steps = max(2, int(length / step))
        for j in range(steps):
            t = j / steps
            t2, t3 = t * t, t * t * t
            out.append(tuple(0.5 * ((2 * p1[i]) + (-p0[i] + p2[i]) * t
                                    + (2 * p0[i] - 5 * p1[i] + 4 * p2[i] - p3[i]) * t2
                                    + (-p0[i] + 3 * p1[i] - 3 * p2[i] + p3[i]) * t3)
                             for i in range(2)))
    if not closed:
        out.append(pts[-1])
    return out


def subdivide(points, step=1.0):
    """The polyline through the points, with its straight runs cut about `step` pixels apart so a
    brush profile can vary along them."""
    out = []
    for (ax, ay), (bx, by) in zip(points, points[1:]):
        steps = max(1, int(math.hypot(bx - ax, by - ay) / step))
        out.extend((ax + (bx - ax) * j / steps, ay + (by - ay) * j / steps) for j in range(steps))
    out.append(points[-1])
    return out


def blob(points):
    """A closed smooth outline through the points."""
    return polygon(catmull_rom(points, closed=True))


def stroke(points, radius, profile=None, smooth=True, contrast=0.0):
    """A brush stroke along the points, `radius` pixels wide either side at its fullest.
    profile(s, length) scales the half-width at distance s (pixels) along a stroke of that length.
    contrast thins the stroke where it runs horizontally, as a flat brush held upright does
    (0: even width, 0.4: horizontals 40 % thinner than verticals)."""
    pts = catmull_rom(points) if smooth and len(points) > 2 else subdivide(points)
    lengths = [0.0]
    for k in range(1, len(pts)):
        lengths.append(lengths[-1] + math.hypot(pts[k][0] - pts[k - 1][0], pts[k][1] - pts[k - 1][1]))
    total = lengths[-1]
    rs = []
    for k, l in enumerate(lengths):
        ax, ay = pts[max(0, k - 1)]
        bx, by = pts[min(len(pts) - 1, k + 1)]
        span = math.hypot(bx - ax, by - ay)
        horizontal = ((bx - ax) / span) ** 2 if span > 0 else 0.0
        rs.append(radius * (profile(l, total) if profile else 1.0) * (1.0 - contrast * horizontal))
    segs = []
    for k in range(len(pts) - 1):
        ax, ay = pts[k]
        bx, by = pts[k + 1]
        ex, ey = bx - ax, by - ay
        ll = ex * ex + ey * ey
        segs.append((ax, ay, ex, ey, 1.0 / ll if ll > 0 else 0.0, rs[k], rs[k + 1] - rs[k]))

    def sdf(x, y):
        best = 1e30
        for ax, ay, ex, ey, inv, r0, dr in segs:
            px, py = x - ax, y - ay
            t = (px * ex + py * ey) * inv
            if t < 0.0:
                t = 0.0
            elif t > 1.0:
                t = 1.0
            dx, dy = px - ex * t, py - ey * t
            d = math.sqrt(dx * dx + dy * dy) - (r0 + dr * t)
            if d < best:
                best = d
        return best

    rmax = max(rs)
    xs = [p[0] for p in pts]
    ys = [p[1] for p in pts]
    return Shape(sdf, (min(xs) - rmax, min(ys) - rmax, max(xs) + rmax, max(ys) + rmax))


def brush(start=0.35, end=0.2, touch_px=1e9, lift_px=1e9):
    """A tapering brush: thin (`start`, `end` of full width) where it touches down and lifts off.
    The taper takes a share of the stroke's length but at most touch_px / lift_px pixels, so short
    and long strokes of one letter keep the same weight."""
    def profile(s, length):
        rise_len = min(0.18 * length, touch_px)
        fall_len = min(0.3 * length, lift_px)
        rise = min(1.0, s / rise_len) if rise_len > 0 else 1.0
        fall = min(1.0, (length - s) / fall_len) if fall_len > 0 else 1.0
        return (start + (1.0 - start) * math.sin(rise * math.pi / 2)) * \
               (end + (1.0 - end) * math.sin(fall * math.pi / 2))
    return profile


# ---------------------------------------------------------------------------------------------
# Rasterising
# ---------------------------------------------------------------------------------------------

SUPERSAMPLE = 4  # 4 x 4 samples per edge pixel
_OFFSETS = [((i + 0.5) / SUPERSAMPLE, (j + 0.5) / SUPERSAMPLE)
            for j in range(SUPERSAMPLE) for i in range(SUPERSAMPLE)]
BLOCK = 4  # pixels per side of the blocks that are classified from their centre alone
_BLOCK_MARGIN = BLOCK * 0.75 + 1.0  # half the block's diagonal plus slack for inexact distances
_PIXEL_MARGIN = 1.0  # half a pixel's diagonal plus slack


def paint(cv, shape, layers):
    """layers: (threshold, colour, opacity) painted in order; each covers where sdf < threshold.
    An outlined shape is [(0, outline), (-width, fill)]: the outline lies just inside the edge."""
    t_hi = max(l[0] for l in layers)
    t_lo = min(l[0] for l in layers)
    x0 = max(0, int(math.floor(shape.bbox[0] + min(0.0, t_hi))) - 2)
    y0 = max(0, int(math.floor(shape.bbox[1] + min(0.0, t_hi))) - 2)
    x1 = min(cv.w, int(math.ceil(shape.bbox[2] + max(0.0, t_hi))) + 2)
    y1 = min(cv.h, int(math.ceil(shape.bbox[3] + max(0.0, t_hi))) + 2)
    sdf = shape.sdf
    for by in range(y0, y1, BLOCK):
        for bx in range(x0, x1, BLOCK):
            d = sdf(bx + BLOCK * 0.5, by + BLOCK * 0.5)
            if d - t_hi > _BLOCK_MARGIN:
                continue
            whole = d - t_lo < -_BLOCK_MARGIN
            for py in range(by, min(by + BLOCK, y1)):
                for px in range(bx, min(bx + BLOCK, x1)):
                    i = py * cv.w + px
                    if whole:
                        for t, colour, opacity in layers:
                            cv.blend(i, colour, opacity)
                        continue
                    dc = sdf(px + 0.5, py + 0.5)
                    samples = None
                    for t, colour, opacity in layers:
                        e = dc - t
                        if e > _PIXEL_MARGIN:
                            continue
                        if e < -_PIXEL_MARGIN:
                            cv.blend(i, colour, opacity)
                            continue
                        if samples is None:
                            samples = [sdf(px + ox, py + oy) for ox, oy in _OFFSETS]
                        cover = sum(1 for s in samples if s < t) / len(samples)
                        cv.blend(i, colour, opacity * cover)


def fill(cv, shape, colour, opacity=1.0):
    paint(cv, shape, [(0.0, colour, opacity)])


def outlined(cv, shape, colour, outline, width):
    paint(cv, shape, [(0.0, outline, 1.0), (-width, colour, 1.0)])


def soft(cv, shape, colour, opacity, feather):
    """A soft-edged wash: full opacity well inside, fading to nothing over `feather` pixels."""
    x0 = max(0, int(shape.bbox[0] - feather) - 1)
    y0 = max(0, int(shape.bbox[1] - feather) - 1)
    x1 = min(cv.w, int(shape.bbox[2] + feather) + 2)
    y1 = min(cv.h, int(shape.bbox[3] + feather) + 2)
    for py in range(y0, y1):
        for px in range(x0, x1):
            d = shape.sdf(px + 0.5, py + 0.5)
            t = min(1.0, max(0.0, 0.5 - d / feather))
            a = opacity * t * t * (3.0 - 2.0 * t)
            if a > 0.0:
                cv.blend(py * cv.w + px, colour, a)


# ---------------------------------------------------------------------------------------------
# Knob face and indicator
# ---------------------------------------------------------------------------------------------

KNOB_SIZE = 200
KNOB_CENTRE = 100.0
KNOB_RADIUS = 98.0
KNOB_RIM = 2.5  # width of the rim's fade to transparent, pixels
KNOB_FACE = (254.0, 222.0, 167.0)
KNOB_LOW = (255.0, 238.0, 206.0)  # the lighter tone towards the lower edge
KNOB_EDGE = (236.0, 194.0, 134.0)  # a faint deeper band just inside the rim
KNOB_EDGE_WIDTH = 5.0  # pixels
KNOB_EDGE_STRENGTH = 0.35


def draw_knob():
    cv = Canvas(KNOB_SIZE, KNOB_SIZE, alpha=0.0)
    for py in range(KNOB_SIZE):
        for px in range(KNOB_SIZE):
            alpha = 0.0
            for ox, oy in _OFFSETS:
                r = math.hypot(px + ox - KNOB_CENTRE, py + oy - KNOB_CENTRE)
                alpha += min(1.0, max(0.0, (KNOB_RADIUS - r) / KNOB_RIM))
            alpha /= len(_OFFSETS)
            if alpha <= 0.0:
                continue
            # Light from below: the face brightens smoothly over its lower third.
            v = (py + 0.5 - KNOB_CENTRE) / KNOB_RADIUS
            k = min(1.0, max(0.0, (v - 0.3) / 0.7))
            k = k * k * (3.0 - 2.0 * k)
            colour = [KNOB_FACE[c] + (KNOB_LOW[c] - KNOB_FACE[c]) * k for c in range(3)]
            r = math.hypot(px + 0.5 - KNOB_CENTRE, py + 0.5 - KNOB_CENTRE)
            e = min(1.0, max(0.0, (r - (KNOB_RADIUS - KNOB_EDGE_WIDTH)) / (KNOB_EDGE_WIDTH - 1.0)))
            e = KNOB_EDGE_STRENGTH * e * e * (3.0 - 2.0 * e)
            i = py * KNOB_SIZE + px
            cv.r[i], cv.g[i], cv.b[i] = (colour[c] + (KNOB_EDGE[c] - colour[c]) * e for c in range(3))
            cv.a[i] = alpha
    return cv


INDICATOR_WIDTH = 7
INDICATOR_HEIGHT = 100
INDICATOR_OCHRE_COLUMNS = 4
INDICATOR_OCHRE = (204.0, 153.0, 40.0)
INDICATOR_BROWN = (120.0, 70.0, 30.0)
INDICATOR_TOP_SHADE = 0.82  # brightness of the top row relative to the bottom row


def draw_indicator():
    cv = Canvas(INDICATOR_WIDTH, INDICATOR_HEIGHT)
    for py in range(INDICATOR_HEIGHT):
        shade = INDICATOR_TOP_SHADE + (1.0 - INDICATOR_TOP_SHADE) * py / (INDICATOR_HEIGHT - 1)
        for px in range(INDICATOR_WIDTH):
            base = INDICATOR_OCHRE if px < INDICATOR_OCHRE_COLUMNS else INDICATOR_BROWN
            i = py * INDICATOR_WIDTH + px
            cv.r[i], cv.g[i], cv.b[i] = base[0] * shade, base[1] * shade, base[2] * shade
    return cv


# ---------------------------------------------------------------------------------------------
# The character (head and shoulders) on white
# ---------------------------------------------------------------------------------------------

CHARACTER_WIDTH = 220
CHARACTER_HEIGHT = 178

# Every colour of the figure keeps its smallest channel at or below 216, so the display's keying
# (which fades only lighter pixels) leaves the whole figure opaque and removes just the white ground.
INK = (40.0, 30.0, 30.0)
SKIN = (246.0, 196.0, 150.0)
SKIN_SHADE = (222.0, 160.0, 118.0)
HAIR = (196.0, 92.0, 42.0)
HAIR_DARK = (136.0, 56.0, 26.0)
EYE_WHITE = (240.0, 236.0, 216.0)
IRIS = (70.0, 128.0, 96.0)
PUPIL = (30.0, 24.0, 24.0)
GLINT = (250.0, 250.0, 214.0)
MOUTH = (120.0, 34.0, 38.0)
TONGUE = (226.0, 104.0, 100.0)
TEETH = (242.0, 238.0, 214.0)
BLUSH = (240.0, 120.0, 110.0)
FRECKLE = (196.0, 120.0, 84.0)
NOSE = (240.0, 176.0, 134.0)
NOSE_LIGHT = (250.0, 214.0, 178.0)
JUMPER = (62.0, 118.0, 150.0)
JUMPER_RIB = (46.0, 92.0, 122.0)
SHIRT = (232.0, 214.0, 150.0)
OUTLINE = 2.4  # main outline width, pixels
DETAIL = 1.8  # outline width of the smaller features, pixels


def draw_character():
    cv = Canvas(CHARACTER_WIDTH, CHARACTER_HEIGHT)
    cx = 110.0

    # Shoulders in a jumper, cut off in a soft curve above the bottom edge.
    body = blob([(16, 168), (20, 152), (36, 140), (66, 132), (92, 128), (128, 128), (154, 132),
                 (184, 140), (200, 152), (204, 168), (170, 172), (110, 173), (50, 172)])
    outlined(cv, body, JUMPER, INK, OUTLINE)
    # Sleeve seams.
    for pts in ([(48, 138), (52, 152), (50, 168)], [(172, 138), (168, 152), (170, 168)]):
        fill(cv, stroke(pts, 1.2, brush(0.4, 0.3)), JUMPER_RIB)
    # Shirt showing in the V of the jumper.
    v_neck = polygon([(88, 128), (132, 128), (110, 164)])
    outlined(cv, v_neck, SHIRT, INK, DETAIL)
    # Neck.
    neck = blob([(94, 104), (126, 104), (127, 126), (118, 138), (102, 138), (93, 126)])
    outlined(cv, neck, SKIN, INK, OUTLINE)
    fill(cv, ellipse(cx, 118, 20, 9).clipped_by(neck), SKIN_SHADE)
    # Rib band along the V, then the shirt collar's points lying over it.
    for pts in ([(86, 127), (110, 166)], [(134, 127), (110, 166)]):
        paint(cv, stroke(pts, 4.2, smooth=False), [(0.0, INK, 1.0), (-DETAIL, JUMPER_RIB, 1.0)])
    collar_l = blob([(95, 126), (108, 136), (102, 152), (90, 136)])
    collar_r = blob([(125, 126), (130, 136), (118, 152), (112, 136)])
    outlined(cv, collar_l, SHIRT, INK, DETAIL)
    outlined(cv, collar_r, SHIRT, INK, DETAIL)

    # Ears, behind the head.
    for ex, tilt in ((60.0, 0.25), (160.0, -0.25)):
        outlined(cv, ellipse(ex, 84, 11, 15, tilt), SKIN, INK, OUTLINE)
        inner = [(ex + (3 if ex < cx else -3), 76), (ex + (-2 if ex < cx else 2), 84),
                 (ex + (3 if ex < cx else -3), 92)]
        paint(cv, stroke(inner, 1.0, brush(0.5, 0.5)), [(0.0, SKIN_SHADE, 1.0)])
        paint(cv, stroke(inner, 1.4, brush(0.4, 0.4)), [(0.0, INK, 0.8)])

    # Head.
    head = blob([(110, 20), (142, 26), (158, 50), (161, 80), (155, 104), (138, 122), (110, 130),
                 (82, 122), (65, 104), (59, 80), (62, 50), (78, 26)])
    outlined(cv, head, SKIN, INK, OUTLINE)

    # Cheeks.
    for bx in (80.0, 140.0):
        soft(cv, ellipse(bx, 100, 8, 5), BLUSH, 0.35, 6.0)

    # Freckles.
    for fx, fy in ((74, 94), (79, 91), (84, 95), (136, 95), (141, 91), (146, 94)):
        fill(cv, circle(fx, fy, 1.1), FRECKLE)

    # Hair: a rounded mop with a tufted fringe, over the top of the head.
    hair = blob([(56, 78), (54, 54), (62, 32), (80, 17), (104, 10), (130, 11), (152, 21), (166, 40),
                 (167, 64), (163, 80), (157, 66), (154, 52), (146, 46), (140, 56), (130, 44),
                 (120, 56), (110, 42), (98, 55), (88, 42), (78, 56), (70, 48), (64, 64)])
    outlined(cv, hair, HAIR, INK, OUTLINE)
    # Strands, and two tufts sticking up.
    for pts in ([(76, 26), (90, 20), (104, 22)], [(120, 14), (136, 18), (148, 30)],
                [(66, 44), (72, 34), (84, 30)], [(152, 40), (156, 50)],
                [(96, 34), (110, 30), (124, 34)]):
        paint(cv, stroke(pts, 1.0, brush(0.3, 0.2)), [(0.0, HAIR_DARK, 1.0)])
    for pts in ([(106, 13), (103, 8), (98, 4.5)], [(113, 12), (115, 7), (120, 3.5)]):
        paint(cv, stroke(pts, 2.8, brush(1.0, 0.2)), [(0.0, INK, 1.0), (-1.5, HAIR, 1.0)])

    # Eyebrows.
    for pts in ([(78, 62), (88, 56), (100, 59)], [(120, 59), (132, 56), (142, 62)]):
        paint(cv, stroke(pts, 3.0, brush(0.5, 0.3)),
              [(0.0, INK, 1.0), (-1.2, HAIR_DARK, 1.0)])

    # Eyes: white, iris, pupil, two glints, and a heavier upper lid.
    for ex in (90.0, 130.0):
        look = 2.0 if ex < cx else -1.0  # irises turned a little inwards: he looks at the viewer
        eye = ellipse(ex, 80, 10.5, 12.5)
        outlined(cv, eye, EYE_WHITE, INK, DETAIL)
        fill(cv, circle(ex + look, 82, 7.0).clipped_by(eye), IRIS)
        fill(cv, circle(ex + look, 82, 3.8), PUPIL)
        fill(cv, circle(ex + look + 2.4, 79.2, 2.1), GLINT)
        fill(cv, circle(ex + look - 2.6, 85.4, 1.0), GLINT)
        lid = [(ex - 11, 80), (ex - 6, 69.5), (ex + 6, 69.5), (ex + 11, 80)]
        paint(cv, stroke(lid, 1.9, brush(0.6, 0.6)), [(0.0, INK, 1.0)])

    # Nose: a rounded button with a touch of shade.
    nose = ellipse(cx + 1, 96, 7.5, 6.0)
    outlined(cv, nose, NOSE, INK, DETAIL)
    fill(cv, circle(cx + 3, 94, 1.8), NOSE_LIGHT)

    # Open smile with tongue and upper teeth.
    top = catmull_rom([(90, 108), (110, 113), (130, 108)])
    bottom = catmull_rom([(130, 108), (122, 122), (110, 126), (98, 122), (90, 108)])
    mouth = polygon(top[:-1] + bottom[:-1])
    paint(cv, mouth, [(0.0, INK, 1.0), (-DETAIL, MOUTH, 1.0)])
    inside = Shape(lambda x, y: mouth.sdf(x, y) + DETAIL, mouth.bbox)
    fill(cv, ellipse(cx + 1, 126, 13, 8).clipped_by(inside), TONGUE)
    fill(cv, ellipse(cx, 111.5, 17, 5.5).clipped_by(inside), TEETH)
    # The lips' outline again, over the tongue and teeth.
    fill(cv, mouth.minus(inside), INK)
    # Dimples at the corners of the smile.
    for pts in ([(86, 104), (88, 109), (87, 113)], [(134, 104), (132, 109), (133, 113)]):
        paint(cv, stroke(pts, 0.9), [(0.0, INK, 1.0)])

    return cv


# ---------------------------------------------------------------------------------------------
# Lettering: a small brush alphabet, letters in units of the cap height (y 0 top, 1 baseline)
# ---------------------------------------------------------------------------------------------

# Each letter: (advance width, [strokes]); a stroke is (smooth, [(x, y), ...]).
LETTERS = {
    "T": (0.66, [(False, [(0.0, 0.06), (0.64, 0.0)]), (False, [(0.33, 0.03), (0.31, 1.0)])]),
    "i": (0.24, [(False, [(0.1, 0.46), (0.09, 1.0)]), (False, [(0.08, 0.22), (0.13, 0.24)])]),
    "l": (0.30, [(True, [(0.11, 0.0), (0.1, 0.6), (0.11, 0.92), (0.24, 1.0)])]),
    "v": (0.52, [(False, [(0.0, 0.45), (0.23, 1.0)]), (False, [(0.23, 1.0), (0.48, 0.43)])]),
    "a": (0.54, [(True, [(0.38, 0.55), (0.22, 0.45), (0.05, 0.6), (0.05, 0.9), (0.2, 1.0), (0.38, 0.84)]),
                 (True, [(0.40, 0.45), (0.39, 0.8), (0.41, 0.97), (0.5, 1.0)])]),
    "r": (0.44, [(False, [(0.06, 0.46), (0.06, 1.0)]),
                 (True, [(0.06, 0.7), (0.14, 0.52), (0.28, 0.45), (0.40, 0.5)])]),
    "O": (0.86, [(True, [(0.44, 0.02), (0.12, 0.14), (0.02, 0.5), (0.14, 0.88), (0.42, 1.0),
                         (0.70, 0.88), (0.80, 0.5), (0.68, 0.12), (0.42, 0.02), (0.28, 0.08)])]),
    "s": (0.42, [(True, [(0.36, 0.51), (0.2, 0.45), (0.05, 0.54), (0.1, 0.69), (0.3, 0.76),
                         (0.37, 0.9), (0.2, 1.0), (0.02, 0.93)])]),
    "p": (0.50, [(False, [(0.06, 0.45), (0.06, 1.3)]),
                 (True, [(0.06, 0.58), (0.22, 0.45), (0.41, 0.58), (0.41, 0.86), (0.22, 1.0), (0.07, 0.9)])]),
    "e": (0.48, [(True, [(0.06, 0.74), (0.40, 0.71), (0.37, 0.51), (0.21, 0.45), (0.05, 0.6),
                         (0.06, 0.9), (0.23, 1.0), (0.41, 0.92)])]),
    "n": (0.50, [(False, [(0.06, 0.46), (0.06, 1.0)]),
                 (True, [(0.06, 0.64), (0.2, 0.47), (0.36, 0.5), (0.39, 0.7), (0.39, 1.0)])]),
    "A": (0.66, [(False, [(0.0, 1.0), (0.31, 0.0)]), (False, [(0.31, 0.0), (0.62, 1.0)]),
                 (False, [(0.14, 0.64), (0.49, 0.62)])]),
    "S": (0.62, [(True, [(0.54, 0.12), (0.3, 0.0), (0.06, 0.1), (0.08, 0.36), (0.32, 0.5), (0.56, 0.64),
                         (0.54, 0.9), (0.28, 1.0), (0.0, 0.88)])]),
    "E": (0.56, [(False, [(0.05, 0.0), (0.05, 1.0)]), (False, [(0.05, 0.02), (0.48, 0.0)]),
                 (False, [(0.05, 0.5), (0.38, 0.49)]), (False, [(0.05, 0.99), (0.50, 1.0)])]),
}


LETTER_CONTRAST = 0.45


def letter_shapes(text, x, y, cap, weight, rng, slant=0.12, tracking=0.06):
    """Shapes of the text's brush strokes, cap height `cap` pixels, top-left at (x, y). Each stroke
    gets its own small wobble in position, thickness and taper so the letters look hand-painted."""
    shapes = []
    pen = x
    for ch in text:
        width, strokes = LETTERS[ch]
        lift = (rng.random() - 0.5) * 0.05 * cap
        tilt = (rng.random() - 0.5) * 0.06
        for smooth, pts in strokes:
            mapped = []
            for px, py in pts:
                jx = (rng.random() - 0.5) * 0.025 * cap
                jy = (rng.random() - 0.5) * 0.025 * cap
                sx = px + slant * (1.0 - py) + tilt * (py - 0.5)
                mapped.append((pen + sx * cap + jx, y + lift + py * cap + jy))
            start = 0.45 + rng.random() * 0.35
            end = 0.15 + rng.random() * 0.25
            thick = weight * (0.9 + rng.random() * 0.2)
            profile = brush(start, end, 0.22 * cap, 0.3 * cap)
            shapes.append(stroke(mapped, thick, profile, smooth, LETTER_CONTRAST))
        pen += (width + tracking) * cap
    return shapes, pen


# ---------------------------------------------------------------------------------------------
# Background
# ---------------------------------------------------------------------------------------------

BACKGROUND_WIDTH = 1000
BACKGROUND_HEIGHT = 651
KNOB_ORIGIN = (400, 256)
CHARACTER_ORIGIN = (735, 37)
SPECKLE_COUNT = 1400
SPECKLE_SEED = 0x71A5
LETTERING_SEED = 0x0B5E
NAME_INK = (168.0, 52.0, 40.0)
NAME_SHADOW = (250.0, 212.0, 158.0)
NAME_SHADOW_OFFSET = (4.0, 3.0)
LABEL_INK = (92.0, 58.0, 40.0)
SHADOW = (110.0, 70.0, 40.0)


def display_alpha(r, g, b, a):
    """The editor's keying of the display picture: smallest channel <= 216 stays opaque, white
    turns transparent, lighter pixels in between fade linearly."""
    m = min(_byte(r), _byte(g), _byte(b)) / 255.0
    t = (m - 0.85) / 0.15
    return a * (1.0 - min(1.0, max(0.0, t)))


def draw_background(knob, character):
    cv = Canvas(BACKGROUND_WIDTH, BACKGROUND_HEIGHT)
    kx, ky = KNOB_ORIGIN
    chx, chy = CHARACTER_ORIGIN

    # Where speckles must not fall: under the character's silhouette (with a margin) and the disc.
    keep_clear = set()
    margin = 4
    for y in range(character.h):
        for x in range(character.w):
            j = y * character.w + x
            if display_alpha(character.r[j], character.g[j], character.b[j], 1.0) > 0.02:
                for dy in (-margin, 0, margin):
                    for dx in (-margin, 0, margin):
                        keep_clear.add((chx + x + dx, chy + y + dy))

    rng = random.Random(SPECKLE_SEED)
    placed = 0
    while placed < SPECKLE_COUNT:
        x = rng.random() * BACKGROUND_WIDTH
        y = rng.random() * BACKGROUND_HEIGHT
        if math.hypot(x - (kx + KNOB_CENTRE), y - (ky + KNOB_CENTRE)) < KNOB_RADIUS + 12:
            continue
        if (int(x), int(y)) in keep_clear:
            continue
        hue = rng.random()
        sat = 0.22 + rng.random() * 0.3
        val = 0.93 + rng.random() * 0.07
        colour = _hsv(hue, sat, val)
        r = 0.6 + rng.random() ** 2 * 1.6
        opacity = 0.55 + rng.random() * 0.45
        shape = circle(x, y, r)
        if rng.random() < 0.35:  # an occasional splat of two drops
            a = rng.random() * 2 * math.pi
            shape2 = circle(x + math.cos(a) * r * 1.2, y + math.sin(a) * r * 1.2, r * 0.6)
            s1, s2 = shape.sdf, shape2.sdf
            shape = Shape(lambda px, py: min(s1(px, py), s2(px, py)),
                          (x - 2.5 * r, y - 2.5 * r, x + 2.5 * r, y + 2.5 * r))
        fill(cv, shape, colour, opacity)
        placed += 1

    # Lettering.
    rng = random.Random(LETTERING_SEED)
    shapes, _ = letter_shapes("TilvarOspen", 44, 40, 66.0, 5.2, rng)
    for s in shapes:
        fill(cv, s.moved(*NAME_SHADOW_OFFSET), NAME_SHADOW)
    for s in shapes:
        fill(cv, s, NAME_INK)
    label_cap = 26.0
    tracking = 0.16
    _, right = letter_shapes("TASTE", 0, 0, label_cap, 2.2, random.Random(1), 0.0, tracking)
    label_x = kx + KNOB_CENTRE - (right - tracking * label_cap) / 2.0
    shapes, _ = letter_shapes("TASTE", label_x, 478, label_cap, 2.2, rng, 0.0, tracking)
    for s in shapes:
        fill(cv, s, LABEL_INK)

    # The knob's soft shadow, then the very disc of knob.png over it.
    soft(cv, circle(kx + KNOB_CENTRE + 4, ky + KNOB_CENTRE + 7, KNOB_RADIUS - 3), SHADOW, 0.36, 14.0)
    cv.composite(knob, kx, ky)

    # The character, keyed as the display keys it, so the display at rest lies exactly over it.
    cv.composite(character, chx, chy, display_alpha)
    return cv


def _hsv(h, s, v):
    i = int(h * 6) % 6
    f = h * 6 - int(h * 6)
    p, q, t = v * (1 - s), v * (1 - s * f), v * (1 - s * (1 - f))
    r, g, b = ((v, t, p), (q, v, p), (p, v, t), (p, q, v), (t, p, v), (v, p, q))[i]
    return (r * 255.0, g * 255.0, b * 255.0)


# ---------------------------------------------------------------------------------------------
# Checks of what the editor relies on
# ---------------------------------------------------------------------------------------------

EXPECTED_SIZES = {
    "background.png": (BACKGROUND_WIDTH, BACKGROUND_HEIGHT),
    "doubledimage.png": (CHARACTER_WIDTH, CHARACTER_HEIGHT),
    "knob.png": (KNOB_SIZE, KNOB_SIZE),
    "indicator.png": (INDICATOR_WIDTH, INDICATOR_HEIGHT),
}


def check(directory):
    failures = []
    images = {}
    for name, (w, h) in EXPECTED_SIZES.items():
        with open(os.path.join(directory, name), "rb") as f:
            blob_ = f.read()
        header, rgba = decode_png(blob_)
        images[name] = (header, rgba)
        if (header["width"], header["height"]) != (w, h):
            failures.append("%s: size %dx%d" % (name, header["width"], header["height"]))
        if header["depth"] != 8 or header["colour_type"] != 6 or header["interlace"] != 0:
            failures.append("%s: not 8-bit RGBA without interlace" % name)
        print("%-17s %5d x %-4d %7d bytes" % (name, w, h, len(blob_)))

    def px(name, x, y):
        header, rgba = images[name]
        i = 4 * (y * header["width"] + x)
        return tuple(rgba[i:i + 4])

    for name in ("background.png", "doubledimage.png", "indicator.png"):
        if any(a != 255 for a in images[name][1][3::4]):
            failures.append("%s: not fully opaque" % name)
    w, h = EXPECTED_SIZES["doubledimage.png"]
    edge = [(x, 0) for x in range(w)] + [(x, h - 1) for x in range(w)] + \
           [(0, y) for y in range(h)] + [(w - 1, y) for y in range(h)]
    if any(px("doubledimage.png", x, y) != (255, 255, 255, 255) for x, y in edge):
        failures.append("doubledimage.png: an edge pixel is not pure white")
    for x, y in ((0, 0), (199, 0), (0, 199), (199, 199)):
        if px("knob.png", x, y)[3] != 0:
            failures.append("knob.png: corner (%d, %d) not transparent" % (x, y))
    centre = px("knob.png", 100, 100)
    if centre[3] != 255 or max(abs(centre[k] - (254, 222, 167)[k]) for k in range(3)) > 2:
        failures.append("knob.png: centre %r" % (centre,))
    # The background holds the same disc and the same character.
    kx, ky = KNOB_ORIGIN
    for x, y in ((100, 100), (60, 60), (150, 120)):
        if px("background.png", kx + x, ky + y)[:3] != px("knob.png", x, y)[:3]:
            failures.append("background.png: disc differs at (%d, %d)" % (x, y))
    chx, chy = CHARACTER_ORIGIN
    same = total = 0
    for y in range(h):
        for x in range(w):
            c = px("doubledimage.png", x, y)
            if min(c[:3]) <= 216:
                total += 1
                same += px("background.png", chx + x, chy + y)[:3] == c[:3]
    if total == 0 or same != total:
        failures.append("background.png: character differs in %d of %d pixels" % (total - same, total))
    for f in failures:
        print("FAIL:", f)
    print("all checks passed" if not failures else "%d check(s) failed" % len(failures))
    return not failures


# ---------------------------------------------------------------------------------------------

def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--out", default=here, help="directory for the PNG files")
    parser.add_argument("--check", action="store_true", help="check the PNG files in --out")
    args = parser.parse_args(argv)
    if args.check:
        return 0 if check(args.out) else 1

    knob = draw_knob()
    indicator = draw_indicator()
    character = draw_character()
    background = draw_background(knob, character)
    for name, cv in (("knob.png", knob), ("indicator.png", indicator),
                     ("doubledimage.png", character), ("background.png", background)):
        data = encode_png(cv.w, cv.h, cv.to_bytes())
        with open(os.path.join(args.out, name), "wb") as f:
            f.write(data)
        print("wrote %s (%d bytes)" % (name, len(data)))
    return 0 if check(args.out) else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
