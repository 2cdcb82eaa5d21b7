#!/usr/bin/env python3
"""Runs every example of the documentation against the built program, so that the docs cannot drift.

Usage: run_examples.py <ostrel binary> <docs dir>

Every fenced block of docs/*.md must carry one of these markers on the line just above it:

  <!-- file: PATH -->   the block is a file: it is written to PATH below the working directory
  <!-- run -->         the block is a shell session: each "$ " line is a command, run with bash, and the
                       lines up to the next command are its output (standard output and error together),
                       compared byte for byte

A file starts in a new, empty working directory, and so does every block marked <!-- scenario -->
(on its own line anywhere before the block); within one, files and commands build on each other in
document order. "cd DIR" changes the working directory of the commands that follow.

The parts of the output that differ from run to run are shown in the docs in one fixed form:
  the working directory             /home/dev
  the temporary directory           /tmp
  a staging directory's number      ostrel.1718020800123
  the time of a log line            time="2024-06-10T12:00:00Z"
Everything else is compared as it is, the manifest's checksum too: the examples that show one build with
SOURCE_DATE_EPOCH set, and the files they make get the modes of umask 022 on any machine.
Line ends are compared after CRLF is turned into LF: ostrel writes manifests with CRLF.

In messages.md a heading that holds a message in backticks, with <placeholders> for the variable parts,
must match a line of the output of the examples below it.

Finally the manual page docs/ostrel.1 must render without warnings, name the program's version, and
every command of its EXAMPLES section must succeed.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

FENCE = re.compile(r"^```")
MARKER = re.compile(r"^<!-- (file: (?P<path>\S+)|run) -->$")
SCENARIO = "<!-- scenario -->"
TEMPLATE_HEADING = re.compile(r"^#+ `(?P<template>[^`]+)`$")


class Failure(Exception):
    pass


class Session:
    """A working directory and a temporary directory in which commands run with ostrel on the PATH."""

    def __init__(self, root, bin_dir):
        self.root = tempfile.mkdtemp(dir=root, prefix="work")
        self.cwd = self.root
        self.tmp = tempfile.mkdtemp(dir=root, prefix="tmp")
        self.env = {
            "PATH": f"{bin_dir}:/usr/local/bin:/usr/bin:/bin",
            "HOME": self.root,
            "TMPDIR": self.tmp,
            "LANG": "C.UTF-8",
            "LC_ALL": "C.UTF-8",
            "TZ": "UTC",
        }

    def write(self, path, text):
        target = os.path.join(self.root, path)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "w", encoding="utf-8", newline="") as out:
            out.write(text)

    def run(self, command):
        cd = re.fullmatch(r"cd (\S+)", command)
        if cd:
            self.cwd = os.path.normpath(os.path.join(self.cwd, cd.group(1)))
            return ""
        result = subprocess.run(["bash", "-c", command], cwd=self.cwd, env=self.env, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, timeout=120)
        return self.normalise(result.stdout.decode("utf-8", errors="replace"))

    def normalise(self, text):
        text = text.replace("\r\n", "\n")
        text = text.replace(os.path.realpath(self.root), "/home/dev").replace(self.root, "/home/dev")
        text = text.replace(os.path.realpath(self.tmp), "/tmp").replace(self.tmp, "/tmp")
        text = re.sub(r"ostrel\.\d{10,}", "ostrel.1718020800123", text)
        text = re.sub(r'^time="[^"]+"', 'time="2024-06-10T12:00:00Z"', text, flags=re.M)
        return text


def blocks(lines):
    """Yields (kind, argument, body, line number, heading, scenario number) for every fenced block."""
    heading = None
    scenario = 0
    i = 0
    while i < len(lines):
        line = lines[i]
        if line.startswith("#"):
            heading = line
        if line == SCENARIO:
            scenario += 1
        if FENCE.match(line):
            marker = MARKER.match(lines[i - 1]) if i > 0 else None
            end = i + 1
            while end < len(lines) and lines[end] != "```":
                end += 1
            if end == len(lines):
                raise Failure(f"line {i + 1}: the fenced block is not closed")
            if marker is None:
                raise Failure(f"line {i + 1}: a fenced block without <!-- file: PATH --> or <!-- run -->")
            body = lines[i + 1:end]
            if marker.group("path"):
                yield "file", marker.group("path"), body, i + 1, heading, scenario
            else:
                yield "run", None, body, i + 1, heading, scenario
            i = end
        i += 1


def commands(body):
    """Splits a session into (command, expected output) pairs."""
    pairs = []
    for line in body:
        if line.startswith("$ "):
            pairs.append([line[2:], []])
        elif not pairs:
            raise Failure(f"the session starts with {line!r}, not with a command")
        else:
            pairs[-1][1].append(line)
    return [(command, "".join(l + "\n" for l in output)) for command, output in pairs]


def template_pattern(template):
    parts = re.split(r"<[^>]+>", template)
    return re.compile(".+".join(re.escape(part) for part in parts))


def check_document(path, root, bin_dir):
    with open(path, encoding="utf-8") as source:
        lines = source.read().split("\n")
    session = None
    scenario = None
    outputs = {}  # heading -> output lines of its examples
    for kind, argument, body, number, heading, block_scenario in blocks(lines):
        if session is None or block_scenario != scenario:
            session = Session(root, bin_dir)
            scenario = block_scenario
        if kind == "file":
            session.write(argument, "".join(l + "\n" for l in body))
            continue
        for command, want in commands(body):
            got = session.run(command)
            if got != want:
                raise Failure(f"line {number}: $ {command}\n--- the docs show\n{want}--- ostrel printed\n{got}")
            outputs.setdefault(heading, []).extend(got.splitlines())
    if os.path.basename(path) == "messages.md":
        for heading, output in outputs.items():
            match = TEMPLATE_HEADING.match(heading or "")
            if match and not any(template_pattern(match["template"]).fullmatch(l) for l in output):
                raise Failure(f"{heading!r}: no line of its examples has this form")


def check_man_page(path, ostrel, root, bin_dir):
    if shutil.which("groff"):
        lint = subprocess.run(["groff", "-man", "-ww", "-z", path], capture_output=True, text=True)
        if lint.returncode != 0 or lint.stderr:
            raise Failure(f"groff warns:\n{lint.stderr}")
    else:
        print("groff is not installed: the manual page is not checked for warnings")
    with open(path, encoding="utf-8") as source:
        text = source.read()
    version = re.search(r"^Version (\S+)$", subprocess.run([ostrel], capture_output=True, text=True).stdout, re.M)
    if f'"ostrel {version.group(1)}"' not in text.split("\n")[0]:
        raise Failure(f"the .TH line does not name version {version.group(1)}")
    examples = re.search(r"^\.SH EXAMPLES\n\.EX\n(.*?)^\.EE$", text, re.M | re.S)
    if examples is None:
        raise Failure("no EXAMPLES section with .EX and .EE")
    session = Session(root, bin_dir)
    for line in examples.group(1).splitlines():
        command = line.removeprefix("$ ").replace("\\-", "-")
        result = subprocess.run(["bash", "-c", command], cwd=session.cwd, env=session.env, capture_output=True)
        if result.returncode != 0:
            raise Failure(f"the manual page's example {command!r} exits with {result.returncode}")


def main():
    # The package stores the modes of the files and directories the examples make.
    os.umask(0o022)
    ostrel = os.path.abspath(sys.argv[1])
    docs = os.path.abspath(sys.argv[2])
    root = tempfile.mkdtemp(prefix="ostrel-docs-")
    bin_dir = os.path.join(root, "bin")
    os.mkdir(bin_dir)
    os.symlink(ostrel, os.path.join(bin_dir, "ostrel"))
    failed = False
    try:
        for name in sorted(os.listdir(docs)):
            path = os.path.join(docs, name)
            try:
                if name.endswith(".md"):
                    check_document(path, root, bin_dir)
                elif name.endswith(".1"):
                    check_man_page(path, ostrel, root, bin_dir)
                else:
                    continue
                print(f"ok {name}")
            except Failure as failure:
                print(f"FAIL {name}: {failure}")
                failed = True
    finally:
        if not failed:
            shutil.rmtree(root)
        else:
            print(f"the working directories are kept in {root}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
