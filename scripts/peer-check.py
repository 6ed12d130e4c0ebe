#!/usr/bin/python3
"""Checks that zol gives intact pictures the pixels common readers give.

    /usr/bin/python3 scripts/peer-check.py [options] DIR...

Every GIF, JPEG, TIFF, BMP and PNG file in the directories (as Pillow
identifies it; other files are passed over) is recovered through zol-recover
to BMP, and its first picture (page or frame 0) is compared with what Pillow
and ImageMagick (`convert FILE[0] ppm:-`) decode from the same file.

A file is checked only when both peers read it, it has no transparency
(no alpha channel, no transparent colour), it has more than one colour, and
the two peers agree with each other. A checked file agrees when zol's
bitmap has the peers' size and, for the lossless formats, exactly their RGB
values; for JPEG every sample may differ from Pillow's by at most
JPEG_TOLERANCE (decoders may round the inverse DCT and the chroma
upsampling differently). Pillow's RGB is the reference (16-bit grey, which
Pillow hands out unscaled, by its high bytes); the peers agree when
ImageMagick's RGB is within 1 of it for lossless formats (one of them rounds
16-bit samples and colour maps to 8 bits, the other drops the low byte; zol
may then differ by 1 as well) and within the JPEG tolerance for JPEG. PNGs
are read by ImageMagick as stored (-set colorspace sRGB, so that a gAMA
chunk does not change the samples); TIFFs are turned upright
(-auto-orient).

Printed: one line per format with the counts, then the files that disagree
(with the largest sample difference, or what went wrong) and the reasons
files were left out. The exit status is 1 when a checked file disagrees and
is not in the allow-list, 0 otherwise (2 for a usage error).

The allow-list (--allow FILE) names known misses, one path a line as
printed (relative to the directory given), '#' starting a comment. A listed
file that agrees again is reported, so that the list can shrink.

Needs Pillow for /usr/bin/python3 (python3-pil) and ImageMagick's convert.
"""
import argparse
import array
import json
import os
import shutil
import subprocess
import sys
import tempfile
import warnings

from PIL import Image

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
FORMATS = ("BMP", "GIF", "JPEG", "PNG", "TIFF")
LOSSY = ("JPEG",)
JPEG_TOLERANCE = 2
PEER_TOLERANCE = 1


def pillow_picture(path):
    """(format, width, height, rgb bytes) of frame 0, or a reason to leave
    the file out, or None when it is not a picture of the five formats."""
    try:
        with Image.open(path) as im:
            if im.format not in FORMATS:
                return None
            fmt = im.format
            im.seek(0)
            im.load()
            if "transparency" in im.info:
                return fmt, "transparency"
            if "A" in im.mode or im.mode == "La":
                # An alpha channel counts when some pixel is not opaque.
                alpha = im.getchannel("A")
                if alpha.getextrema()[0] < (65535 if alpha.mode.startswith("I") else 255):
                    return fmt, "transparency"
            if im.mode in ("I;16", "I;16L", "I;16B"):
                # 16-bit grey, which Pillow hands out unscaled: its high bytes.
                data = im.tobytes()
                high = data[0::2] if im.mode == "I;16B" else data[1::2]
                rgb = Image.frombytes("L", im.size, high).convert("RGB")
            elif im.mode == "I" and fmt == "PNG":
                # Pillow's mode for 16-bit grey PNGs: values up to 65535.
                values = array.array("i", im.tobytes())
                rgb = Image.frombytes("L", im.size, bytes(min(v >> 8, 255) for v in values)).convert("RGB")
            elif im.mode in ("I", "F"):
                return fmt, "samples Pillow gives unscaled"
            else:
                rgb = im.convert("RGB")
            if rgb.getcolors(1) is not None:
                return fmt, "one colour"
            return fmt, (rgb.width, rgb.height, rgb.tobytes())
    except Exception:  # not something Pillow reads
        return None


