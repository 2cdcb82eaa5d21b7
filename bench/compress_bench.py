#!/usr/bin/env python3
"""Compares CompressMultipleToTgz with tar | gzip -6 and tar | pigz -6 -p 2 on generated trees: one of
text (compressible) and one of gzip files (already compressed, as app.tgz is inside a package); then on
three installed trees of real files: Python's library (sources), the C headers and GCC's (binaries).

Each contender runs RUNS times (default 5) side by side on a warm cache; the median wall time and the
peak RSS are reported. Before any figure is printed, every archive ostrel wrote is read back by gzip -t,
GNU tar, bsdtar and python3's tarfile, must be exactly one gzip member, and must unpack to the tree.
"""
import os
import random
import shutil
import statistics
import subprocess
import sys
import tarfile
import tempfile
import zlib

WORDS = ("the of and to in is that for it as was with be by on not he this are or his from at which but "
         "have an they you were her she there been one all we their has would when if so no will can more "
         "orvix package manifest wizard resource privilege config desktop install upgrade").split()
MIB = 1 << 20


def make_text_tree(root, seed=20240601):
    """About 130 MB of text in 20000 files in nested directories."""
    rng = random.Random(seed)
    for i in range(20000):
        directory = os.path.join(root, "src", f"d{i % 40:02d}", f"s{i % 7}")
        os.makedirs(directory, exist_ok=True)
        lines = []
        size = 0
        target = rng.randint(1000, 11000)
        while size < target:
            line = " ".join(rng.choice(WORDS) for _ in range(rng.randint(4, 14))) + f" {rng.randint(0, 99999)}\n"
            lines.append(line)
            size += len(line)
        with open(os.path.join(directory, f"file{i:05d}.txt"), "w") as out:
            out.write("".join(lines))


def make_compressed_tree(root, text_tree):
    """About 120 MB of data deflate has already squeezed, as app.tgz is inside a package: the text tree
    compressed at three levels, cut into files of 16 MB (enough that a run takes a tenth of a second,
    which the timer can tell apart)."""
    os.makedirs(root)
    part = 0
    for level in (1, 6, 9):
        blob = subprocess.run(["sh", "-c", f"tar -cf - -C {text_tree} . | gzip -{level}"], check=True,
                              capture_output=True).stdout
        for i in range(0, len(blob), 16 * MIB):
            with open(os.path.join(root, f"part{part:02d}.gz"), "wb") as out:
                out.write(blob[i:i + 16 * MIB])
            part += 1


def run(command, report):
    """Wall seconds and peak RSS in KiB of the run's largest process, as GNU time reports them (a
    process's own rusage would carry over this script's peak through fork and exec)."""
    subprocess.run(["/usr/bin/time", "-f", "%e %M", "-o", report, "sh", "-c", command], check=True)
    with open(report) as lines:
        elapsed, peak = lines.read().split()[-2:]
    return float(elapsed), int(peak)


def check_archive(archive, tree, scratch):
    """Fails loudly unless every independent reader accepts the archive and it unpacks to the tree."""
    subprocess.run(["gzip", "-t", archive], check=True)
    with open(archive, "rb") as f:
        member = zlib.decompressobj(16 + zlib.MAX_WBITS)
        while chunk := f.read(MIB):
            member.decompress(chunk)
            if member.eof:
                break
        if not member.eof or member.unused_data or f.read(1):
            sys.exit(f"{archive}: not exactly one gzip member")
    subprocess.run(["tar", "-tzf", archive], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["bsdtar", "-tzf", archive], check=True, stdout=subprocess.DEVNULL)
    with tarfile.open(archive, "r:gz") as t:
        t.getmembers()
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    subprocess.run(["tar", "-xzf", archive, "-C", scratch], check=True)
    subprocess.run(["diff", "-r", "-q", "--no-dereference", tree, os.path.join(scratch, os.path.basename(tree))], check=True)
    shutil.rmtree(scratch)


def measure(driver, work, tree, runs):
    parent, name = os.path.split(tree)
    subprocess.run(f"tar -cf /dev/null -C {parent} {name}", shell=True, check=True)  # warm the cache
    outputs = {"ostrel": "ostrel.tgz", "tar|gzip -6": "gzip.tgz", "tar|pigz -6 -p 2": "pigz.tgz"}
    contenders = {
        "ostrel": f"{driver} {work}/ostrel.tgz {tree}",
        "tar|gzip -6": f"tar -cf - -C {parent} {name} | gzip -6 > {work}/gzip.tgz",
        "tar|pigz -6 -p 2": f"tar -cf - -C {parent} {name} | pigz -6 -p 2 > {work}/pigz.tgz",
    }
    times = {contender: [] for contender in contenders}
    rss = {contender: 0 for contender in contenders}
    for _ in range(runs):
        for contender, command in contenders.items():  # side by side, so load changes hit all alike
            elapsed, peak = run(command, os.path.join(work, "time.txt"))
            times[contender].append(elapsed)
            rss[contender] = max(rss[contender], peak)
    check_archive(os.path.join(work, "ostrel.tgz"), tree, os.path.join(work, "unpacked"))
    sizes = {contender: os.path.getsize(os.path.join(work, out)) for contender, out in outputs.items()}
    median = {contender: statistics.median(values) for contender, values in times.items()}
    total = sum(os.path.getsize(os.path.join(d, f)) for d, _, fs in os.walk(tree) for f in fs)
    print(f"{name}: {total / 1e6:.0f} MB, median of {runs} runs")
    print(f"  {'':18}{'median s':>10}{'size bytes':>14}{'vs gzip':>9}{'peak RSS MiB':>14}")
    for contender in contenders:
        print(f"  {contender:18}{median[contender]:10.2f}{sizes[contender]:14d}"
              f"{sizes[contender] / sizes['tar|gzip -6'] - 1:+9.2%}{rss[contender] / 1024:14.1f}")
    print(f"  ostrel / tar|pigz:  {median['ostrel'] / median['tar|pigz -6 -p 2']:.2f}x", flush=True)


def main():
    driver = sys.argv[1]
    runs = int(os.environ.get("RUNS", "5"))
    work = tempfile.mkdtemp(prefix="ostrel_bench_")
    try:
        text = os.path.join(work, "text")
        compressed = os.path.join(work, "compressed")
        print("generating trees...", flush=True)
        make_text_tree(text)
        make_compressed_tree(compressed, text)
        measure(driver, work, text, runs)
        print("  targets: <= 0.6x tar|pigz, size within +0.5% of gzip -6")
        measure(driver, work, compressed, runs)
        print("  targets: <= 0.1x tar|pigz, size within +0.1% of gzip -6")
        # Real files that every machine running the benchmark has: Python's library, the C library's
        # headers and GCC's binaries.
        for tree in ("/usr/lib/python3.11", "/usr/include", "/usr/lib/gcc/x86_64-linux-gnu/12"):
            if os.path.isdir(tree):
                measure(driver, work, tree, runs)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
