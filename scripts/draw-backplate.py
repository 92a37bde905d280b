#!/usr/bin/env python3
"""Draws the phaser panel's backplate, resources/images/Tovren_Backplate.png, at twice the panel's
base size (746 x 431) in the interface palette: a dark plate with the wells of the LFO column, the
notch display and the control area, and the bottom strip. Run from the repository root; needs numpy.

    python3 scripts/draw-backplate.py [output.png]
"""
import struct
import sys
import zlib

import numpy as np

SCALE = 2
WIDTH, HEIGHT = 746, 431

# Interface palette (QVXInterfaceDefines::Colors).
MONO_600 = (0x43, 0x4C, 0x5A)
MONO_700 = (0x35, 0x3D, 0x47)
MONO_800 = (0x28, 0x2C, 0x33)
MONO_900 = (0x1C, 0x1F, 0x24)
PURPS_200 = (0x8D, 0x7A, 0xFF)

ys, xs = np.mgrid[0:HEIGHT * SCALE, 0:WIDTH * SCALE].astype(np.float64)
xs = (xs + 0.5) / SCALE   # pixel centres in design coordinates
ys = (ys + 0.5) / SCALE
image = np.zeros((HEIGHT * SCALE, WIDTH * SCALE, 3))


def rounded_rect_distance(x, y, w, h, r):
    """Signed distance (design units) to a rounded rectangle; negative inside."""
    cx, cy = x + w / 2, y + h / 2
    qx = np.abs(xs - cx) - (w / 2 - r)
    qy = np.abs(ys - cy) - (h / 2 - r)
    outside = np.hypot(np.maximum(qx, 0), np.maximum(qy, 0))
    return outside + np.minimum(np.maximum(qx, qy), 0) - r


def coverage(distance):
    """Anti-aliased coverage of a shape from its signed distance, one device pixel wide."""
    return np.clip(0.5 - distance * SCALE, 0.0, 1.0)


def blend(mask, colour, alpha=1.0):
    a = (mask * alpha)[..., None]
    image[:] = image * (1 - a) + np.array(colour, dtype=np.float64) * a


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


# The plate: a soft vertical gradient, a hair lighter at the top.
t = (ys / HEIGHT)[..., None]
image[:] = np.array(mix(MONO_800, MONO_700, 0.25)) * (1 - t) + np.array(mix(MONO_800, MONO_900, 0.35)) * t

# Top bar (the preset bar lies over it).
blend(coverage(rounded_rect_distance(0, 0, WIDTH, 28, 8)), MONO_900, 0.55)
blend(coverage(np.abs(ys - 28.0) - 0.5), MONO_700, 0.8)


def well(x, y, w, h, r, fill, edge, fill_alpha=1.0):
    d = rounded_rect_distance(x, y, w, h, r)
    blend(coverage(d), fill, fill_alpha)
    # A one-pixel rim and a faint inner shade along the top edge.
    blend(coverage(np.abs(d + 0.5) - 0.5), edge, 0.9)
    shade = np.clip(1.0 - (ys - y) / 6.0, 0, 1) * coverage(d + 1.0)
    blend(shade, MONO_900, 0.35)


# LFO column, notch display, control area.
well(10, 35, 177, 356, 7, mix(MONO_800, MONO_700, 0.35), MONO_700)
well(196, 36, 458, 158, 10, MONO_900, MONO_700)
well(196, 202, 540, 189, 8, mix(MONO_800, MONO_700, 0.2), MONO_700)

# The notch display's guides: decades on the three-decade logarithmic axis, and the 0 dB line.
x0, w0, y0, h0 = 196.0, 458.0, 36.0, 158.0
inside = coverage(rounded_rect_distance(x0, y0, w0, h0, 10) + 1.0)
for hz in (100.0, 1000.0, 10000.0):
    c = np.log10((hz - 20.0) / 19980.0 * 999.0 + 1.0) / 3.0
    blend(coverage(np.abs(xs - (x0 + c * w0)) - 0.25) * inside, MONO_700, 0.7)
blend(coverage(np.abs(ys - (y0 + 0.5625 * (h0 + 1))) - 0.25) * inside, MONO_700, 0.7)

# Bottom strip with its divider; a violet accent under the dry/wet slot.
blend(coverage(rounded_rect_distance(0, 398, WIDTH, 33, 8) ) * (ys > 398), MONO_900, 0.45)
blend(coverage(np.abs(ys - 398.0) - 0.5), MONO_700, 0.9)
blend(coverage(rounded_rect_distance(WIDTH / 2 - 30, 427, 60, 1.5, 0.75)), PURPS_200, 0.6)

# Keep the plate's own corners transparent; the backplate component clips them anyway.
alpha = coverage(rounded_rect_distance(0, 0, WIDTH, HEIGHT, 8))
rgba = np.dstack([np.clip(np.round(image), 0, 255), np.round(alpha * 255)]).astype(np.uint8)


def write_png(path, pixels):
    height, width, _ = pixels.shape
    raw = b"".join(b"\x00" + pixels[row].tobytes() for row in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        out.write(chunk(b"IEND", b""))


write_png(sys.argv[1] if len(sys.argv) > 1 else "resources/images/Tovren_Backplate.png", rgba)
