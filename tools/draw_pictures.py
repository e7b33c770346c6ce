#!/usr/bin/python3
"""Draws the pictures that the screen saver carries besides the panorama.

    tools/draw_pictures.py [output folder]      (default: assets/ of this tree)

Writes notice-medium.jpg and notice-low.jpg (610x80, the quality notices),
help.jpg (650x286, the chart of keys, mouse and wheel) and icon.jpg (48x48,
the program icon). The outputs are kept in the repository, so building the
program needs neither Python nor PIL; run this again only to change a picture.

Needs Python 3 with PIL (Debian: python3-pil) and DejaVu Sans from Debian's
fonts-dejavu-core, which covers every Turkish letter. The drawing is
deterministic: the same fonts and PIL give the same files.
"""

import math
import os
import sys

from PIL import Image, ImageDraw, ImageFilter, ImageFont

FONT_DIR = "/usr/share/fonts/truetype/dejavu"

# Shapes are drawn this many times larger and scaled down, for smooth edges.
# Text is drawn at its final size, where FreeType's hinting keeps it crisp.
SUPERSAMPLE = 4


def font(name, size):
    return ImageFont.truetype(os.path.join(FONT_DIR, name + ".ttf"), size)


def text_width(draw, text, face):
    return draw.textlength(text, font=face)


def vertical_gradient(size, top, bottom):
    """An RGB image of the given size that fades from top to bottom."""
    width, height = size
    column = Image.new("RGB", (1, height))
    for y in range(height):
        t = y / max(1, height - 1)
        column.putpixel((0, y), tuple(round(a + (b - a) * t) for a, b in zip(top, bottom)))
    return column.resize((width, height), Image.NEAREST)


def rounded_mask(size, radius, inset=0.0):
    """A smooth-edged mask of a rounded rectangle that fills `size`, shrunk by
    `inset` pixels on every side."""
    width, height = size
    big = Image.new("L", (width * SUPERSAMPLE, height * SUPERSAMPLE), 0)
    s = SUPERSAMPLE
    ImageDraw.Draw(big).rounded_rectangle(
        (inset * s, inset * s, (width - inset) * s - 1, (height - inset) * s - 1),
        radius=max(0.0, radius - inset) * s,
        fill=255,
    )
    return big.resize(size, Image.BOX)


def subtract_mask(a, b):
    """Mask a with mask b taken away."""
    out = Image.new("L", a.size)
    out.putdata([max(0, x - y) for x, y in zip(a.getdata(), b.getdata())])
    return out


def paste_colour(image, box, colour, mask):
    image.paste(Image.new("RGB", mask.size, colour), box[:2], mask)


def shade(colour, factor):
    """Lighter (factor > 1) or darker (factor < 1) version of a colour."""
    if factor >= 1:
        return tuple(round(c + (255 - c) * (factor - 1)) for c in colour)
    return tuple(round(c * factor) for c in colour)


# ---------------------------------------------------------------- key caps

CAP_HEIGHT = 20
CAP_FACE = ("DejaVuSans-Bold", 10)

PLAIN_CAP = (246, 247, 249)
CAP_COLOURS = {
    "green": (46, 160, 67),
    "red": (214, 57, 48),
    "blue": (45, 100, 214),
    "yellow": (245, 196, 40),
}


def cap_width(draw, label):
    face = font(*CAP_FACE)
    return max(CAP_HEIGHT + 4, round(text_width(draw, label, face)) + 10)


