#!/usr/bin/python3
"""How much of a damaged photograph zol gives back, against Pillow,
ImageMagick and djpeg.

    /usr/bin/python3 bench/recovery_quality.py [--formats LIST] [--damages LIST] [-j N]

Clean photographs (scikit-image's sample data, Debian's python3-skimage) are
encoded as baseline and progressive JPEG, PNG, BMP, LZW TIFF and GIF, each
file is damaged in seven ways (cut to 30, 60 or 90 % of its length; ten bits
flipped; 512 bytes zeroed, or 100 bytes removed, at a place past the first
tenth; the format's signature zeroed), the places drawn from a generator
seeded with the photograph's, format's and damage's names, and every damaged
file is recovered by each tool (Pillow in a process of its own, with
truncated pictures allowed; djpeg for JPEG only). Per format, damage kind
and tool the table gives the files that gave a picture (of N) and the mean
share of rows that match Pillow's decode of the clean file: a row matches
when its mean absolute difference per sample is at most 4; a picture of
another size, or none, has no matching rows. Everything is compared in RGB;
what a tool wrote counts, even when it reported an error.

Work files (clean and damaged files, zol's logs) stay in --work; the table
goes to stdout in Markdown.
"""
import argparse
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time
from multiprocessing import Pool

from PIL import Image, ImageChops, ImageFile

ImageFile.LOAD_TRUNCATED_IMAGES = True  # read whatever rows a tool wrote

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
SKIMAGE_DATA = "/usr/lib/python3/dist-packages/skimage/data"
# Colour and grey photographs of scikit-image's data, all public domain or
# CC0 (see bench/README.md); retina.jpg (1411 x 1411) is halved.
PHOTOS = ("astronaut.png", "camera.png", "chelsea.png", "coffee.png", "coins.png", "hubble_deep_field.jpg",
          "ihc.png", "retina.jpg", "rocket.jpg")
MAX_PIXELS = 1_000_000
FORMATS = {"jpeg": "jpg", "pjpeg": "jpg", "png": "png", "bmp": "bmp", "tiff": "tif", "gif": "gif"}
MAGIC = {"jpeg": 2, "pjpeg": 2, "png": 8, "bmp": 2, "tiff": 4, "gif": 6}
DAMAGES = ("cut30", "cut60", "cut90", "flip10", "zero512", "drop100", "nosig")
TOOLS = ("zol", "Pillow", "ImageMagick", "djpeg")
ROW_TOLERANCE = 4
TIMEOUT = 120

PILLOW_DECODE = """
import sys
from PIL import Image, ImageFile
ImageFile.LOAD_TRUNCATED_IMAGES = True
with Image.open(sys.argv[1]) as im:
    im.load()
    im.convert("RGB").save(sys.argv[2], "PPM")
"""


def run(cmd, stdout=subprocess.DEVNULL, check=False):
    return subprocess.run(cmd, stdout=stdout, stderr=subprocess.DEVNULL, timeout=TIMEOUT, check=check)


def encode(job):
    """Writes clean/<photo>.<format>.<ext> for every format of one photo."""
    photo, src_dir, work = job
    stem = os.path.splitext(photo)[0]
    with Image.open(os.path.join(src_dir, photo)) as im:
        im = im.convert("L" if im.mode in ("L", "I;16") else "RGB")
    while im.width * im.height > MAX_PIXELS:
        im = im.reduce(2)
    clean = os.path.join(work, "clean")
    pnm = os.path.join(clean, stem + (".pgm" if im.mode == "L" else ".ppm"))
    im.save(pnm)
    name = lambda fmt: os.path.join(clean, "%s.%s.%s" % (stem, fmt, FORMATS[fmt]))
    with open(name("jpeg"), "wb") as f:
        run(["cjpeg", "-quality", "90", pnm], stdout=f, check=True)
    with open(name("pjpeg"), "wb") as f:
        run(["cjpeg", "-quality", "90", "-progressive", pnm], stdout=f, check=True)
    im.save(name("png"))
    im.convert("RGB").save(name("bmp"))
    plain = os.path.join(clean, stem + ".plain.tif")
    run(["convert", pnm, "-compress", "none", plain], check=True)
    run(["tiffcp", "-c", "lzw:2", plain, name("tiff")], check=True)
    os.remove(plain)
    run(["convert", pnm, name("gif")], check=True)
    os.remove(pnm)


