#!/usr/bin/env python3
"""Runs a Linux program of ostrel in a root directory that holds nothing else, to show that it needs no
shared library, no NSS, no locale and no file of the system: `create` and `build` of a sample, then the
build of a project with non-ASCII names. The packages are read outside the root.

The root holds the program (/ostrel), an empty /tmp (the temporary directory, where `build` stages its
copy of the project) and /work, the working directory; no /etc, /dev, /proc or /usr. The environment is
empty: no PATH, TMPDIR, HOME or LANG.

    empty_root_test.py PROGRAM [EMULATOR]

EMULATOR, a statically linked qemu-user, is copied into the root as /emulator and runs the program there.
chroot needs root: as another user the test is skipped (exit status 77).
"""
import hashlib
import io
import os
import shutil
import subprocess
import sys
import tarfile
import tempfile

SKIPPED = 77
UNICODE_DIR = "projets-été"
# Under the project's app/, which app.tgz holds from the inside.
UNICODE_FILE = "données/ünïcode-名前.txt"
UNICODE_TEXT = "Grüße, 世界\n".encode()
BUILD_OUTPUT = (b"Verifying files...\n"
                b"Packing in progress...\n"
                b"Packing successfully. The output file demo.ozb can be found in the working directory.\n")


class Failure(Exception):
    pass


class EmptyRoot:
    def __init__(self, root, program, emulator):
        self.root = root
        self.command = []
        if emulator:
            shutil.copy(emulator, os.path.join(root, "emulator"))
            self.command.append("/emulator")
        shutil.copy(program, os.path.join(root, "ostrel"))
        self.command.append("/ostrel")
        os.mkdir(os.path.join(root, "tmp"))
        os.chmod(os.path.join(root, "tmp"), 0o1777)
        os.mkdir(os.path.join(root, "work"))

    def path(self, relative):
        return os.path.join(self.root, relative)

    def run(self, *args):
        def enter():
            os.chroot(self.root)
            os.chdir("/work")

        try:
            result = subprocess.run(self.command + list(args), preexec_fn=enter, env={}, capture_output=True,
                                    timeout=300, check=False)
        except OSError as error:
            # A program that needs its loader or a shared library cannot even start.
            raise Failure(f"{self.command[0]} does not start in the root: {error}") from error
        if result.returncode != 0:
            raise Failure(f"ostrel {' '.join(args)} exited with {result.returncode}:\n"
                          f"{result.stdout.decode(errors='replace')}{result.stderr.decode(errors='replace')}")
        if result.stderr:
            raise Failure(f"ostrel {' '.join(args)} wrote to standard error:\n{result.stderr.decode(errors='replace')}")
        return result.stdout


def expect(condition, message):
    if not condition:
        raise Failure(message)


def read_package(path):
    """The package's members by name, and the names inside its app.tgz."""
    with tarfile.open(path, "r:gz", encoding="utf-8") as package:
        members = {member.name: package.extractfile(member).read() for member in package if member.isfile()}
    expect("app.tgz" in members and "manifest" in members, f"{path} lacks app.tgz or manifest: {sorted(members)}")
    with tarfile.open(fileobj=io.BytesIO(members["app.tgz"]), mode="r:gz", encoding="utf-8") as app:
        files = {member.name: app.extractfile(member).read() for member in app if member.isfile()}
    return members, files


def check_package(path):
    """app.tgz's MD5, computed by libcrypto inside the root, must be the manifest's checksum."""
    members, files = read_package(path)
    checksum = hashlib.md5(members["app.tgz"]).hexdigest()
    manifest = members["manifest"].decode()
    given = [value.strip() for key, _, value in (line.partition("=") for line in manifest.splitlines())
             if key.strip() == "checksum"]
    expect(given == [checksum], f"the manifest does not give app.tgz's MD5 {checksum}:\n{manifest}")
    return files


def check(root):
    out = root.run("create", "demo")
    expect(b"\nSuccess! Created 'demo' in the directory ./demo\n" in out, f"create printed:\n{out.decode()}")
    out = root.run("build", "demo")
    expect(out == BUILD_OUTPUT, f"build printed:\n{out.decode()}")
    check_package(root.path("work/demo.ozb"))

    # The same project again, from a folder with a non-ASCII name and with a non-ASCII file in it.
    project = os.path.join(UNICODE_DIR, "demo")
    os.makedirs(root.path(os.path.join("work", UNICODE_DIR)))
    os.rename(root.path("work/demo"), root.path(os.path.join("work", project)))
    os.remove(root.path("work/demo.ozb"))
    unicode_file = root.path(os.path.join("work", project, "app", UNICODE_FILE))
    os.makedirs(os.path.dirname(unicode_file))
    with open(unicode_file, "wb") as file:
        file.write(UNICODE_TEXT)
    out = root.run("build", "-d", project)
    expect(out == BUILD_OUTPUT, f"build -d {project} printed:\n{out.decode()}")
    files = check_package(root.path("work/demo.ozb"))
    expect(files.get(UNICODE_FILE) == UNICODE_TEXT, f"app.tgz lacks {UNICODE_FILE}: {sorted(files)}")

    left = os.listdir(root.path("tmp"))
    expect(not left, f"the builds left {left} in /tmp")


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    if os.geteuid() != 0:
        print("skipped: chroot needs root")
        return SKIPPED
    program = os.path.realpath(sys.argv[1])
    emulator = os.path.realpath(sys.argv[2]) if len(sys.argv) == 3 else None
    with tempfile.TemporaryDirectory() as directory:
        try:
            check(EmptyRoot(directory, program, emulator))
        except Failure as failure:
            print(f"FAIL: {failure}")
            return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
