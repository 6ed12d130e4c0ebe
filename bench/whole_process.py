"""Whole processes timed against a peer, in turn, for the benchmark scripts
(bench/jpeg_to_bmp.sh, bench/tiff_to_bmp.sh): a script's inline Python puts
bench/ on its path and imports this."""
import os
import shutil
import statistics
import subprocess
import sys
import time


def timed(argv, out):
    """Wall seconds and peak resident MiB of one process, its output folder
    emptied first."""
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    start = time.perf_counter()
    proc = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    if status != 0:
        sys.exit(f"{argv[0]} failed ({status})")
    return wall, usage.ru_maxrss / 1024


def print_header(peer):
    print(f"| file | zol median s | {peer} median s | zol/{peer} (median of pairs) | min-max of pairs "
          f"| zol peak MiB | {peer} peak MiB |")
    print("|---|---|---|---|---|---|---|")


def print_pairs(name, zol, peer, runs, out):
    """One warm-up of each (the input in the page cache), then runs pairs
    taken in turn; one table row."""
    timed(zol, out), timed(peer, out)
    pairs = [(timed(zol, out), timed(peer, out)) for _ in range(runs)]
    ratios = sorted(z[0] / p[0] for z, p in pairs)
    print(f"| {name} | {statistics.median(z[0] for z, _ in pairs):.3f} | {statistics.median(p[0] for _, p in pairs):.3f} "
          f"| {statistics.median(ratios):.2f} | {ratios[0]:.2f}-{ratios[-1]:.2f} "
          f"| {max(z[1] for z, _ in pairs):.0f} | {max(p[1] for _, p in pairs):.0f} |")