def draw_cap(image, x, y, label, colour=PLAIN_CAP, width=None):
    """A key cap: a small rounded key with a lighter top face and its label."""
    draw = ImageDraw.Draw(image)
    w = width or cap_width(draw, label)
    h = CAP_HEIGHT
    dark_text = sum(colour) / 3 > 150
    body = Image.new("RGB", (w, h))
    body.paste(vertical_gradient((w, h), shade(colour, 1.18), shade(colour, 0.86)))
    # The key's lower lip, a little darker, so that the cap reads as a key.
    lip = rounded_mask((w, h), 4)
    base = Image.new("RGB", (w, h), shade(colour, 0.70))
    image.paste(base, (x, y), lip)
    top = rounded_mask((w, h - 2), 4)
    image.paste(body.crop((0, 0, w, h - 2)), (x, y), top)
    edge = shade(colour, 0.45) if not dark_text else (120, 130, 142)
    outline = subtract_mask(rounded_mask((w, h), 4), rounded_mask((w, h), 4, 1))
    paste_colour(image, (x, y), edge, outline)
    face = font(*CAP_FACE)
    tw = text_width(draw, label, face)
    ink = (40, 44, 52) if dark_text else (255, 255, 255)
    # Centre on the cap's top face (the lip takes the bottom two pixels).
    draw.text((x + (w - tw) / 2, y + (h - 2) / 2), label, font=face, fill=ink, anchor="lm")
    return w


def draw_arrow_cap(image, x, y, direction):
    """A key cap with a drawn arrow: crisper than a font's arrow at this size."""
    w = CAP_HEIGHT + 4
    draw_cap(image, x, y, "", PLAIN_CAP, w)
    s = SUPERSAMPLE
    layer = Image.new("L", (w * s, CAP_HEIGHT * s), 0)
    d = ImageDraw.Draw(layer)
    cx, cy = w * s / 2, (CAP_HEIGHT - 2) * s / 2
    head, shaft, half = 4.0 * s, 3.5 * s, 4.0 * s
    # An arrow pointing up, turned afterwards.
    points = [(0, -head - shaft / 2), (half, -shaft / 2 + 0.5 * s), (1.1 * s, -shaft / 2 + 0.5 * s),
              (1.1 * s, head), (-1.1 * s, head), (-1.1 * s, -shaft / 2 + 0.5 * s),
              (-half, -shaft / 2 + 0.5 * s)]
    angle = {"up": 0, "right": 90, "down": 180, "left": 270}[direction]
    a = math.radians(angle)
    turned = [(cx + px * math.cos(a) - py * math.sin(a), cy + px * math.sin(a) + py * math.cos(a))
              for px, py in points]
    d.polygon(turned, fill=255)
    mask = layer.resize((w, CAP_HEIGHT), Image.BOX)
    paste_colour(image, (x, y), (40, 44, 52), mask)
    return w


def draw_mouse(image, x, y, wheel=False):
    """A small mouse, 16x22: buttons, and the wheel marked when asked."""
    s = SUPERSAMPLE
    w, h = 16, 22
    layer = Image.new("RGBA", (w * s, h * s), (0, 0, 0, 0))
    d = ImageDraw.Draw(layer)
    body = (1 * s, 1 * s, (w - 1) * s - 1, (h - 1) * s - 1)
    d.rounded_rectangle(body, radius=7 * s, fill=(250, 251, 252, 255), outline=(60, 68, 80, 255),
                        width=int(1.4 * s))
    d.line((1 * s, 9 * s, (w - 1) * s, 9 * s), fill=(60, 68, 80, 255), width=int(1.2 * s))
    d.line((w * s / 2, 1 * s, w * s / 2, 9 * s), fill=(60, 68, 80, 255), width=int(1.2 * s))
    if wheel:
        d.rounded_rectangle((w * s / 2 - 2 * s, 3 * s, w * s / 2 + 2 * s, 8.5 * s), radius=2 * s,
                            fill=(45, 100, 214, 255))
    else:
        d.rectangle((1.7 * s, 1.7 * s, w * s / 2 - 0.6 * s, 8.4 * s), fill=(45, 100, 214, 120))
    small = layer.resize((w, h), Image.BOX)
    image.paste(small, (x, y), small)


# ---------------------------------------------------------------- notices

NOTICE_SIZE = (610, 80)

