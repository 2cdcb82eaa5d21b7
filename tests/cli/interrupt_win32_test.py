#!/usr/bin/env python3
"""The Windows program interrupted under wine: Ctrl-C (SIGINT to the program's process, which wine hands to
the console handler as CTRL_C_EVENT) at several points of a build of a project large enough to be caught
copying, compressing and packing. After the interrupt the program prints nothing more, ends with
STATUS_CONTROL_C_EXIT, and leaves its temporary directory empty and no package, unless the interrupt came
once the package was whole and in place, when that package stays.

usage: interrupt_win32_test.py EMULATOR OSTREL_EXE
"""
import os
import random
import signal
import subprocess
import sys
import tarfile
import tempfile
import time

# Seconds after the staging directory appears: the copy, then app.tgz, then the package.
DELAYS = [0.0, 0.1, 0.3, 0.6, 1.0, 1.5, 2.0, 3.0]
# Under wine a Windows status reaches the host as its low byte: STATUS_CONTROL_C_EXIT is 0xC000013A.
INTERRUPTED_STATUS = 0x3A
# What a build prints before it fails or succeeds, in order; an interrupt may come after any of them.
STEPS = ["Verifying files...\n", "Packing in progress...\n"]
FILES = 48
FILE_SIZE = 1 << 20


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def add_payload(app):
    """Text that compresses as text does, each file its own, so that app.tgz takes a while."""
    rng = random.Random(27)
    words = ["".join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 9)))
             for _ in range(4000)]
    text = " ".join(rng.choice(words) for _ in range(FILE_SIZE // 4)).encode()[:FILE_SIZE]
    os.makedirs(os.path.join(app, "data"))
    for i in range(FILES):
        cut = i * 7919 % FILE_SIZE
        with open(os.path.join(app, "data", f"text{i}.txt"), "wb") as out:
            out.write(text[cut:] + text[:cut])


def find_program(exe, project):
    """The host process of the program building project, or None once it has ended."""
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                args = f.read().split(b"\0")
        except OSError:
            continue
        if args and args[0].decode(errors="replace").lower() == exe.lower() and project.encode() in args:
            return int(pid)
    return None


def interrupted_build(emulator, exe, project, scratch, delay):
    """Builds project, interrupted delay seconds after its staging directory appears; returns what it
    printed, its status, what its temporary directory holds afterwards and its working directory, or None
    when the build ended before it could be interrupted."""
    work = tempfile.mkdtemp(dir=scratch, prefix="work.")
    tmp = tempfile.mkdtemp(dir=scratch, prefix="tmp.")
    # TMP and TEMP in the program's own environment: wine sets both from its registry for a program the
    # host starts, and keeps what a Windows parent hands down.
    line = f"set TMP={windows_path(tmp)}&& set TEMP={windows_path(tmp)}&& {exe} build {project}"
    build = subprocess.Popen([emulator, "cmd", "/c", line], cwd=work, stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    deadline = time.monotonic() + 120
    while not os.listdir(tmp) and build.poll() is None and time.monotonic() < deadline:
        time.sleep(0.005)
    time.sleep(delay)
    pid = find_program(exe, project)
    if pid is not None:
        try:
            os.kill(pid, signal.SIGINT)
        except ProcessLookupError:  # it ended in between
            pid = None
    out, err = build.communicate(timeout=120)
    if pid is None:
        return None
    return out.decode(), err.decode(), build.returncode, sorted(os.listdir(tmp)), work


def whole_package(path):
    """Whether path is a package read to its end without a fault."""
    try:
        with tarfile.open(path) as package:
            for member in package:
                if member.isreg():
                    package.extractfile(member).read()
        return True
    except (OSError, tarfile.TarError, EOFError):
        return False


def main():
    emulator, ostrel = sys.argv[1:3]
    exe = windows_path(os.path.abspath(ostrel))
    failures = []
    caught = 0
    with tempfile.TemporaryDirectory(prefix="ostrel-interrupt.") as scratch:
        subprocess.run([emulator, exe, "create", "demo"], cwd=scratch, check=True, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL)
        add_payload(os.path.join(scratch, "demo", "app"))
        project = windows_path(os.path.join(scratch, "demo"))
        for delay in DELAYS:
            outcome = interrupted_build(emulator, exe, project, scratch, delay)
            if outcome is None:
                print(f"{delay} s: the build ended before the interrupt")
                continue
            caught += 1
            out, err, status, tmp, work = outcome
            printed_steps = any(out == "".join(STEPS[:n]) for n in range(len(STEPS) + 1))
            left = [name for name in sorted(os.listdir(work))
                    if not (name == "demo.ozb" and whole_package(os.path.join(work, name)))]
            if not printed_steps or err or status != INTERRUPTED_STATUS or tmp or left:
                failures.append(f"{delay} s: status {status}, stdout {out!r}, stderr {err!r}, "
                                f"left in the temporary directory {tmp}, in the working directory {left}")
    for failure in failures:
        print(failure)
    if caught == 0:
        print("no build was caught running: the project is too small for this machine")
        return 1
    print(f"{caught} interrupted builds, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
