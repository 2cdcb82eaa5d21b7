#!/usr/bin/env python3
"""Times `ostrel build` on a generated ~200 MB project against the same work done by GNU tools.

Usage: build_bench.py OSTREL_BINARY [WORK_DIR]

The project is generated deterministically (fixed seed) and reused between runs. Each contender runs
RUNS times (default 5) on a warm page cache; the median wall time is reported. Every package produced
is checked before any figure is printed: it must list as a gzip-compressed tar, and ostrel's manifest
must carry the MD5 of the app.tgz inside the same package.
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
    """About 200 MB: incompressible binaries, compressible logs and sources, many small files, links."""
    marker = os.path.join(project, ".generated")
    if os.path.exists(marker):
        return
    shutil.rmtree(project, ignore_errors=True)
    rng = random.Random(SEED)
    write_skeleton(project, rng)
    for i in range(8):  # 80 MB of incompressible data
        write(f"{project}/app/server/lib/blob{i}.bin", rng.randbytes(10 * MIB))
    for i in range(40):  # 80 MB of text
        write(f"{project}/app/server/data/log{i:02d}.txt", text_block(rng, 2 * MIB))
    for i in range(10000):  # 40 MB in small files, half text, half binary
        size = 4096
        data = text_block(rng, size) if i % 2 else rng.randbytes(size)
        write(f"{project}/app/www/assets/d{i // 500:02d}/f{i:05d}", data)
    os.symlink("lib/blob0.bin", f"{project}/app/server/current")
    write(marker, b"")


def warm(project):
    for root, _, files in os.walk(project):
        for name in files:
            path = os.path.join(root, name)
            if not os.path.islink(path):
                with open(path, "rb") as f:
                    while f.read(MIB):
                        pass


def run(command, cwd):
    start = time.perf_counter()
    result = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", os.path.join(cwd, ".rss"), "sh", "-c", command],
                            cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
    elapsed = time.perf_counter() - start
    if result.returncode != 0:
        sys.exit(f"failed: {command}\n{result.stdout.decode()}{result.stderr.decode()}")
    with open(os.path.join(cwd, ".rss")) as f:
        rss = int(f.read().split()[-1])
    os.remove(os.path.join(cwd, ".rss"))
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


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    ostrel = os.path.abspath(sys.argv[1])
    work = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else os.path.join(tempfile.gettempdir(), "ostrel-bench")
    project = os.path.join(work, "project")
    out = os.path.join(work, "out")
    os.makedirs(out, exist_ok=True)
    generate(project)
    size = sum(os.path.getsize(os.path.join(r, f)) for r, _, fs in os.walk(project) for f in fs)
    warm(project)

    contenders = {
        "ostrel build": (f"'{ostrel}' build '{project}' > /dev/null", os.path.join(out, "bench.ozb"), True),
        "GNU cp+tar+gzip+md5sum": (shell_pipeline(project, os.path.join(out, "gnu.ozb"), "gzip"),
                                   os.path.join(out, "gnu.ozb"), False),
        "same with pigz -p 2": (shell_pipeline(project, os.path.join(out, "pigz.ozb"), "pigz -p 2"),
                                os.path.join(out, "pigz.ozb"), False),
    }
    samples = {name: [] for name in contenders}
    for _ in range(RUNS):
        for name, (command, _, _) in contenders.items():  # side by side, so load changes hit all alike
            samples[name].append(run(command, out))
    times = {name: statistics.median(s[0] for s in runs) for name, runs in samples.items()}
    rss = {name: max(s[1] for s in runs) for name, runs in samples.items()}
    for name, (_, package, has_checksum) in contenders.items():
        check_package(package, has_checksum)

    print(f"project: {size / MIB:.0f} MiB, median of {RUNS} runs, warm cache")
    for name in contenders:
        print(f"  {name:26s} {times[name]:7.2f} s   peak RSS {rss[name] / 1024:6.1f} MiB")
    ours = times["ostrel build"]
    print(f"  ostrel / GNU sequence:   {ours / times['GNU cp+tar+gzip+md5sum']:.2f}x (target <= 0.33)")
    print(f"  ostrel / pigz pipeline:  {ours / times['same with pigz -p 2']:.2f}x (target <= 0.55)")
    print(f"  ostrel peak RSS:         {rss['ostrel build'] / 1024:.1f} MiB (target < 64)")


if __name__ == "__main__":
    main()
