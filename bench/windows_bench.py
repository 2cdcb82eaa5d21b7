#!/usr/bin/env python3
"""Times `ostrel build` by the Windows program under wine against the Linux program on one generated
project, and samples how much each one's private temporary directory holds while it builds.

Usage: windows_bench.py OSTREL OSTREL_EXE WINE WORK_DIR

PROJECT picks the project: "medium" (default), build_bench.py's 261 MB in 20 000 files, where the file
system calls per file tell; or "two-files", about 112 MB of text and 60 MB of random data in two files,
where the compression engine does.

The caller keeps one wine server running for WINEPREFIX. Each program runs once to warm up, then RUNS
times (default 5) side by side on a warm page cache; the median wall and CPU time of each are reported,
under wine with the wine server's share, and beside them what starting the Windows program under wine
costs by itself (`ostrel.exe --help`). Each build has a temporary directory of its own, empty before and
after, whose size is sampled every few milliseconds from here. Before any figure is printed, both packages
and the app.tgz inside them must be read by gzip -t, GNU tar and bsdtar, and the two app.tgz must hold the
same files (their modes differ: Windows has no permission bits to store).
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
PROJECT = os.environ.get("PROJECT", "medium")
MIB = 1 << 20
SEED = 20250601
TEXT_SIZE = 112 * 1000 * 1000
RANDOM_SIZE = 60 * 1000 * 1000


def generate_two_files(project):
    """Two large files beside what every project needs, once."""
    marker = os.path.join(project, ".generated")
    if os.path.exists(marker):
        return
    shutil.rmtree(project, ignore_errors=True)
    rng = random.Random(SEED)
    build_bench.write_skeleton(project, rng)
    build_bench.write(f"{project}/app/data/words.txt", build_bench.text_block(rng, TEXT_SIZE))
    build_bench.write(f"{project}/app/data/random.bin", rng.randbytes(RANDOM_SIZE))
    build_bench.write(marker, b"")


PROJECTS = {"medium": build_bench.generate, "two-files": generate_two_files}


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


class PeakHeld(build_bench.PeakUse):
    """Samples the bytes held below a directory every few milliseconds while a command runs: the
    directory's own use, whatever else shares its file system (unlike build_bench.py's tmpfs)."""

    def used(self):
        # What du counts: every entry's allocated blocks, or its length where that is more (a file whose
        # blocks the file system has not allocated yet).
        total, pending = 0, [self.path]
        while pending:
            try:
                listing = os.scandir(pending.pop())
            except OSError:  # gone between the listing that named it and now
                continue
            with listing:
                for entry in listing:
                    try:
                        status = entry.stat(follow_symlinks=False)
                        if entry.is_dir(follow_symlinks=False):
                            pending.append(entry.path)
                    except OSError:
                        continue
                    total += max(status.st_size, status.st_blocks * 512)
        return total


def run(command, cwd, tmp):
    """Wall and CPU seconds of one run and the peak bytes its temporary directory held; under wine, the CPU
    time includes the wine server's meanwhile."""
    under_wine = command[0].startswith("/usr/lib/wine/")
    server = wine_server_cpu if under_wine else lambda: 0.0
    if os.listdir(tmp):
        sys.exit(f"{tmp} is not empty before the build")
    # The Windows program finds tmp through the registry (set_wine_temp); wine itself would keep files of
    # its own in a TMPDIR.
    env = os.environ if under_wine else {**os.environ, "TMPDIR": tmp}
    cpu = children_cpu() + server()
    with PeakHeld(tmp) as held:
        start = time.perf_counter()
        result = subprocess.run(command, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                stdin=subprocess.DEVNULL, env=env, check=False)
        wall = time.perf_counter() - start
    if result.returncode != 0:
        sys.exit(f"failed: {' '.join(command)}\n{result.stdout.decode(errors='replace')}")
    if os.listdir(tmp):
        sys.exit(f"{' '.join(command)} left {os.listdir(tmp)} in {tmp}")
    return wall, children_cpu() + server() - cpu, held.peak


