#!/usr/bin/env python3
"""Times `ostrel build` by the Windows program under wine against the Linux program, on one generated
project: about 112 MB of text and 60 MB of random data in two files.

Usage: windows_bench.py OSTREL OSTREL_EXE WINE WORK_DIR

The caller keeps one wine server running for WINEPREFIX. Each program runs once to warm up, then RUNS
times (default 5) side by side on a warm page cache; the median wall and CPU time of each are reported,
under wine with the wine server's share, and beside them what starting the Windows program under wine
costs by itself (`ostrel.exe --help`). Before any figure is printed, both packages and the app.tgz
inside them must be read by gzip -t, GNU tar and bsdtar, and the two app.tgz must hold the same files
(their modes differ: Windows has no permission bits to store).
"""
import hashlib
import io
import os
import random
import resource
import shutil
import statistics
import subprocess
import sys
import tarfile
import time

import build_bench

RUNS = int(os.environ.get("RUNS", "5"))
SEED = 20250601
TEXT_SIZE = 112 * 1000 * 1000
RANDOM_SIZE = 60 * 1000 * 1000


def generate(project):
    """The project, once: its two files beside what every project needs."""
    marker = os.path.join(project, ".generated")
    if os.path.exists(marker):
        return
    shutil.rmtree(project, ignore_errors=True)
    rng = random.Random(SEED)
    build_bench.write_skeleton(project, rng)
    build_bench.write(f"{project}/app/data/words.txt", build_bench.text_block(rng, TEXT_SIZE))
    build_bench.write(f"{project}/app/data/random.bin", rng.randbytes(RANDOM_SIZE))
    build_bench.write(marker, b"")


def wine_server_cpu():
    """CPU seconds the wine server of WINEPREFIX has used so far, or 0 where none is found."""
    prefix = f"WINEPREFIX={os.environ.get('WINEPREFIX', '')}".encode()
    ticks = os.sysconf("SC_CLK_TCK")
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            if not os.readlink(f"/proc/{pid}/exe").startswith("/usr/lib/wine/wineserver"):
                continue
            with open(f"/proc/{pid}/environ", "rb") as f:
                if prefix not in f.read().split(b"\0"):
                    continue
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        return (int(fields[11]) + int(fields[12])) / ticks  # utime and stime
    return 0.0


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def run(command, cwd):
    """Wall and CPU seconds of one run; under wine, the CPU time includes the wine server's meanwhile."""
    under_wine = command[0].startswith("/usr/lib/wine/")
    server = wine_server_cpu if under_wine else lambda: 0.0
    cpu = children_cpu() + server()
    start = time.perf_counter()
    result = subprocess.run(command, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            stdin=subprocess.DEVNULL, check=False)
    wall = time.perf_counter() - start
    if result.returncode != 0:
        sys.exit(f"failed: {' '.join(command)}\n{result.stdout.decode(errors='replace')}")
    return wall, children_cpu() + server() - cpu


def app_tgz(package, scratch):
    """The size of the app.tgz inside a package and the MD5 of each file in it, after the package and the
    app.tgz are checked by gzip -t, GNU tar and bsdtar."""
    build_bench.check_readers(package)
    with tarfile.open(package, "r:gz") as outer:
        app = outer.extractfile("app.tgz").read()
    with open(scratch, "wb") as f:
        f.write(app)
    build_bench.check_readers(scratch)
    with tarfile.open(fileobj=io.BytesIO(app), mode="r:gz") as inner:
        files = {member.name: hashlib.md5(inner.extractfile(member).read()).hexdigest()
                 for member in inner.getmembers() if member.isfile()}
    if len(files) < 3 or "data/words.txt" not in files or "data/random.bin" not in files:
        sys.exit(f"{package}: app.tgz lacks the project's data")
    return len(app), files


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    ostrel, exe, wine, work = (os.path.abspath(arg) for arg in sys.argv[1:])
    project = os.path.join(work, "project")
    generate(project)
    build_bench.warm(project)
    # What wine's start costs whatever the program does: a part of the Windows figures that a Windows
    # machine does not pay.
    contenders = {"Linux": [ostrel, "build", project], "Windows (wine)": [wine, exe, "build", project],
                  "wine start only": [wine, exe, "--help"]}
    outputs = {name: os.path.join(work, "out", name.split()[0].lower()) for name in contenders}
    for name, command in contenders.items():
        os.makedirs(outputs[name], exist_ok=True)
        run(command, outputs[name])
    samples = {name: [] for name in contenders}
    for _ in range(RUNS):
        for name, command in contenders.items():  # side by side, so load changes hit both alike
            samples[name].append(run(command, outputs[name]))

    apps = {name: app_tgz(os.path.join(outputs[name], "bench.ozb"), os.path.join(outputs[name], "app.tgz"))
            for name in ("Linux", "Windows (wine)")}
    if apps["Linux"][1] != apps["Windows (wine)"][1]:
        sys.exit("the two programs packed different files")

    wall = {name: statistics.median(s[0] for s in runs) for name, runs in samples.items()}
    cpu = {name: statistics.median(s[1] for s in runs) for name, runs in samples.items()}
    print(f"project: {TEXT_SIZE / 1e6:.0f} MB of text, {RANDOM_SIZE / 1e6:.0f} MB random; median of {RUNS} runs, "
          f"warm cache; app.tgz {apps['Linux'][0] / 1e6:.2f} MB from Linux, {apps['Windows (wine)'][0] / 1e6:.2f} MB "
          "from Windows")
    print(f"  {'':16}{'wall s':>8}{'CPU s':>8}")
    for name in contenders:
        print(f"  {name:16}{wall[name]:8.2f}{cpu[name]:8.2f}")
    print(f"  Windows / Linux: wall {wall['Windows (wine)'] / wall['Linux']:.2f}x, "
          f"CPU {cpu['Windows (wine)'] / cpu['Linux']:.2f}x (target <= 1.15 for both)")


if __name__ == "__main__":
    main()