def read_ppm(data):
    """(width, height, rgb) of a binary PPM (P6, 8-bit), or None."""
    fields = []
    i = 0
    while len(fields) < 4 and i < len(data):
        while i < len(data) and data[i:i + 1].isspace():
            i += 1
        if data[i:i + 1] == b"#":
            while i < len(data) and data[i:i + 1] != b"\n":
                i += 1
            continue
        start = i
        while i < len(data) and not data[i:i + 1].isspace():
            i += 1
        fields.append(data[start:i])
    if len(fields) < 4 or fields[0] != b"P6" or fields[3] != b"255":
        return None
    w, h = int(fields[1]), int(fields[2])
    rgb = data[i + 1:i + 1 + w * h * 3]
    return (w, h, rgb) if len(rgb) == w * h * 3 else None


def magick_picture(path, fmt):
    # A PNG's gAMA chunk would make ImageMagick convert the samples to sRGB;
    # taking them as sRGB already gives the stored samples, as Pillow (and
    # zol) give them.
    # A TIFF's Orientation is applied, as a viewer shows the picture.
    as_stored = ["-set", "colorspace", "sRGB"] if fmt == "PNG" else []
    upright = ["-auto-orient"] if fmt == "TIFF" else []
    try:
        out = subprocess.run(["convert", path + "[0]", *as_stored, *upright, "-depth", "8", "ppm:-"], capture_output=True,
                             timeout=60, check=True).stdout
    except (subprocess.SubprocessError, OSError):
        return None
    return read_ppm(out)


def bitmap_picture(path):
    try:
        with Image.open(path) as im:
            rgb = im.convert("RGB")
            return rgb.width, rgb.height, rgb.tobytes()
    except Exception:
        return None


def max_difference(a, b):
    return max((abs(x - y) for x, y in zip(a, b)), default=0)


def compare(expected, got, tolerance):
    """None when they agree, else what differs."""
    (ew, eh, erg), (gw, gh, grg) = expected, got
    if (ew, eh) != (gw, gh):
        return "size %dx%d, expected %dx%d" % (gw, gh, ew, eh)
    if erg == grg:
        return None
    d = max_difference(erg, grg)
    return None if d <= tolerance else "largest sample difference %d" % d


def recover_all(zol, files, into):
    """{input path: [written bitmaps]} from zol-recover runs of up to 200
    files each."""
    written = {}
    for start in range(0, len(files), 200):
        batch = files[start:start + 200]
        proc = subprocess.run([zol, "-f", "bmp", "-o", into, "--json", *batch], capture_output=True, text=True)
        try:
            reports = json.loads(proc.stdout)
        except ValueError:
            sys.exit("peer-check: zol-recover gave no report (exit %d): %s" % (proc.returncode, proc.stderr.strip()))
        written.update({r["input"]: r.get("written", []) for r in reports})
    return written


def load_allow_list(path):
    allowed = set()
    if not path:
        return allowed
    with open(path) as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if line:
                allowed.add(line)
    return allowed


def main():
    ap = argparse.ArgumentParser(description="Compare zol's pictures with Pillow's and ImageMagick's.")
    ap.add_argument("dirs", nargs="+", metavar="DIR")
    ap.add_argument("--zol-recover", default=os.environ.get("ZOL_RECOVER", os.path.join(ROOT, "build", "zol-recover")),
                    help="the zol-recover program (default: build/zol-recover, or $ZOL_RECOVER)")
    ap.add_argument("--allow", metavar="FILE", help="known misses, one path a line")
    ap.add_argument("-r", action="store_true", help="also the files in subdirectories")
    args = ap.parse_args()
    if not os.access(args.zol_recover, os.X_OK):
        print("peer-check: no zol-recover at %s" % args.zol_recover, file=sys.stderr)
        return 2
    if shutil.which("convert") is None:
        print("peer-check: ImageMagick's convert is not installed", file=sys.stderr)
        return 2
    for d in args.dirs:
        if not os.path.isdir(d):
            print("peer-check: %s is not a directory" % d, file=sys.stderr)
            return 2
    allowed = load_allow_list(args.allow)

    # The peers' complaints about the files they read stay out of the table.
    warnings.simplefilter("ignore")
    stderr = os.dup(2)
    devnull = os.open(os.devnull, os.O_WRONLY)
    os.dup2(devnull, 2)
    try:
        return check(args, allowed)
    finally:
        os.dup2(stderr, 2)
        os.close(devnull)
        os.close(stderr)


