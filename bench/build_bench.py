#!/usr/bin/env python3
"""Times `ostrel build` on a generated 261 MB / 20 000-file project against the same work done by GNU
tools, against compress_bench archiving the same payload alone, and on the same project carrying a 300 MB
.git and a 130 MB old package at its top.

Usage: build_bench.py OSTREL_BINARY [WORK_DIR [COMPRESS_BENCH_BINARY]]

The projects are generated deterministically (fixed seed) and reused between runs. Each contender runs
RUNS times (default 5) side by side on a warm page cache; the median wall time is reported. As root, the
builds run with TMPDIR on a 64 MiB tmpfs and the output directory on a tmpfs of the package's size plus
16 MiB, and the peak use of that TMPDIR is sampled. Every package produced is checked before any figure
is printed: it must list as a gzip-compressed tar, and ostrel's manifest must carry the MD5 of the
app.tgz inside the same package.
"""
import hashlib
import os
import random
import shutil
import statistics
import subprocess
import sys
import tarfile
import tempfile
import threading
import time

RUNS = int(os.environ.get("RUNS", "5"))
SEED = 20240610
MIB = 1 << 20


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def text_block(rng, size):
    words = [b"alpha", b"bravo", b"charlie", b"delta", b"echo", b"foxtrot", b"golf", b"hotel", b"india",
             b"juliet", b"kilo", b"lima", b"mike", b"november", b"oscar", b"papa", b"quebec", b"romeo"]
    out = bytearray()
    while len(out) < size:
        out += b" ".join(rng.choice(words) for _ in range(12)) + b"\n"
    return bytes(out[:size])


def write_skeleton(project, rng):
    """What a project needs besides its application's files: manifest, scripts, descriptors, icons."""
    write(f"{project}/manifest",
          b'appname="bench"\nversion="1.0.0"\ndisplay_name="Bench"\nsource="thirdparty"\n'
          b'desktop_uidir="ui"\ndesktop_applaunchname="bench.Application"\n')
    for name in ["main", "install_init", "install_callback", "uninstall_init", "uninstall_callback",
                 "upgrade_init", "upgrade_callback"]:
        write(f"{project}/cmd/{name}", b"#!/bin/sh\nexit 0\n")
    write(f"{project}/config/privilege", b'{"defaults": {"run-as": "package"}}')
    write(f"{project}/config/resource", b'{"data-share": {"shares": [{"name": "bench"}]}}')
    write(f"{project}/ICON.PNG", rng.randbytes(4096))
    write(f"{project}/ICON_256.PNG", rng.randbytes(16384))
    write(f"{project}/i18n/en-US", b'{"title": "Bench"}')
    write(f"{project}/app/ui/config", b'{".url": {"bench.Application": {"title": "Bench", "url": "/"}}}')


def generate(project):
    """261 MB in 20 000 files: incompressible binaries, compressible logs and sources, many small files,
    links."""
    marker = os.path.join(project, ".generated-261")
    if os.path.exists(marker):
        return
    shutil.rmtree(project, ignore_errors=True)
    rng = random.Random(SEED)
    write_skeleton(project, rng)
    for i in range(8):  # 80 MB of incompressible data
        write(f"{project}/app/server/lib/blob{i}.bin", rng.randbytes(10 * MIB))
    for i in range(45):  # 90 MiB of text
        write(f"{project}/app/server/data/log{i:02d}.txt", text_block(rng, 2 * MIB))
    for i in range(20000):  # 80 MiB in small files, half text, half binary
        size = 4096
        data = text_block(rng, size) if i % 2 else rng.randbytes(size)
        write(f"{project}/app/www/assets/d{i // 500:02d}/f{i:05d}", data)
    os.symlink("lib/blob0.bin", f"{project}/app/server/current")
    write(marker, b"")


def add_history(project, heavy):
    """The same project (hard links) with what a developer's tree also holds at its top: a 300 MB .git
    and the 130 MB package of an earlier build."""
    marker = os.path.join(heavy, ".generated-history")
    if os.path.exists(marker):
        return
    shutil.rmtree(heavy, ignore_errors=True)
    subprocess.run(["cp", "-al", project, heavy], check=True)
    rng = random.Random(SEED + 1)
    for i in range(300):
        write(f"{heavy}/.git/objects/{i % 256:02x}/pack{i:03d}", rng.randbytes(MIB))
    write(f"{heavy}/bench.ozb", rng.randbytes(130 * MIB))
    write(marker, b"")