def set_wine_temp(wine, tmp):
    """Names tmp as TMP and TEMP for every Windows program of WINEPREFIX started from now on: wine sets
    both from the prefix's registry, whatever the Linux environment says."""
    for name in ("TMP", "TEMP"):
        subprocess.run([wine, "reg", "add", "HKCU\\Environment", "/v", name, "/d", "Z:" + tmp.replace("/", "\\"),
                        "/f"], check=True, stdout=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
    seen = subprocess.run([wine, "cmd", "/c", "echo %TMP%;%TEMP%"], check=True, stdout=subprocess.PIPE,
                          stdin=subprocess.DEVNULL).stdout.decode().strip()
    want = "Z:" + tmp.replace("/", "\\")
    if seen != f"{want};{want}":
        sys.exit(f"wine names its temporary directory {seen!r}, not {want!r}")


def app_tgz(package, scratch):
    """The size of the app.tgz inside a package and each entry in it: a file's MD5, a link's target, after
    the package and the app.tgz are checked by gzip -t, GNU tar and bsdtar."""
    build_bench.check_readers(package)
    with tarfile.open(package, "r:gz") as outer:
        app = outer.extractfile("app.tgz").read()
    with open(scratch, "wb") as f:
        f.write(app)
    build_bench.check_readers(scratch)
    entries = {}
    with tarfile.open(fileobj=io.BytesIO(app), mode="r:gz") as inner:
        for member in inner.getmembers():
            if member.isfile():
                entries[member.name] = hashlib.md5(inner.extractfile(member).read()).hexdigest()
            elif member.issym():
                entries[member.name] = ("link", member.linkname)
    if sum(isinstance(value, str) for value in entries.values()) < 3:
        sys.exit(f"{package}: app.tgz lacks the project's data")
    return len(app), entries


def same_files(linux, windows):
    """Whether the two app.tgz hold the same files, where a link the Linux program keeps is the file it
    leads to for the Windows program, which follows links as Windows' own status does."""
    if linux.keys() != windows.keys():
        return False
    for name, value in linux.items():
        if isinstance(value, tuple) and windows[name] != value:
            value = linux.get(os.path.normpath(os.path.join(os.path.dirname(name), value[1])))
        if value != windows[name]:
            return False
    return True


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    if PROJECT not in PROJECTS:
        sys.exit(f"PROJECT is one of {', '.join(PROJECTS)}")
    ostrel, exe, wine, work = (os.path.abspath(arg) for arg in sys.argv[1:])
    project = os.path.join(work, f"project-{PROJECT}")
    PROJECTS[PROJECT](project)
    size = sum(os.path.getsize(os.path.join(r, f)) for r, _, fs in os.walk(project) for f in fs)
    files = sum(len(fs) for _, _, fs in os.walk(project))
    build_bench.warm(project)
    load_before = os.getloadavg()[0]
    # What wine's start costs whatever the program does: a part of the Windows figures that a Windows
    # machine does not pay.
    contenders = {"Linux": [ostrel, "build", project], "Windows (wine)": [wine, exe, "build", project],
                  "wine start only": [wine, exe, "--help"]}
    outputs, temps = {}, {}
    for name in contenders:
        key = name.split()[0].lower()
        outputs[name], temps[name] = os.path.join(work, "out", key), os.path.join(work, "tmp", key)
        os.makedirs(outputs[name], exist_ok=True)
        os.makedirs(temps[name], exist_ok=True)
    set_wine_temp(wine, temps["Windows (wine)"])
    for name, command in contenders.items():
        run(command, outputs[name], temps[name])
    samples = {name: [] for name in contenders}
    for _ in range(RUNS):
        for name, command in contenders.items():  # side by side, so load changes hit both alike
            samples[name].append(run(command, outputs[name], temps[name]))

    apps = {name: app_tgz(os.path.join(outputs[name], "bench.ozb"), os.path.join(outputs[name], "app.tgz"))
            for name in ("Linux", "Windows (wine)")}
    if not same_files(apps["Linux"][1], apps["Windows (wine)"][1]):
        sys.exit("the two programs packed different files")

    wall = {name: statistics.median(s[0] for s in runs) for name, runs in samples.items()}
    cpu = {name: statistics.median(s[1] for s in runs) for name, runs in samples.items()}
    peak = {name: max(s[2] for s in runs) for name, runs in samples.items()}
    print(f"project {PROJECT}: {size / MIB:.0f} MiB ({size / 1e6:.0f} MB) in {files} files; median of {RUNS} "
          f"runs, warm cache; load average {load_before:.1f} before, {os.getloadavg()[0]:.1f} after, on "
          f"{os.cpu_count()} cores")
    print(f"  app.tgz {apps['Linux'][0] / 1e6:.2f} MB from Linux, {apps['Windows (wine)'][0] / 1e6:.2f} MB from "
          "Windows (which follows links)")
    print(f"  {'':16}{'wall s':>8}{'CPU s':>8}{'peak TMP MiB':>14}")
    for name in contenders:
        print(f"  {name:16}{wall[name]:8.2f}{cpu[name]:8.2f}{peak[name] / MIB:14.2f}")
    print(f"  Windows / Linux: wall {wall['Windows (wine)'] / wall['Linux']:.2f}x, "
          f"CPU {cpu['Windows (wine)'] / cpu['Linux']:.2f}x (target: wall <= 23x on the medium project)")
    print(f"  Windows peak TMP: {peak['Windows (wine)'] / MIB:.2f} MiB (target < 1)")


if __name__ == "__main__":
    main()
