#!/usr/bin/env python3
"""Checks a screenshot of the standalone application's window for the editor.

Finds the editor by matching rows of background.png anywhere on the screen (the window's title
bar and the standalone shell's notification bar sit above it, at places this checker does not
assume), then checks, relative to that origin:
  - every pixel outside the knob and the image display equals background.png exactly;
  - the knob's face over the background, and its indicator turned to "Taste" at its default 45;
  - the doubled image display's keyed picture, slid right by the default amount and jittered.
Exit status: 0 pass, 1 fail, 2 editor not (yet) on screen.
"""

import math
import subprocess
import sys

EDITOR_W, EDITOR_H = 1000, 651
KNOB_X, KNOB_Y, KNOB_SIZE = 400, 256, 200
DISPLAY_X, DISPLAY_Y = 731, 33
DEFAULT_ANGLE = -0.2356194          # "Taste" 45: 0.45 * 4.712388 - 2.356194 radians
CLEAR_OF_INDICATOR = 6.0            # pixels from the indicator's centre line
BLEND_TOLERANCE = 2                 # compositing rounding, per channel
INDICATOR_TOLERANCE = 24            # resampling of the turned indicator


def read_image(path, channels):
    size = subprocess.run(["identify", "-format", "%w %h", path + "[0]"],
                          check=True, capture_output=True, text=True).stdout.split()
    mode = "rgba" if channels == 4 else "rgb"
    data = subprocess.run(["convert", path + "[0]", "-depth", "8", mode + ":-"],
                          check=True, capture_output=True).stdout
    w, h = int(size[0]), int(size[1])
    assert len(data) == w * h * channels, path
    return w, h, data


def pixel(image, x, y, channels):
    w, _, data = image
    i = (y * w + x) * channels
    return data[i:i + channels]


def blend(dst, src):
    """src (r, g, b, a), straight alpha, over an opaque dst (r, g, b)."""
    a = src[3] / 255.0
    return tuple(round(s * a + d * (1.0 - a)) for s, d in zip(src[:3], dst))


def key(src):
    """The display's keying: alpha times 1 - t, t from the smallest channel above 0.85."""
    m = min(src[:3]) / 255.0
    t = (m - 0.85) / (1.0 - 0.85)
    factor = min(max(1.0 - t, 0.0), 1.0)
    return (src[0], src[1], src[2], min(255, round(factor * src[3])))


def distance_from_indicator(x, y, angle, centre=100.0, length=100.0):
    px, py = x + 0.5 - centre, y + 0.5 - centre
    ux, uy = math.sin(angle), -math.cos(angle)
    along = min(max(px * ux + py * uy, 0.0), length)
    return math.hypot(px - along * ux, py - along * uy)


def close(a, b, tolerance):
    return all(abs(p - q) <= tolerance for p, q in zip(a, b))