def warm(project):
    for root, _, files in os.walk(project):
        for name in files:
            path = os.path.join(root, name)
            if not os.path.islink(path):
                with open(path, "rb") as f:
                    while f.read(MIB):
                        pass


class PeakUse:
    """Samples the bytes in use on a file system every few milliseconds while a command runs."""

    def __init__(self, path):
        self.path, self.peak, self.stop = path, 0, threading.Event()
        self.thread = threading.Thread(target=self.sample)

    def used(self):
        st = os.statvfs(self.path)
        return (st.f_blocks - st.f_bfree) * st.f_frsize

    def sample(self):
        while not self.stop.is_set():
            self.peak = max(self.peak, self.used() - self.base)
            time.sleep(0.002)

    def __enter__(self):
        # Taken before the command starts, never after something of its own is there.
        self.base = self.used()
        self.thread.start()
        return self

    def __exit__(self, *args):
        self.stop.set()
        self.thread.join()


def run(command, cwd, tmp_use=None):
    rss_file = os.path.join(tempfile.gettempdir(), "ostrel-bench.rss")
    start = time.perf_counter()
    if tmp_use:
        with tmp_use:
            result = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", rss_file, "sh", "-c", command],
                                    cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
    else:
        result = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", rss_file, "sh", "-c", command],
                                cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
    elapsed = time.perf_counter() - start
    if result.returncode != 0:
        sys.exit(f"failed: {command}\n{result.stdout.decode()}{result.stderr.decode()}")
    with open(rss_file) as f:
        rss = int(f.read().split()[-1])
    os.remove(rss_file)
    return elapsed, rss


def check_readers(path):
    """gzip -t, GNU tar and bsdtar must accept the archive as well as python3's tarfile."""
    for command in (["gzip", "-t", path], ["tar", "-tzf", path], ["bsdtar", "-tzf", path]):
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL)


def check_package(path, want_checksum):
    check_readers(path)
    with tarfile.open(path, "r:gz") as package:
        names = package.getnames()
        app = package.extractfile("app.tgz").read()
        manifest = package.extractfile("manifest").read().decode()
    with tarfile.open(fileobj=__import__("io").BytesIO(app), mode="r:gz") as inner:
        inner_names = inner.getnames()
    if "cmd/main" not in names or "blob7.bin" not in " ".join(inner_names):
        sys.exit(f"{path}: unexpected entries")
    if want_checksum:
        with tempfile.NamedTemporaryFile(suffix=".tgz") as inner_file:
            inner_file.write(app)
            inner_file.flush()
            check_readers(inner_file.name)
        digest = hashlib.md5(app).hexdigest()
        if f"checksum              = {digest}" not in manifest:
            sys.exit(f"{path}: manifest checksum does not match app.tgz")


def shell_pipeline(project, out, compress):
    """The same work as ostrel build, by hand: copy, archive the payload, digest, archive the package."""
    members = "cmd config ICON.PNG ICON_256.PNG manifest i18n"
    return (f"rm -rf stage && cp -a '{project}' stage && cd stage && "
            f"(cd app && tar -cf - * -C .. config) | {compress} > app.tgz && "
            f"sum=$(md5sum app.tgz | cut -c1-32) && printf 'checksum = %s\\n' \"$sum\" >> manifest && "
            f"rm -rf app && tar -cf - app.tgz {members} | {compress} > '{out}' && cd .. && rm -rf stage")


