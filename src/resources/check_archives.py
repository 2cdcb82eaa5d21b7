#!/usr/bin/env python3
"""Checks the packed sample archives with Python's own gzip and tar readers, independent of ours.

usage: check_archives.py <archives dir> <store path>...
"""
import gzip
import io
import sys
import tarfile


def check(path, data):
    problems = []
    if data[:4] != b"\x1f\x8b\x08\x00" or data[4:8] != b"\x00\x00\x00\x00":
        problems.append("gzip header carries a name or a modification time")
    top = path.rsplit("/", 1)[-1][: -len(".tgz")]
    seen_dirs = set()
    with tarfile.open(fileobj=io.BytesIO(gzip.decompress(data)), mode="r:") as tar:
        for member in tar.getmembers():
            where = f"{member.name}: "
            if member.uid != 0 or member.gid != 0:
                problems.append(where + "owner is not 0")
            if member.mtime != 0:
                problems.append(where + "modification time is not 0")
            if not (member.isdir() or member.isreg()):
                problems.append(where + "neither directory nor regular file")
            if member.name != top and not member.name.startswith(top + "/"):
                problems.append(where + f"outside the top-level directory {top}")
            parent = member.name.rsplit("/", 1)[0] if "/" in member.name else None
            if parent is not None and parent not in seen_dirs:
                problems.append(where + "comes before its directory")
            if member.isdir():
                seen_dirs.add(member.name)
            if member.isreg() and member.name.startswith(top + "/cmd/") and member.mode & 0o111:
                problems.append(where + "lifecycle script is executable")
    return problems


def main():
    directory, paths = sys.argv[1], sys.argv[2:]
    failed = False
    for path in paths:
        with open(f"{directory}/{path}", "rb") as archive:
            for problem in check(path, archive.read()):
                print(f"{path}: {problem}")
                failed = True
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