NOTICES = {
    "notice-medium.jpg": {
        "accent": (230, 160, 40),
        "bars": 2,
        "lines": [
            "Görüntüleyici orta kalitede çalışıyor.",
            "Ekran kartınız OpenGL'i yüksek kalitede desteklemiyor olabilir.",
            "The viewer is running in medium quality.",
            "Your graphics card may not support OpenGL at high quality.",
        ],
    },
    "notice-low.jpg": {
        "accent": (222, 88, 60),
        "bars": 1,
        "lines": [
            "Görüntüleyici düşük kalitede çalışıyor.",
            "Ekran kartınız OpenGL'i yüksek kalitede desteklemiyor olabilir.",
            "The viewer is running in low quality.",
            "Your graphics card may not support OpenGL at high quality.",
        ],
    },
}


def draw_quality_bars(image, box, filled, colour):
    """Three rising bars, as a signal meter: `filled` of them solid."""
    left, top, right, bottom = box
    s = SUPERSAMPLE
    w, h = right - left, bottom - top
    layer = Image.new("RGBA", (w * s, h * s), (0, 0, 0, 0))
    d = ImageDraw.Draw(layer)
    bar_w, gap = 8, 5
    total = 3 * bar_w + 2 * gap
    x0 = (w - total) / 2
    tallest = 12 + 2 * 9
    floor = (h + tallest) / 2  # the bars stand centred in the box
    for i in range(3):
        bar_h = 12 + i * 9
        bx = x0 + i * (bar_w + gap)
        rect = (bx * s, (floor - bar_h) * s, (bx + bar_w) * s - 1, floor * s - 1)
        if i < filled:
            d.rounded_rectangle(rect, radius=1.5 * s, fill=colour + (255,))
        else:
            d.rounded_rectangle(rect, radius=1.5 * s, outline=colour + (200,), width=int(1.5 * s))
    small = layer.resize((w, h), Image.BOX)
    image.paste(small, (left, top), small)


def draw_notice(notice):
    """A dark band: the quality meter on the left, two Turkish lines over two
    English ones on the right."""
    width, height = NOTICE_SIZE
    image = vertical_gradient(NOTICE_SIZE, (38, 52, 68), (24, 33, 44))
    draw = ImageDraw.Draw(image)
    accent = notice["accent"]

    # Left: the accent band with the quality meter.
    band = 78
    image.paste(vertical_gradient((band, height), shade(accent, 0.55), shade(accent, 0.35)), (0, 0))
    draw.line((band, 0, band, height), fill=accent)
    draw_quality_bars(image, (0, 8, band, height - 8), notice["bars"], (255, 244, 225))

    # Frame: a dark outer line and a faint inner highlight.
    draw.rectangle((0, 0, width - 1, height - 1), outline=(14, 20, 27))
    draw.line((band + 1, 1, width - 2, 1), fill=(70, 88, 108))

    # Text: Turkish above, English below a thin rule.
    tr_first, tr_second, en_first, en_second = notice["lines"]
    bold = font("DejaVuSans-Bold", 13)
    regular = font("DejaVuSans", 12)
    x = band + 14
    pitch = 16
    y = 4
    draw.text((x, y), tr_first, font=bold, fill=(255, 255, 255))
    draw.text((x, y + pitch), tr_second, font=regular, fill=(214, 224, 234))
    rule_y = y + 2 * pitch + 3
    draw.line((x, rule_y, width - 14, rule_y), fill=(66, 82, 100))
    y = rule_y + 3
    draw.text((x, y), en_first, font=bold, fill=shade(accent, 1.35))
    draw.text((x, y + pitch), en_second, font=regular, fill=(176, 192, 208))

    widest = max(text_width(draw, line, bold) for line in notice["lines"])
    assert x + widest < width - 8, "notice text does not fit"
    return image


# ---------------------------------------------------------------- help chart

HELP_SIZE = (650, 286)
# The settings window shows only this top-left part of the help picture: the
# chart of keys lies inside it; mouse and wheel close the picture below it.
HELP_SHOWN = (647, 239)

INK = (33, 40, 50)
INK_ENGLISH = (92, 104, 118)
HEADING = (45, 100, 170)


