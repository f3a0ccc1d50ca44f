#!/usr/bin/env python3
"""Writes the plug-in's own icons (SVG) and pictures (PNG) into resources/icons and resources/pictures.

Every icon is pure white (#FFFFFF, no opacity or gradient) on transparency so that components can
recolour it by replacing white; the check mark and the offline picture keep their own colours.
Run from anywhere: python3 resources/artwork/make_artwork.py
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ICONS = os.path.join(HERE, "..", "icons")
PICTURES = os.path.join(HERE, "..", "pictures")
W = "#FFFFFF"


def svg(name, width, height, body):
    text = (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
            f'viewBox="0 0 {width} {height}">\n{body}\n</svg>\n')
    with open(os.path.join(ICONS, name + ".svg"), "w") as f:
        f.write(text)


def stroke(d, width=1.5, colour=W, extra=""):
    return (f'  <path d="{d}" fill="none" stroke="{colour}" stroke-width="{width}" '
            f'stroke-linecap="round" stroke-linejoin="round"{extra}/>')


def dots(columns, rows, xs, ys, r=2):
    return "\n".join(f'  <circle cx="{x}" cy="{y}" r="{r}" fill="{W}"/>' for y in ys[:rows] for x in xs[:columns])


def f(v):
    return f"{v:.2f}".rstrip("0").rstrip(".")


# --- the eleven modifier icons ---------------------------------------------------------------
def modifier_icons():
    svg("icon_tapestop", 21, 18, "\n".join([
        f'  <rect x="0.75" y="0.75" width="19.5" height="16.5" rx="2.5" fill="none" stroke="{W}" stroke-width="1.5"/>',
        f'  <ellipse cx="6.75" cy="7" rx="2.25" ry="1.9" fill="none" stroke="{W}" stroke-width="1.5"/>',
        f'  <ellipse cx="14.25" cy="7" rx="2.25" ry="1.9" fill="none" stroke="{W}" stroke-width="1.5"/>',
        stroke("M4.75 17 L6.5 12.75 H14.5 L16.25 17"),
    ]))
    svg("icon_reverse", 18, 10, "\n".join([
        stroke("M1.75 3 H13.25 A2.75 2.75 0 0 1 13.25 8.5 H8.5"),
        stroke("M4.5 0.75 L1.75 3 L4.5 5.25"),
    ]))
    svg("icon_stutter8", 14, 14, dots(2, 2, [3, 11], [3, 11]))
    svg("icon_stutter12", 19, 12, dots(3, 2, [2.5, 9.5, 16.5], [3, 9]))
    svg("icon_stutter16", 19, 12, dots(4, 2, [2, 7, 12, 17], [3, 9]))
    two = "M{x0} {y1} C{x0} {y0a} {xa} {y0} {xm} {y0} C{xb} {y0} {x1} {y0a} {x1} {y1} C{x1} {y2} {xb} {y3} {xm} {y4} L{x0} {y5} H{x1}"

    def digit_two(x0, x1, top, bottom):
        xm = (x0 + x1) / 2
        h = bottom - top
        return two.format(x0=f(x0), x1=f(x1), xa=f(x0 + 0.6), xb=f(x1 - 0.6), xm=f(xm),
                          y0=f(top), y0a=f(top + 0.1 * h), y1=f(top + 0.27 * h), y2=f(top + 0.45 * h),
                          y3=f(top + 0.55 * h), y4=f(top + 0.66 * h), y5=f(bottom))

    svg("icon_doubletime", 14, 14, "\n".join([
        stroke("M0.75 6.75 L4.75 10.75 M4.75 6.75 L0.75 10.75"),
        stroke(digit_two(7.25, 13.25, 1.25, 12.75)),
    ]))
    svg("icon_halftime", 15, 14, "\n".join([
        stroke("M0.75 12.75 L5 1.25"),
        stroke(digit_two(8.25, 14.25, 1.25, 12.75)),
    ]))
    svg("icon_octaveup", 16, 17, "\n".join([
        stroke("M3 6 L8 1.25 L13 6"),
        stroke("M1 12.5 H6.5 M3.75 9.75 V15.25"),
        stroke("M9.75 10.5 L12 9 V15.75"),
    ]))
    svg("icon_octavedown", 16, 20, "\n".join([
        stroke("M1 5 H6.5"),
        stroke("M9.75 2.25 L12 0.75 V8"),
        stroke("M3 13.5 L8 18.5 L13 13.5"),
    ]))
    svg("icon_halftimeoctavedown", 18, 20, "\n".join([
        stroke("M1.75 8.5 L4.75 0.75"),
        stroke(digit_two(8.5, 14.5, 0.75, 8.5)),
        stroke("M4 13.5 L9 18.5 L14 13.5"),
    ]))
    svg("icon_chaos", 18, 18, "\n".join([
        stroke("M9 6.5 V1.25 M6.5 3.75 L9 1.25 L11.5 3.75"),
        stroke("M9 11.5 V16.75 M6.5 14.25 L9 16.75 L11.5 14.25"),
        stroke("M6.5 9 H1.25 M3.75 6.5 L1.25 9 L3.75 11.5"),
        stroke("M11.5 9 H16.75 M14.25 6.5 L16.75 9 L14.25 11.5"),
    ]))


# --- info, top-bar icons, check mark, offline picture -----------------------------------------
def other_icons():
    svg("icon_info", 14, 14, "\n".join([
        f'  <circle cx="7" cy="7" r="6.5" fill="none" stroke="{W}" stroke-width="1"/>',
        f'  <rect x="6.5" y="6" width="1" height="4" fill="{W}"/>',
        f'  <rect x="6.5" y="4" width="1" height="1" fill="{W}"/>',
    ]))
    svg("icon_magnifier", 20, 20, "\n".join([
        f'  <circle cx="8.54" cy="8.54" r="5.42" fill="none" stroke="{W}" stroke-width="1.5"/>',
        stroke("M12.71 12.71 L16.67 16.67", width=2),
    ]))
    svg("icon_play", 20, 20,
        f'  <path d="M7.92 6.85 L12.91 10 L7.92 13.15 Z" fill="{W}" stroke="{W}" stroke-width="1.5" stroke-linejoin="round"/>')
    svg("icon_help", 20, 20, "\n".join([
        f'  <circle cx="10.21" cy="10.21" r="6.875" fill="none" stroke="{W}" stroke-width="1.5"/>',
        stroke("M8.54 8.06 C8.54 7.1 9.3 6.46 10.21 6.46 C11.15 6.46 11.88 7.12 11.88 8 C11.88 9.1 10.21 9.5 10.21 11.25"),
        f'  <circle cx="10.21" cy="13.75" r="1.04" fill="{W}"/>',
    ]))
    # Gear: eight teeth, flat tips at r 6.8, valleys at r 5.2.
    cx = cy = 10.2
    points = []
    for i in range(8):
        base = i * math.pi / 4
        for angle, radius in ((-0.30, 5.2), (-0.17, 6.8), (0.17, 6.8), (0.30, 5.2)):
            a = base + angle
            points.append((cx + radius * math.sin(a), cy - radius * math.cos(a)))
    d = "M" + " L".join(f"{f(x)} {f(y)}" for x, y in points) + " Z"
    svg("icon_settings", 20, 20, "\n".join([
        stroke(d),
        f'  <circle cx="10.2" cy="10.2" r="2.29" fill="none" stroke="{W}" stroke-width="1.5"/>',
    ]))
    svg("checkmark", 16, 12,
        '  <polyline points="1,5.05 5.96774,10 15,1" fill="none" stroke="#171F2B" stroke-width="2"/>')
    cx, cy = 46.5, 69.0
    parts = []
    for r in (17.0, 34.0, 51.0):
        a = math.radians(50)
        x0, y0 = cx - r * math.sin(a), cy - r * math.cos(a)
        x1, y1 = cx + r * math.sin(a), cy - r * math.cos(a)
        parts.append(stroke(f"M{f(x0)} {f(y0)} A{f(r)} {f(r)} 0 0 1 {f(x1)} {f(y1)}", width=6))
    parts.append(f'  <circle cx="{f(cx)}" cy="{f(cy)}" r="5" fill="{W}"/>')
    parts.append('  <path d="M1.5 1.5 L91.5 77.5" fill="none" stroke="#FF0000" stroke-width="2" stroke-linecap="round"/>')
    svg("offline", 93, 80, "\n".join(parts))


# --- logotypes: the product name as stroked outlines ------------------------------------------
GLYPHS = {  # box height 10, (width, path)
    "T": (8, "M0 0 H8 M4 0 V10"),
    "E": (6.5, "M6.5 0 H0 V10 H6.5 M0 5 H5.5"),
    "S": (7, "M6.8 1.6 C6 0.5 4.9 0 3.5 0 C1.6 0 0.3 1 0.3 2.6 C0.3 6 7 4.1 7 7.4 C7 9 5.5 10 3.5 10 C2 10 0.8 9.4 0 8.3"),
    "I": (0, "M0 0 V10"),
    "V": (8, "M0 0 L4 10 L8 0"),
    "A": (8, "M0 10 L4 0 L8 10 M1.5 6.6 H6.5"),
    "N": (7.5, "M0 10 V0 L7.5 10 V0"),
    "O": (9, "M4.5 0 A4.5 5 0 1 1 4.5 10 A4.5 5 0 1 1 4.5 0 Z"),
    "R": (7, "M0 10 V0 H4.2 C6 0 7 1.2 7 2.8 C7 4.5 6 5.6 4.2 5.6 H0 M4 5.6 L7 10"),
    "L": (6.5, "M0 0 V10 H6.5"),
}


def word(text, gap=2.6):
    """Path pieces and total width of a word in glyph units."""
    x, pieces = 0.0, []
    for ch in text:
        w, d = GLYPHS[ch]
        pieces.append((x, d))
        x += w + gap
    return pieces, x - gap


def placed(text, left, top, scale, width):
    pieces, _ = word(text)
    return "\n".join(
        f'  <path transform="translate({f(left + x * scale)} {f(top)}) scale({f(scale)})" d="{d}" fill="none" '
        f'stroke="{W}" stroke-width="{f(width / scale)}" stroke-linecap="round" stroke-linejoin="round"/>'
        for x, d in pieces)


def logotypes():
    # Small: TESSIVANE across 84 x 13.
    stroke_w = 1.7
    _, units = word("TESSIVANE")
    scale = min((84 - stroke_w) / units, (13 - stroke_w) / 10)
    left = (84 - units * scale) / 2
    top = (13 - 10 * scale) / 2
    svg("logo_small", 84, 13, placed("TESSIVANE", left, top, scale, stroke_w))
    # Large: ORVEL above TESSIVANE across 116 x 25.
    stroke_w = 2.0
    scale = (116 - stroke_w) / units
    top = 25 - stroke_w / 2 - 10 * scale
    big = placed("TESSIVANE", (116 - units * scale) / 2, top, scale, stroke_w)
    _, orvel_units = word("ORVEL", gap=3.5)
    small_scale = 0.5
    pieces, _ = word("ORVEL", gap=3.5)
    orvel = "\n".join(
        f'  <path transform="translate({f((116 - orvel_units * small_scale) / 2 + x * small_scale)} 0.6) '
        f'scale({f(small_scale)})" d="{d}" fill="none" stroke="{W}" stroke-width="{f(1.1 / small_scale)}" '
        f'stroke-linecap="round" stroke-linejoin="round"/>'
        for x, d in pieces)
    svg("logo_large", 116, 25, orvel + "\n" + big)


# --- PNG pictures --------------------------------------------------------------------------
def write_png(path, width, height, pixel):
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(pixel(x, y))
    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as out:
        out.write(png)


def clamp(v):
    return 0 if v < 0 else 255 if v > 255 else int(v)


def rings_pixel(rings, glow_radius, ring_width, base=None):
    """Two cyan rings in a cyan glow; over `base` (RGB function) or on transparency."""
    def pixel(x, y):
        a_ring = a_glow = 0.0
        for cx, cy, r in rings:
            dist = abs(math.hypot(x - cx, y - cy) - r)
            a_ring = max(a_ring, max(0.0, 1.0 - max(0.0, dist - ring_width / 2)))
            a_glow = max(a_glow, math.exp(-(dist / glow_radius) ** 2) * 0.55)
        ring = (150, 246, 246)
        glow = (49, 198, 198)
        a = a_ring + a_glow * (1 - a_ring)
        if a <= 0.0:
            col = (0, 0, 0)
        else:
            col = tuple((ring[i] * a_ring + glow[i] * a_glow * (1 - a_ring)) / a for i in range(3))
        if base is None:
            return bytes((clamp(col[0]), clamp(col[1]), clamp(col[2]), clamp(a * 255)))
        b = base(x, y)
        return bytes((clamp(col[i] * a + b[i] * (1 - a)) for i in range(3))) + b"\xff"
    return pixel


def pictures():
    write_png(os.path.join(PICTURES, "update_rings.png"), 494, 424,
              rings_pixel([(200, 212, 120), (294, 212, 120)], 22.0, 6.0))

    def dark(x, y):
        t = y / 720
        v = 0.5 + 0.5 * math.cos(x / 1280 * math.pi)
        return (16 + 10 * v * (1 - t), 21 + 14 * v * (1 - t), 30 + 20 * v * (1 - t))

    base_rings = rings_pixel([(575, 300, 150), (705, 300, 150)], 28.0, 8.0, dark)

    def still(x, y):
        # A row of sixteen key capsules under the rings, as on the play screen.
        if 560 <= y <= 660:
            slot = (x - 152) / 62.0
            i = int(slot)
            if 0 <= slot < 16 and (slot - i) < 0.8:
                return b"\xe1\xe4\xea\xff" if (i % 5) != 2 else b"\x31\xc6\xc6\xff"
        return base_rings(x, y)

    write_png(os.path.join(PICTURES, "onboarding_still.png"), 1280, 720, still)


if __name__ == "__main__":
    os.makedirs(ICONS, exist_ok=True)
    os.makedirs(PICTURES, exist_ok=True)
    modifier_icons()
    other_icons()
    logotypes()
    pictures()
