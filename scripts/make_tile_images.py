#!/usr/bin/env python3
"""Draws the four statistic-tile pictures of the home dashboard
(assets/images/*.png, 96 x 96, transparent background) with nothing but the
standard library. Run it again after changing a picture:

    python3 scripts/make_tile_images.py
"""
import math
import os
import struct
import zlib

SIZE = 96
SS = 4  # samples per pixel along each axis


def inside_round_rect(x, y, x0, y0, x1, y1, r):
    if x < x0 or x > x1 or y < y0 or y > y1:
        return False
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def inside_circle(x, y, cx, cy, r):
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def inside_ellipse(x, y, cx, cy, rx, ry):
    return ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1


def inside_polygon(x, y, pts):
    hit = False
    j = len(pts) - 1
    for i in range(len(pts)):
        xi, yi = pts[i]
        xj, yj = pts[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            hit = not hit
        j = i
    return hit


def near_segment(x, y, ax, ay, bx, by, w):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    px, py = ax + t * dx, ay + t * dy
    return (x - px) ** 2 + (y - py) ** 2 <= (w / 2) ** 2


class Canvas:
    def __init__(self):
        self.px = [[(0.0, 0.0, 0.0, 0.0)] * SIZE for _ in range(SIZE)]

    def fill(self, test, colour, bbox=(0, 0, SIZE, SIZE)):
        r, g, b = (int(colour[i:i + 2], 16) / 255 for i in (1, 3, 5))
        x0, y0, x1, y1 = (max(0, min(SIZE, int(v))) for v in (bbox[0] - 1, bbox[1] - 1, bbox[2] + 2, bbox[3] + 2))
        for py in range(y0, y1):
            for px in range(x0, x1):
                hits = 0
                for sy in range(SS):
                    for sx in range(SS):
                        if test(px + (sx + 0.5) / SS, py + (sy + 0.5) / SS):
                            hits += 1
                if not hits:
                    continue
                a = hits / (SS * SS)
                br, bg, bb, ba = self.px[py][px]
                oa = a + ba * (1 - a)
                mix = lambda c, d: (c * a + d * ba * (1 - a)) / oa
                self.px[py][px] = (mix(r, br), mix(g, bg), mix(b, bb), oa)

    def png(self, path):
        raw = b"".join(
            b"\x00" + b"".join(struct.pack("4B", *(round(v * 255) for v in p)) for p in row) for row in self.px)

        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n")
            f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)))
            f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
            f.write(chunk(b"IEND", b""))


def receipt():
    c = Canvas()
    teeth = [(14 + i * 68 / 8, 84 if i % 2 == 0 else 77) for i in range(9)]
    paper = [(14, 8), (82, 8)] + teeth[::-1]
    c.fill(lambda x, y: inside_polygon(x, y, paper), "#FFFFFF")
    for i, w in enumerate((44, 36, 44, 26)):
        y = 24 + i * 13
        c.fill(lambda x, y, y0=y, w=w: near_segment(x, y, 26, y0, 26 + w, y0, 6), "#5C6BC0")
    c.fill(lambda x, y: inside_circle(x, y, 70, 24, 6), "#FFB300")
    return c


def bar_chart():
    c = Canvas()
    c.fill(lambda x, y: near_segment(x, y, 10, 86, 88, 86, 6), "#FFFFFF")
    for x0, h in ((16, 26), (40, 44), (64, 64)):
        c.fill(lambda x, y, x0=x0, h=h: inside_round_rect(x, y, x0, 80 - h, x0 + 17, 80, 3), "#FFFFFF")
    c.fill(lambda x, y: near_segment(x, y, 12, 46, 34, 26, 6) or near_segment(x, y, 34, 26, 52, 34, 6)
           or near_segment(x, y, 52, 34, 80, 10, 6), "#FFB300")
    c.fill(lambda x, y: inside_polygon(x, y, [(86, 4), (84, 22), (68, 8)]), "#FFB300")
    return c


def banknote():
    c = Canvas()
    c.fill(lambda x, y: inside_round_rect(x, y, 6, 22, 90, 74, 8), "#FFFFFF")
    c.fill(lambda x, y: inside_round_rect(x, y, 13, 29, 83, 67, 5), "#43A047")
    c.fill(lambda x, y: inside_circle(x, y, 48, 48, 13), "#FFFFFF")
    c.fill(lambda x, y: near_segment(x, y, 48, 40, 48, 56, 5), "#43A047")
    c.fill(lambda x, y: inside_circle(x, y, 24, 48, 4) or inside_circle(x, y, 72, 48, 4), "#FFFFFF")
    return c


def coins():
    c = Canvas()
    for cy in (74, 62, 50):
        c.fill(lambda x, y, cy=cy: inside_ellipse(x, y, 40, cy, 28, 11) or
               (abs(x - 40) <= 28 and cy - 8 <= y <= cy), "#F9A825")
        c.fill(lambda x, y, cy=cy: inside_ellipse(x, y, 40, cy - 8, 28, 11), "#FFD54F")
    c.fill(lambda x, y: inside_circle(x, y, 68, 30, 22), "#FFFFFF")
    c.fill(lambda x, y: inside_circle(x, y, 68, 30, 17), "#FFD54F")
    c.fill(lambda x, y: near_segment(x, y, 59, 30, 66, 37, 5) or near_segment(x, y, 66, 37, 78, 23, 5), "#2E7D32")
    return c


if __name__ == "__main__":
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets", "images")
    os.makedirs(out, exist_ok=True)
    for name, draw in (("sales", receipt), ("total_sales", bar_chart), ("payed_money", banknote),
                       ("recived_money", coins)):
        draw().png(os.path.join(out, name + ".png"))
        print("wrote", name + ".png")