def find_editor(screen, background):
    """The origin where the background's most varied row, and every tenth row, appear."""
    sw, sh, sdata = screen
    bdata = background[2]

    def row(y, width=KNOB_X):       # columns left of the knob: never covered by a child
        return bdata[y * EDITOR_W * 3:(y * EDITOR_W + width) * 3]

    probe_y = max(range(EDITOR_H), key=lambda y: len({row(y)[i:i + 3] for i in range(0, KNOB_X * 3, 3)}))
    start = 0
    while True:
        i = sdata.find(row(probe_y), start)
        if i < 0:
            return None
        start = i + 1
        if i % 3:
            continue
        x, y = (i // 3) % sw, (i // 3) // sw - probe_y
        if y < 0 or x + EDITOR_W > sw or y + EDITOR_H > sh:
            continue
        if all(sdata[((y + r) * sw + x) * 3:((y + r) * sw + x + KNOB_X) * 3] == row(r)
               for r in range(0, EDITOR_H, 10)):
            return x, y


def main():
    screenshot, resources = sys.argv[1], sys.argv[2]
    screen = read_image(screenshot, 3)
    background = read_image(resources + "/background.png", 3)
    face = read_image(resources + "/knob.png", 4)
    indicator = read_image(resources + "/indicator.png", 4)
    picture = read_image(resources + "/doubledimage.png", 4)
    sw = screen[0]

    origin = find_editor(screen, background)
    if origin is None:
        print("editor not found on screen")
        return 2
    ox, oy = origin
    print(f"editor at ({ox}, {oy}) on a {sw} x {screen[1]} screen")

    failures = []

    # 1. The background, pixel for pixel, outside the knob and the display.
    display_w, display_h = picture[0] + 15, picture[1] + 8
    mismatches = 0
    for y in range(EDITOR_H):
        s = screen[2][((oy + y) * sw + ox) * 3:((oy + y) * sw + ox + EDITOR_W) * 3]
        b = background[2][y * EDITOR_W * 3:(y + 1) * EDITOR_W * 3]
        if s == b:
            continue
        for x in range(EDITOR_W):
            in_knob = KNOB_X <= x < KNOB_X + KNOB_SIZE and KNOB_Y <= y < KNOB_Y + KNOB_SIZE
            in_display = DISPLAY_X <= x < DISPLAY_X + display_w and DISPLAY_Y <= y < DISPLAY_Y + display_h
            if not (in_knob or in_display) and s[x * 3:x * 3 + 3] != b[x * 3:x * 3 + 3]:
                mismatches += 1
    if mismatches:
        failures.append(f"{mismatches} background pixels differ outside the knob and the display")

    # 2. The knob: its face over the background, the indicator at the default value.
    face_mismatches = 0
    for y in range(KNOB_SIZE):
        for x in range(KNOB_SIZE):
            if distance_from_indicator(x, y, DEFAULT_ANGLE) <= CLEAR_OF_INDICATOR:
                continue
            expected = blend(pixel(background, KNOB_X + x, KNOB_Y + y, 3), pixel(face, x, y, 4))
            if not close(pixel(screen, ox + KNOB_X + x, oy + KNOB_Y + y, 3), expected, BLEND_TOLERANCE):
                face_mismatches += 1
    if face_mismatches:
        failures.append(f"{face_mismatches} knob face pixels differ")

    c, s = math.cos(DEFAULT_ANGLE), math.sin(DEFAULT_ANGLE)
    for column in (1, 5):
        for row in range(10, 91, 10):
            dx, dy = column + 0.5 - 3.5, row + 0.5 - 100.0
            x = KNOB_X + math.floor(100.0 + c * dx - s * dy)
            y = KNOB_Y + math.floor(100.0 + s * dx + c * dy)
            expected = pixel(indicator, column, row, 4)[:3]
            actual = pixel(screen, ox + x, oy + y, 3)
            if not close(actual, expected, INDICATOR_TOLERANCE):
                failures.append(f"indicator texel ({column}, {row}) at editor ({x}, {y}): "
                                f"{tuple(actual)} vs {tuple(expected)}")

    # 3. The display: at amount 0.45 its picture lies 6 to 8 pixels right of the display's
    #    origin (7.15 plus up to +-1.35 of jitter, rounded) and 3 to 5 down; at rest (4, 4) it
    #    would be over the background's own figure.
    keyed = [key(pixel(picture, x, y, 4)) for y in range(picture[1]) for x in range(picture[0])]

    def display_mismatches(px, py):
        count = 0
        for y in range(display_h):
            for x in range(display_w):
                ex, ey = DISPLAY_X + x, DISPLAY_Y + y
                expected = pixel(background, ex, ey, 3)
                u, v = x - px, y - py
                if 0 <= u < picture[0] and 0 <= v < picture[1]:
                    expected = blend(expected, keyed[v * picture[0] + u])
                if not close(pixel(screen, ox + ex, oy + ey, 3), expected, BLEND_TOLERANCE):
                    count += 1
        return count

    candidates = {(px, py): display_mismatches(px, py) for px in (6, 7, 8) for py in (3, 4, 5)}
    best = min(candidates, key=candidates.get)
    print(f"display picture at display ({best[0]}, {best[1]}), {candidates[best]} pixels off")
    if candidates[best] > 0:
        failures.append(f"display picture matches no position the default amount allows "
                        f"(best {best}: {candidates[best]} pixels differ)")
    if display_mismatches(4, 4) == 0:
        failures.append("display picture sits at rest although the default amount is 0.45")

    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