def draw_entry(image, draw, x, y, text_x, caps, turkish, english):
    """One row of the chart: key caps from x, then the Turkish words in bold
    and the English beside them."""
    cx = x
    for cap in caps:
        if isinstance(cap, tuple) and cap[0] == "arrow":
            cx += draw_arrow_cap(image, cx, y, cap[1]) + 3
        elif isinstance(cap, tuple):
            cx += draw_cap(image, cx, y, cap[0], CAP_COLOURS[cap[1]]) + 3
        else:
            cx += draw_cap(image, cx, y, cap) + 3
    bold = font("DejaVuSans-Bold", 12)
    regular = font("DejaVuSans", 12)
    mid = y + (CAP_HEIGHT - 2) / 2
    draw.text((text_x, mid), turkish, font=bold, fill=INK, anchor="lm")
    tw = text_width(draw, turkish, bold)
    draw.text((text_x + tw + 5, mid), "·", font=regular, fill=INK_ENGLISH, anchor="lm")
    draw.text((text_x + tw + 14, mid), english, font=regular, fill=INK_ENGLISH, anchor="lm")
    return text_x + tw + 14 + text_width(draw, english, regular)


def draw_heading(draw, x, y, right, turkish, english):
    face = font("DejaVuSans-Bold", 11)
    draw.text((x, y), turkish, font=face, fill=HEADING, anchor="ls")
    tw = text_width(draw, turkish, face)
    draw.text((x + tw + 6, y), english, font=font("DejaVuSans", 11), fill=(120, 146, 180),
              anchor="ls")
    draw.line((x, y + 3, right, y + 3), fill=(200, 212, 226))


