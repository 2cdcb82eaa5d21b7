#!/usr/bin/env python3
"""Compares CompressMultipleToTgz with tar | gzip -6 and tar | pigz -6 -p 2 on a generated tree."""
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile

WORDS = ("the of and to in is that for it as was with be by on not he this are or his from at which but "
         "have an they you were her she there been one all we their has would when if so no will can more "
         "orvix package manifest wizard resource privilege config desktop install upgrade").split()


def make_tree(root, seed=20240601):
    """About 200 MB: 20000 small text files in nested directories and 8 random 10 MB blobs."""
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
    os.makedirs(os.path.join(root, "blobs"), exist_ok=True)
    for i in range(8):
        with open(os.path.join(root, "blobs", f"blob{i}.bin"), "wb") as out:
            out.write(rng.randbytes(10 * 1024 * 1024))


def run(command, report):
    """Wall seconds and peak RSS in KiB of the run's largest process, as GNU time reports them (a
    process's own rusage would carry over this script's peak through fork and exec)."""
    subprocess.run(["/usr/bin/time", "-f", "%e %M", "-o", report, "sh", "-c", command], check=True)
    with open(report) as lines:
        elapsed, peak = lines.read().split()[-2:]
    return float(elapsed), int(peak)


def main():
    driver = sys.argv[1]
    runs = int(os.environ.get("RUNS", "5"))
    work = tempfile.mkdtemp(prefix="ostrel_bench_")
    try:
        tree = os.path.join(work, "tree")
        print("generating tree...", flush=True)
        make_tree(tree)
        total = sum(os.path.getsize(os.path.join(d, f)) for d, _, fs in os.walk(tree) for f in fs)
        print(f"tree: {total / 1e6:.0f} MB", flush=True)
        subprocess.run(f"tar -cf /dev/null -C {work} tree", shell=True, check=True)  # warm the cache
        contenders = {
            "ostrel": f"{driver} {work}/ostrel.tgz {tree}",
            "tar|gzip -6": f"tar -cf - -C {work} tree | gzip -6 > {work}/gzip.tgz",
            "tar|pigz -6 -p 2": f"tar -cf - -C {work} tree | pigz -6 -p 2 > {work}/pigz.tgz",
        }
        outputs = {"ostrel": "ostrel.tgz", "tar|gzip -6": "gzip.tgz", "tar|pigz -6 -p 2": "pigz.tgz"}
        times = {name: [] for name in contenders}
        rss = {name: 0 for name in contenders}
        for _ in range(runs):
            for name, command in contenders.items():  # side by side, so load changes hit all alike
                elapsed, peak = run(command, os.path.join(work, "time.txt"))
                times[name].append(elapsed)
                rss[name] = max(rss[name], peak)
        sizes = {name: os.path.getsize(os.path.join(work, out)) for name, out in outputs.items()}
        median = {name: statistics.median(values) for name, values in times.items()}
        print(f"{'':18}{'median s':>10}{'size bytes':>14}{'vs gzip':>9}{'peak RSS MiB':>14}")
        for name in contenders:
            print(f"{name:18}{median[name]:10.2f}{sizes[name]:14d}{sizes[name] / sizes['tar|gzip -6'] - 1:+9.2%}"
                  f"{rss[name] / 1024:14.1f}")
        print(f"speed-up vs tar|gzip: {median['tar|gzip -6'] / median['ostrel']:.2f}x (target >= 1.8x)")
        print(f"time vs tar|pigz:     {median['ostrel'] / median['tar|pigz -6 -p 2'] - 1:+.1%} (target <= +10%)")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
