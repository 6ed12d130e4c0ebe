#!/usr/bin/python3
"""Writes samples/damaged.jpg: a synthetic photo saved as JPEG, then damaged
the way a failing card damages files: a run of garbage inside the scan and
the last quarter of the file missing. Deterministic; needs Pillow."""
import io
import math
import os
import random

from PIL import Image, ImageDraw

W, H = 480, 320
img = Image.new("RGB", (W, H))
px = img.load()
for y in range(H):
    for x in range(W):
        px[x, y] = (int(128 + 127 * math.sin(x / 37.0)), int(255 * y / H), int(128 + 127 * math.cos((x + y) / 53.0)))
draw = ImageDraw.Draw(img)
draw.ellipse((60, 50, 200, 190), fill=(250, 220, 40), outline=(0, 0, 0), width=4)
draw.rectangle((260, 120, 430, 280), fill=(30, 90, 200), outline=(255, 255, 255), width=3)

buf = io.BytesIO()
img.save(buf, "JPEG", quality=85)
data = bytearray(buf.getvalue())

rng = random.Random(7)
start = len(data) // 2
for i in range(start, start + 64):
    data[i] = rng.randrange(256)
data = data[: len(data) * 3 // 4]

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "samples", "damaged.jpg")
with open(out, "wb") as f:
    f.write(data)
print(f"{out}: {len(data)} bytes")