def draw_help():
    """Title band; the keys in two columns (view on the left, window and light
    on the right); mouse and wheel in a closing line at the bottom."""
    width, height = HELP_SIZE
    image = Image.new("RGB", HELP_SIZE, (247, 249, 251))
    draw = ImageDraw.Draw(image)

    # Title band.
    title_h = 30
    image.paste(vertical_gradient((width, title_h), (44, 62, 82), (30, 44, 60)), (0, 0))
    title = font("DejaVuSans-Bold", 15)
    draw.text((14, title_h / 2), "Tuşlar", font=title, fill=(255, 255, 255), anchor="lm")
    tw = text_width(draw, "Tuşlar", title)
    draw.text((14 + tw + 8, title_h / 2), "Keys", font=font("DejaVuSans", 14),
              fill=(170, 190, 212), anchor="lm")
    caption = "Quindral Ekran Koruyucusu"
    small = font("DejaVuSans", 11)
    draw.text((HELP_SHOWN[0] - 12 - text_width(draw, caption, small), title_h / 2), caption,
              font=small, fill=(170, 190, 212), anchor="lm")

    pitch = 26
    heading_gap = 21
    right_edge = {}

    # Left column: moving the view.
    lx, ltext, lright = 14, 104, 318
    y = title_h + 20
    draw_heading(draw, lx, y, lright, "Görünüm", "View")
    y += 8
    rows = [
        (["F2"], "En geniş görünüm", "Widest view"),
        ([("arrow", "up"), ("arrow", "down")], "Yukarı, aşağı", "Up, down"),
        ([("arrow", "left"), ("arrow", "right")], "Sola, sağa", "Left, right"),
        (["Home"], "Daralt", "Tighten"),
        (["End"], "Genişlet", "Widen"),
        (["Page Up"], "Yakınlaştır", "Zoom in"),
        (["Page Down"], "Uzaklaştır", "Zoom out"),
    ]
    for caps, turkish, english in rows:
        right_edge[turkish] = draw_entry(image, draw, lx, y, ltext, caps, turkish, english)
        y += pitch
    left_bottom = y - pitch + CAP_HEIGHT

    # Right column: the window, then the light.
    rx, rtext, rright = 330, 440, HELP_SHOWN[0] - 12
    y = title_h + 20
    draw_heading(draw, rx, y, rright, "Pencere", "Window")
    y += 8
    for caps, turkish, english in [
        (["F1"], "Yardım", "Help"),
        (["F9"], "Geri", "Back"),
        (["F10"], "Çıkış", "Exit"),
    ]:
        right_edge[turkish] = draw_entry(image, draw, rx, y, rtext, caps, turkish, english)
        y += pitch
    y += heading_gap - 8
    draw_heading(draw, rx, y, rright, "Işık", "Light")
    y += 8
    colours = [("F4", "green"), ("F5", "red"), ("F6", "blue"), ("F7", "yellow")]
    for caps, turkish, english in [
        (["F3"], "Gerçek görünüm", "Real view"),
        (colours, "Renkli ışık", "Colour light"),
        (["F8"], "Loş ışık", "Low light"),
    ]:
        right_edge[turkish] = draw_entry(image, draw, rx, y, rtext, caps, turkish, english)
        y += pitch
    right_bottom = y - pitch + CAP_HEIGHT

    for turkish, edge in right_edge.items():
        limit = lright if edge < rx else rright
        assert edge <= limit, f"help row '{turkish}' is {edge - limit:.0f} px too wide"
    assert max(left_bottom, right_bottom) <= HELP_SHOWN[1] - 3, "keys run below the shown part"

    # The closing band: mouse and wheel.
    band_top = HELP_SHOWN[1] + 3
    draw.line((14, band_top, width - 15, band_top), fill=(200, 212, 226))
    mid = (band_top + height) // 2
    bold = font("DejaVuSans-Bold", 12)
    regular = font("DejaVuSans", 12)
    items = [
        (False, "Fare: etrafa bak", "Mouse: look around"),
        (True, "Tekerlek: yakınlaştır, uzaklaştır", "Wheel: zoom"),
    ]
    icon_w, dot_gap, english_gap = 24, 5, 14

    def item_width(turkish, english):
        return icon_w + text_width(draw, turkish, bold) + english_gap + text_width(
            draw, english, regular)

    widths = [item_width(t, e) for _, t, e in items]
    gap = width - 2 * 14 - sum(widths)
    assert gap >= 20, "mouse and wheel lines do not fit side by side"
    x = 14
    for (wheel, turkish, english), item_w in zip(items, widths):
        draw_mouse(image, round(x), mid - 11, wheel)
        tx = x + icon_w
        draw.text((tx, mid), turkish, font=bold, fill=INK, anchor="lm")
        tw = text_width(draw, turkish, bold)
        draw.text((tx + tw + dot_gap, mid), "·", font=regular, fill=INK_ENGLISH, anchor="lm")
        draw.text((tx + tw + english_gap, mid), english, font=regular, fill=INK_ENGLISH,
                  anchor="lm")
        x += item_w + gap

    # A thin frame around the whole chart.
    draw.rectangle((0, 0, width - 1, height - 1), outline=(30, 44, 60))
    return image


# ---------------------------------------------------------------- icon

ICON_SIZE = 48


def landscape(u, v):
    """The colour of a small made-up panorama at longitude u (0..1 around) and
    latitude v (0 straight down .. 1 straight up)."""
    horizon = 0.5 + 0.035 * math.sin(u * 2 * math.pi * 3 + 0.7)
    # Tree line: a row of rounded crowns of varying height above the horizon.
    crowns = 14
    k = u * crowns
    i = math.floor(k)
    f = k - i
    rise = 0.08 + 0.05 * (((i * 37) % 11) / 10)
    crown = rise * math.sqrt(max(0.0, 1 - (2 * f - 1) ** 2))
    if v < horizon:
        # Ground: meadow green fading to brown straight below.
        t = (horizon - v) / horizon
        grass = (86, 150, 60)
        earth = (104, 82, 50)
        path = abs(((u * 2 + 0.25) % 1.0) - 0.5) < 0.05 * (1 - t) + 0.01
        if path and t < 0.9:
            return (196, 176, 130)
        return tuple(round(g + (e - g) * t) for g, e in zip(grass, earth))
    if v < horizon + crown:
        shade_t = (v - horizon) / max(crown, 1e-6)
        return tuple(round(c) for c in (28 + 40 * shade_t, 96 + 50 * shade_t, 44 + 20 * shade_t))
    # Sky: deep blue overhead, pale at the horizon, with a sun.
    t = (v - horizon) / (1 - horizon)
    sky = tuple(round(a + (b - a) * t ** 0.7) for a, b in zip((190, 222, 246), (44, 110, 200)))
    du = min(abs(u - 0.62), 1 - abs(u - 0.62)) * 2 * math.pi
    dv = (v - 0.72) * math.pi
    d = math.hypot(du * math.cos(dv), dv)
    if d < 0.16:
        return (255, 244, 200)
    if d < 0.32:
        glow = (0.32 - d) / 0.16
        return tuple(round(c + (255 - c) * 0.6 * glow) for c in sky)
    return sky