def damage(data, kind, fmt, seed):
    rng = random.Random(seed)
    n = len(data)
    if kind.startswith("cut"):
        return data[:n * int(kind[3:]) // 100]
    out = bytearray(data)
    if kind == "flip10":
        for pos in rng.sample(range(n * 8), 10):
            out[pos // 8] ^= 1 << (pos % 8)
    elif kind == "zero512":
        at = rng.randrange(n // 10, n - 512)
        out[at:at + 512] = bytes(512)
    elif kind == "drop100":
        at = rng.randrange(n // 10, n - 100)
        del out[at:at + 100]
    elif kind == "nosig":
        out[:MAGIC[fmt]] = bytes(MAGIC[fmt])
    elif kind != "intact":
        raise ValueError(kind)
    return bytes(out)


def load_rgb(path):
    try:
        with Image.open(path) as im:
            im.load()
            return im.convert("RGB")
    except Exception:  # a tool's output that is no picture
        return None


def matching_rows(ref, got):
    """Share of ref's rows that got matches. A picture as wide as ref but
    shorter (a reader that gives only the rows it found) is matched against
    ref's top rows, its missing rows not matching; no picture, or one of
    another width or taller, matches nothing."""
    if got is None or got.width != ref.width or got.height > ref.height:
        return 0.0
    w, h = ref.size
    diff = ImageChops.difference(ref.crop((0, 0, w, got.height)), got).tobytes()
    stride = 3 * w
    good = sum(1 for y in range(got.height) if sum(diff[y * stride:(y + 1) * stride]) <= ROW_TOLERANCE * stride)
    return good / h


def recover_zol(zol, path, tmp, log):
    out = os.path.join(tmp, "zol")
    os.mkdir(out)
    try:
        proc = subprocess.run([zol, "-q", "--json", "-f", "bmp", "--log", log, "-o", out, path], capture_output=True,
                              text=True, timeout=TIMEOUT)
        written = json.loads(proc.stdout)[0].get("written", [])
    except (subprocess.TimeoutExpired, ValueError, IndexError):
        written = []
    return load_rgb(os.path.join(out, os.path.basename(written[0]))) if written else None


def recover_peer(tool, path, tmp):
    out = os.path.join(tmp, tool + ".ppm")
    cmd = {"Pillow": ["/usr/bin/python3", "-c", PILLOW_DECODE, path, out],
           "ImageMagick": ["convert", path + "[0]", "-depth", "8", "ppm:" + out],
           "djpeg": ["djpeg", "-outfile", out, path]}[tool]
    try:
        run(cmd)
    except subprocess.TimeoutExpired:
        pass
    return load_rgb(out) if os.path.exists(out) else None


def measure(job):
    """{tool: share of matching rows, None for no picture} for one damaged file."""
    stem, fmt, kind, work, zol = job
    clean = os.path.join(work, "clean", "%s.%s.%s" % (stem, fmt, FORMATS[fmt]))
    ref = load_rgb(clean)
    with open(clean, "rb") as f:
        data = damage(f.read(), kind, fmt, "%s %s %s" % (stem, fmt, kind))
    case = "%s.%s.%s" % (stem, fmt, kind)
    path = os.path.join(work, "damaged", case + "." + FORMATS[fmt])
    with open(path, "wb") as f:
        f.write(data)
    log = os.path.join(work, "logs", case + ".log")
    if os.path.exists(log):
        os.remove(log)
    tools = [t for t in TOOLS if t != "djpeg" or fmt in ("jpeg", "pjpeg")]
    result = {}
    with tempfile.TemporaryDirectory(dir=work) as tmp:
        for tool in tools:
            got = recover_zol(zol, path, tmp, log) if tool == "zol" else recover_peer(tool, path, tmp)
            result[tool] = None if got is None else matching_rows(ref, got)
    return stem, fmt, kind, result


def cell(shares):
    if not shares:
        return "—"
    pictures = sum(s is not None for s in shares)
    mean = 100 * sum(s or 0 for s in shares) / len(shares)
    return "%d/%d, %.1f %%" % (pictures, len(shares), mean)


def table(results, formats, damages):
    lines = ["| format | damage | " + " | ".join(TOOLS) + " |", "|---|---|" + "---|" * len(TOOLS)]
    for fmt in formats:
        for kind in damages:
            rows = [r for (s, f, k, r) in results if f == fmt and k == kind]
            cells = [cell([r[t] for r in rows if t in r]) for t in TOOLS]
            lines.append("| %s | %s | %s |" % (fmt, kind, " | ".join(cells)))
    return "\n".join(lines)


def pick(value, known, what):
    chosen = value.split(",") if value else list(known)
    unknown = [c for c in chosen if c not in known and not (what == "damage" and c == "intact")]
    if unknown:
        sys.exit("recovery_quality: unknown %s %s (known: %s)" % (what, ", ".join(unknown), ", ".join(known)))
    return chosen


def main():
    ap = argparse.ArgumentParser(description="Rows of damaged photographs recovered by zol and its peers.")
    ap.add_argument("--formats", help="comma-separated subset of: " + ", ".join(FORMATS))
    ap.add_argument("--damages", help="comma-separated subset of: " + ", ".join(DAMAGES) + " (or intact)")
    ap.add_argument("--zol-recover", default=os.environ.get("ZOL_RECOVER", os.path.join(ROOT, "build", "zol-recover")),
                    help="the zol-recover program (default: build/zol-recover, or $ZOL_RECOVER)")
    ap.add_argument("--photos", default=SKIMAGE_DATA, help="folder holding the photographs (default: %(default)s)")
    ap.add_argument("--work", default=os.path.join(ROOT, "build", "bench-data", "recovery-quality"),
                    help="work folder (default: %(default)s)")
    ap.add_argument("-j", type=int, default=6, help="files at a time (default: %(default)s)")
    args = ap.parse_args()
    formats = pick(args.formats, FORMATS, "format")
    damages = pick(args.damages, DAMAGES, "damage")
    zol = os.path.abspath(args.zol_recover)
    if not os.access(zol, os.X_OK):
        sys.exit("recovery_quality: no zol-recover at %s" % zol)
    missing = [p for p in PHOTOS if not os.path.exists(os.path.join(args.photos, p))]
    if missing:
        sys.exit("recovery_quality: %s not in %s (apt-get install python3-skimage)" % (", ".join(missing), args.photos))
    for tool in ("cjpeg", "djpeg", "convert", "tiffcp"):
        if shutil.which(tool) is None:
            sys.exit("recovery_quality: %s is not installed" % tool)
    work = os.path.abspath(args.work)
    for sub in ("clean", "damaged", "logs"):
        os.makedirs(os.path.join(work, sub), exist_ok=True)
    start = time.time()
    stems = sorted(os.path.splitext(p)[0] for p in PHOTOS)
    jobs = [(s, f, k, work, zol) for s in stems for f in formats for k in damages]
    with Pool(args.j) as pool:
        pool.map(encode, [(p, args.photos, work) for p in sorted(PHOTOS)])
        results = sorted(pool.map(measure, jobs, chunksize=1))
    print(table(results, formats, damages))
    print("%d photographs, %d damaged files, %.0f s" % (len(stems), len(jobs), time.time() - start), file=sys.stderr)


if __name__ == "__main__":
    main()