def check(args, allowed):
    # name as printed -> (format, pillow result); name -> path
    candidates, paths = {}, {}
    for d in args.dirs:
        walk = os.walk(d) if args.r else [(d, [], sorted(os.listdir(d)))]
        for top, _, names in walk:
            for n in sorted(names):
                p = os.path.join(top, n)
                if not os.path.isfile(p):
                    continue
                got = pillow_picture(p)
                if got is None:
                    continue
                name = os.path.normpath(p)
                candidates[name] = got
                paths[name] = p

    stats = {f: {"checked": 0, "agree": 0, "known": 0, "left out": {}} for f in FORMATS}
    misses, known, healed = [], [], []
    checked = {}
    for name, (fmt, result) in candidates.items():
        s = stats[fmt]
        if isinstance(result, str):
            s["left out"][result] = s["left out"].get(result, 0) + 1
            continue
        magick = magick_picture(paths[name], fmt)
        tolerance = JPEG_TOLERANCE if fmt in LOSSY else 0
        if magick is None:
            s["left out"]["ImageMagick cannot read it"] = s["left out"].get("ImageMagick cannot read it", 0) + 1
            continue
        # Reducing 16-bit samples (or colour maps) to 8 bits, one reader
        # rounds and the other drops the low byte: the peers may differ by 1.
        if compare(result, magick, max(tolerance, PEER_TOLERANCE)) is not None:
            s["left out"]["peers disagree"] = s["left out"].get("peers disagree", 0) + 1
            continue
        # Where the peers themselves differ by 1, zol may as well.
        peers_differ = max_difference(result[2], magick[2])
        checked[name] = (fmt, result, max(tolerance, min(peers_differ, PEER_TOLERANCE)))

    with tempfile.TemporaryDirectory(prefix="peer-check-") as tmp:
        written = recover_all(args.zol_recover, [paths[n] for n in checked], tmp) if checked else {}
        for name, (fmt, expected, tolerance) in checked.items():
            s = stats[fmt]
            s["checked"] += 1
            outputs = written.get(paths[name], [])
            got = bitmap_picture(outputs[0]) if outputs else None
            why = "nothing recovered" if got is None else compare(expected, got, tolerance)
            if why is None:
                s["agree"] += 1
                if name in allowed:
                    healed.append(name)
            elif name in allowed:
                s["known"] += 1
                known.append((name, why))
            else:
                misses.append((name, why))

    print("format  checked  agree  known misses  other misses   (JPEG: each sample within %d of Pillow's; "
          "the others exact)" % JPEG_TOLERANCE)
    for fmt in FORMATS:
        s = stats[fmt]
        if not s["checked"] and not s["left out"]:
            continue
        print("%-6s  %7d  %5d  %12d  %12d" % (fmt, s["checked"], s["agree"], s["known"],
                                               s["checked"] - s["agree"] - s["known"]))
    for fmt in FORMATS:
        if stats[fmt]["left out"]:
            parts = ", ".join("%d %s" % (n, why) for why, n in sorted(stats[fmt]["left out"].items()))
            print("left out (%s): %s" % (fmt, parts))
    for name, why in misses:
        print("DIFFERS %s: %s" % (name, why))
    for name, why in known:
        print("known   %s: %s" % (name, why))
    for name in healed:
        print("agrees now, can leave the allow-list: %s" % name)
    return 1 if misses else 0


if __name__ == "__main__":
    sys.exit(main())