def draw_icon():
    """A small globe wrapped in the made-up panorama, lit from the upper left,
    drawn eight times larger and scaled down."""
    s = 8
    size = ICON_SIZE * s
    image = Image.new("RGB", (size, size))
    centre = (size - 1) / 2
    radius = size * 0.46
    tilt = math.radians(22)  # seen a little from above, so the horizon curves
    turn = math.radians(-35)
    light = (-0.45, 0.55, 0.70)
    ln = math.sqrt(sum(c * c for c in light))
    light = tuple(c / ln for c in light)
    pixels = image.load()
    for py in range(size):
        for px in range(size):
            x = (px - centre) / radius
            y = (centre - py) / radius
            r2 = x * x + y * y
            if r2 > 1.0:
                # Around the globe: deep navy, darker towards the corners.
                d = math.sqrt(r2) * 0.46
                t = min(1.0, d / 0.75)
                pixels[px, py] = tuple(round(a + (b - a) * t) for a, b in zip((52, 72, 104),
                                                                              (18, 26, 40)))
                continue
            z = math.sqrt(1.0 - r2)
            # Undo the tilt about the x axis to find the point on the globe.
            gy = y * math.cos(tilt) + z * math.sin(tilt)
            gz = -y * math.sin(tilt) + z * math.cos(tilt)
            lon = (math.atan2(x, gz) + turn) / (2 * math.pi) % 1.0
            lat = math.asin(max(-1.0, min(1.0, gy))) / math.pi + 0.5
            colour = landscape(lon, lat)
            # Diffuse light, a darker rim and a highlight: it reads as a ball.
            lambert = max(0.0, x * light[0] + y * light[1] + z * light[2])
            lit = 0.55 + 0.55 * lambert
            rim = 1.0 - 0.35 * (r2 ** 3)
            highlight = lambert ** 40 * 0.55
            pixels[px, py] = tuple(
                min(255, round(c * lit * rim + 255 * highlight)) for c in colour
            )
    image = image.filter(ImageFilter.GaussianBlur(0.6 * s / 4))
    image = image.resize((ICON_SIZE, ICON_SIZE), Image.LANCZOS)
    # A thin dark outline around the globe keeps it apart from the tile.
    ring = Image.new("L", (size, size), 0)
    ImageDraw.Draw(ring).ellipse(
        (centre - radius, centre - radius, centre + radius, centre + radius),
        outline=255, width=int(0.9 * s))
    ring = ring.resize((ICON_SIZE, ICON_SIZE), Image.BOX)
    image.paste(Image.new("RGB", image.size, (10, 18, 30)), (0, 0), ring.point(lambda v: v * 0.7))
    return image


# ---------------------------------------------------------------- main

def save(image, folder, name):
    path = os.path.join(folder, name)
    # Baseline JPEG, full colour resolution (4:4:4) for sharp text.
    image.save(path, "JPEG", quality=94, subsampling=0, optimize=True, progressive=False)
    print(f"{path}: {image.size[0]}x{image.size[1]}")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "assets")
    for name, notice in NOTICES.items():
        save(draw_notice(notice), folder, name)
    save(draw_help(), folder, "help.jpg")
    save(draw_icon(), folder, "icon.jpg")


if __name__ == "__main__":
    main()
