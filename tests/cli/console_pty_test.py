#!/usr/bin/env python3
"""The Windows program on a console, under wine: run on a pseudo-terminal, wine gives it a real console,
so its texts take the WriteConsoleW road. What reaches the terminal must be the same UTF-8 as the bytes
the program writes to a pipe; the old road (the bytes through the console's code page) garbles every
character beyond ASCII.

usage: console_pty_test.py EMULATOR OSTREL_EXE UTIL_TEST_EXE
"""
import fcntl
import os
import pty
import re
import struct
import sys
import tempfile
import termios

# Wide enough that no line wraps: the console would break long lines with cursor movements.
COLUMNS = 400
# The console's cursor and erase sequences, and the title it sets; a space it may draw by moving the
# cursor forward instead.
CONTROL = re.compile(rb"\x1b\[[0-9;?]*[A-Za-z]|\x1b\][^\x07]*\x07")
CURSOR_FORWARD = re.compile(rb"\x1b\[([0-9]*)C")


def run_on_terminal(argv, cwd):
    """Runs argv with a pseudo-terminal as its standard streams; returns (status, what it showed)."""
    pid, fd = pty.fork()
    if pid == 0:
        try:
            fcntl.ioctl(1, termios.TIOCSWINSZ, struct.pack("HHHH", 50, COLUMNS, 0, 0))
            os.chdir(cwd)
            os.execvp(argv[0], argv)
        finally:
            os._exit(127)
    shown = b""
    while True:
        try:
            chunk = os.read(fd, 65536)
        except OSError:  # the terminal's other end closed
            break
        if not chunk:
            break
        shown += chunk
    _, status = os.waitpid(pid, 0)
    os.close(fd)
    shown = CURSOR_FORWARD.sub(lambda move: b" " * int(move.group(1) or 1), shown)
    return os.waitstatus_to_exitcode(status), CONTROL.sub(b"", shown).replace(b"\r", b"")


TIPS = (
    "Here are some tips you may need:\n"
    "1. manifest \u2013 Configure your application's metadata (e.g., appname, version, dependencies).\n"
    "2. app directory \u2013 Place your built frontend or backend files here (e.g., web UI assets or binaries).\n"
    "3. cmd directory \u2013 Manage your application lifecycle scripts (e.g., main, start, stop, install, uninstall).\n"
    "4. wizard directory \u2013 Define installation wizard steps (e.g., user inputs for setup).\n"
    "5. config directory \u2013 Handle application resources and privileges files.\n"
)


def invalid(name):
    return f"Create application name {name} error : appname ilegal,app name ({name}) must be a valid name\n"


def main():
    emulator, ostrel, util_test = sys.argv[1:4]
    cases = [
        (["create", "caf\u00e9"], invalid("caf\u00e9")),
        (["create", "\u03b1\u03b2\u03b3"], invalid("\u03b1\u03b2\u03b3")),
        (["create", "\u5e94\u7528"], invalid("\u5e94\u7528")),
        (["create", "demo"],
         "ostrel create\n\nSuccess! Created 'demo' in the directory ./demo\n" + TIPS +
         "\nFor more details, visit https://developer.orvix.example/apps\n\n"),
    ]
    failed = False
    with tempfile.TemporaryDirectory() as work:
        for args, want in cases:
            status, shown = run_on_terminal([emulator, ostrel] + args, work)
            if shown != want.encode() or status != (0 if args[-1] == "demo" else 1):
                print(f"ostrel {args}: status {status}, showed {shown!r}\n  wanted {want.encode()!r}")
                failed = True
        # The writer's own console test needs a console, which only a terminal gives it under wine.
        status, shown = run_on_terminal(
            [emulator, util_test, "--gtest_filter=HandleWriter.Console*", "--gtest_color=no"], work)
        if status != 0 or b"[  PASSED  ] 1 test" not in shown or b"SKIPPED" in shown:
            print(f"HandleWriter on a console: status {status}, showed {shown.decode(errors='replace')}")
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
