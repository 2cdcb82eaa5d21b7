#!/usr/bin/env python3
"""Checks the bash and zsh completions: commands, flags, the -t values, and directories (not files) for -d
and for build's argument. Usage: completion_test.py <completions dir>"""
import os
import pty
import select
import shutil
import subprocess
import sys
import tempfile
import time

# (words typed, candidates that must be offered, candidates that must not be)
CASES = [
    (["ostrel", ""], ["build", "create"], ["alpha"]),
    (["ostrel", "build", "-"], ["--directory", "--help"], ["--template"]),
    (["ostrel", "build", ""], ["alpha", "be ta"], ["gamma"]),
    (["ostrel", "build", "-d", ""], ["alpha", "be ta"], ["gamma"]),
    (["ostrel", "create", "-"], ["--template", "--without-ui", "--help"], ["--directory"]),
    (["ostrel", "create", "-t", ""], ["native", "docker"], ["alpha"]),
    (["ostrel", "create", "myapp", "--template", ""], ["native", "docker"], ["alpha"]),
    # Flags may stand before the command word: the command parses them.
    (["ostrel", "-"], ["--directory", "--template", "--help"], ["--without-ui"]),
    (["ostrel", "-d", ""], ["alpha", "be ta"], ["gamma"]),
    (["ostrel", "-t", ""], ["native", "docker"], ["alpha"]),
    (["ostrel", "-d", "alpha", ""], ["build", "create"], ["gamma"]),
    (["ostrel", "-d", "alpha", "build", ""], ["alpha", "be ta"], ["gamma", "create"]),
    (["ostrel", "-t", "docker", "create", "-"], ["--template", "--without-ui"], ["--directory"]),
    # "--" before the command word ends the search for it: what follows is never a command.
    (["ostrel", "--", ""], [], ["build", "create", "alpha"]),
]
# Bash alone is called here with the words already split, so the joined forms of a value can be given.
BASH_ONLY_CASES = [
    (["ostrel", "--directory", "=", "create", "build", ""], ["alpha", "be ta"], ["gamma", "create"]),
    (["ostrel", "-dcreate", ""], ["build", "create"], ["alpha"]),
    (["ostrel", "nosuch", ""], [], ["alpha", "build", "create"]),
    (["ostrel", "-d", "alpha", "--", ""], [], ["build", "create"]),
    # -h is no flag of the root: before the command word it takes the next word as its value.
    (["ostrel", "-h", "build", ""], ["build", "create"], ["alpha"]),
]


def bash_candidates(script, words, cwd):
    # Bash splits --template=x at "=" before calling the function; the cases use the spaced form.
    program = (f'source "{script}"\n'
               'COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n'
               '_ostrel\n'
               'printf "%s\\n" "${COMPREPLY[@]}"\n')
    out = subprocess.run(["bash", "-c", program, "bash", *words], cwd=cwd, check=True, capture_output=True,
                         text=True).stdout
    return [line for line in out.splitlines() if line]


def check(shell, words, offered, want, refuse, failures):
    for candidate in want:
        if candidate not in offered:
            failures.append(f"{shell}: {' '.join(words)!r} does not offer {candidate!r}: {offered!r}")
    for candidate in refuse:
        if candidate in offered:
            failures.append(f"{shell}: {' '.join(words)!r} offers {candidate!r}")


class Zsh:
    """An interactive zsh on a pseudo-terminal with the completion system loaded from one directory."""

    def __init__(self, completions, cwd):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.chdir(cwd)
            os.environ.update({"TERM": "xterm", "HOME": cwd, "COLUMNS": "120"})
            os.execvp("zsh", ["zsh", "-f", "-i"])
        # The marker is typed in two pieces: the terminal's echo of the typed line must not match it.
        self.send(f"fpath=({completions} $fpath); autoload -U compinit; compinit -u -D; echo RE''ADY\n")
        self.read_until(b"READY\r\n", 60)

    def send(self, text):
        os.write(self.fd, text.encode())

    def read_until(self, marker, seconds):
        out = b""
        deadline = time.time() + seconds
        while marker not in out and time.time() < deadline:
            ready, _, _ = select.select([self.fd], [], [], 0.1)
            if ready:
                out += os.read(self.fd, 65536)
        return out

    def read_quiet(self, seconds):
        """What arrives from the first byte until the terminal has been quiet for half a second, waiting at most
        seconds in all; a loaded machine may take seconds to load the completion functions."""
        out = b""
        deadline = time.time() + seconds
        while time.time() < deadline:
            ready, _, _ = select.select([self.fd], [], [], 0.5 if out else 0.1)
            if ready:
                out += os.read(self.fd, 65536)
            elif out:
                break
        return out.decode(errors="replace")

    def candidates(self, words):
        line = " ".join(words)
        self.send(line)
        self.read_quiet(10)
        # A unique candidate is inserted into the line, several are listed: either way only the text that
        # follows the typed line is looked at.
        self.send("\t")
        out = self.read_quiet(20)
        self.send("\x15")  # kill the line for the next case
        self.read_quiet(10)
        return out.replace("\\ ", " ")

    def close(self):
        self.send("\x15exit\n")
        os.waitpid(self.pid, 0)


def main():
    completions = os.path.abspath(sys.argv[1])
    work = tempfile.mkdtemp(prefix="ostrel-completion-")
    failures = []
    try:
        os.makedirs(os.path.join(work, "alpha"))
        os.makedirs(os.path.join(work, "be ta"))
        open(os.path.join(work, "gamma"), "w").close()
        for words, want, refuse in CASES + BASH_ONLY_CASES:
            offered = bash_candidates(os.path.join(completions, "ostrel.bash"), words, work)
            check("bash", words, offered, want, refuse, failures)
        if shutil.which("zsh"):
            zsh = Zsh(completions, work)
            try:
                for words, want, refuse in CASES:
                    out = zsh.candidates(words)
                    offered = [c for c in want + refuse if c in out]
                    check("zsh", words, offered, want, refuse, failures)
            finally:
                zsh.close()
        else:
            print("zsh is not installed: its completion is not checked")
    finally:
        shutil.rmtree(work)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