def mount_tmpfs(path, size_mib):
    os.makedirs(path, exist_ok=True)
    subprocess.run(["umount", path], stderr=subprocess.DEVNULL, check=False)
    subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size_mib}m", "tmpfs", path], check=True)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    ostrel = os.path.abspath(sys.argv[1])
    work = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else os.path.join(tempfile.gettempdir(), "ostrel-bench")
    compress_bench = os.path.abspath(sys.argv[3]) if len(sys.argv) > 3 else None
    project = os.path.join(work, "project")
    heavy = os.path.join(work, "project-with-history")
    out = os.path.join(work, "out")
    os.makedirs(out, exist_ok=True)
    generate(project)
    add_history(project, heavy)
    size = sum(os.path.getsize(os.path.join(r, f)) for r, _, fs in os.walk(project) for f in fs)
    files = sum(len(fs) for _, _, fs in os.walk(project))
    warm(project)

    # As root: a small TMPDIR, and an output directory the package only just fits in.
    tmp = os.path.join(work, "tmpfs-tmp")
    build_out = os.path.join(work, "tmpfs-out")
    constrained = os.geteuid() == 0
    if constrained:
        mount_tmpfs(tmp, 64)
        mount_tmpfs(build_out, 512)
        subprocess.run([ostrel, "build", project], cwd=build_out, env={**os.environ, "TMPDIR": tmp}, check=True,
                       stdout=subprocess.DEVNULL)
        package_mib = os.path.getsize(os.path.join(build_out, "bench.ozb")) / MIB
        mount_tmpfs(build_out, int(package_mib) + 1 + 16)
    else:
        os.makedirs(tmp, exist_ok=True)
        os.makedirs(build_out, exist_ok=True)
    build_env = f"TMPDIR='{tmp}'"
    payload = " ".join(f"'{project}/app/{name}'" for name in sorted(os.listdir(f"{project}/app")))

    contenders = {
        "ostrel build": (f"rm -f bench.ozb && env {build_env} '{ostrel}' build '{project}' > /dev/null",
                         os.path.join(build_out, "bench.ozb"), True, build_out, PeakUse(tmp)),
        "ostrel build, .git + old": (f"rm -f bench.ozb && env {build_env} '{ostrel}' build '{heavy}' > /dev/null",
                                     os.path.join(build_out, "bench.ozb"), True, build_out, None),
        "GNU cp+tar+gzip+md5sum": (shell_pipeline(project, os.path.join(out, "gnu.ozb"), "gzip"),
                                   os.path.join(out, "gnu.ozb"), False, out, None),
        "same with pigz -p 2": (shell_pipeline(project, os.path.join(out, "pigz.ozb"), "pigz -p 2"),
                                os.path.join(out, "pigz.ozb"), False, out, None),
    }
    if compress_bench:
        contenders["compress_bench, payload"] = (
            f"'{compress_bench}' '{out}/payload.tgz' {payload} '{project}/config'", None, False, out, None)
    samples = {name: [] for name in contenders}
    peak_tmp = 0
    for _ in range(RUNS):
        for name, (command, _, _, cwd, tmp_use) in contenders.items():  # side by side: load hits all alike
            samples[name].append(run(command, cwd, tmp_use))
            if tmp_use:
                peak_tmp = max(peak_tmp, tmp_use.peak)
                contenders[name] = contenders[name][:4] + (PeakUse(tmp),)
    times = {name: statistics.median(s[0] for s in runs) for name, runs in samples.items()}
    rss = {name: max(s[1] for s in runs) for name, runs in samples.items()}
    for name, (_, package, has_checksum, _, _) in contenders.items():
        if package:
            check_package(package, has_checksum)

    print(f"project: {size / MIB:.0f} MiB ({size / 1e6:.0f} MB) in {files} files, median of {RUNS} runs, warm cache")
    if constrained:
        print(f"  ostrel builds with TMPDIR on a 64 MiB tmpfs and the output on a tmpfs of {int(package_mib) + 17} MiB")
    for name in contenders:
        print(f"  {name:26s} {times[name]:7.2f} s   peak RSS {rss[name] / 1024:6.1f} MiB")
    ours = times["ostrel build"]
    print(f"  ostrel / GNU sequence:   {ours / times['GNU cp+tar+gzip+md5sum']:.2f}x (target <= 0.12)")
    print(f"  ostrel / pigz pipeline:  {ours / times['same with pigz -p 2']:.2f}x (target <= 0.20)")
    if compress_bench:
        print(f"  ostrel / compress_bench: {ours / times['compress_bench, payload']:.2f}x (target <= 1.05)")
    print(f"  .git + old package cost: {(times['ostrel build, .git + old'] / ours - 1) * 100:+.1f} % (target <= 5 %)")
    print(f"  ostrel peak RSS:         {rss['ostrel build'] / 1024:.1f} MiB (target < 64)")
    print(f"  ostrel peak TMPDIR use:  {peak_tmp / MIB:.2f} MiB")
    if constrained:
        for path in (tmp, build_out):
            subprocess.run(["umount", path], check=False)


if __name__ == "__main__":
    main()
