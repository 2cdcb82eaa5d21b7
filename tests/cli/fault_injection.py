#!/usr/bin/env python3
"""Fails the system calls of `ostrel build` one at a time and checks how each run ends.

A small project (the smallest that builds, with a link at the top and one in app/, a UI directory, and a
payload of a little over one compression chunk, so that the compressor starts its worker threads) is
built once under strace to count the calls each thread makes, per system call; then once more for each
of those calls with that one call failing (strace -e inject=NAME:error=ERRNO:when=N). Every run must end
in one of these ways, within TIMEOUT seconds and without a signal:

  built        status 0, what a clean build prints, and the package a clean build gives, byte for byte
               (SOURCE_DATE_EPOCH is fixed, and the umask is 077, under which a permission bit lost on
               the way shows in the package);
  failed       status 1, standard output "Packing failed. <reason>" as the one line after the ones that
               precede it ("Verifying files...", "Packing in progress..."), standard error empty but for
               the log line of a manifest that cannot be read, and the package a clean build made before
               (under another SOURCE_DATE_EPOCH, so that its bytes differ) untouched;
  output lost  the failed call was a write to standard output: status 1, "ostrel: write error: <reason>"
               on standard error, standard output the clean build's lines before the lost one, and, as
               for any run that fails, the old package untouched, unless the line lost was the success
               line, which is printed once the package is in place;

and in each the run's private TMPDIR empty and nothing else in the working directory. Each call fails
with the error the system gives it most plausibly (ERRNO); a read, write or open also with EINTR, an
open also with EMFILE, and a write also with ENOSPC and EFBIG.

strace counts each thread on its own: when=N fails the Nth call of NAME in every thread that makes N of
them. The main thread's calls hardly depend on what the worker threads do, so the counts hold from run
to run, and where one moves, a run fails another call or none: any allowed outcome is accepted. A
worker's calls are reached where their number lies past the main thread's start-up.

Calls not failed:
  - the main thread's calls before main's first own one (SIGPIPE ignored): the dynamic loader's, the C
    library's set-up and the static constructors'. The loader fails the start with its own message, and
    the rest is the C library's to handle; the program has not started to report anything.
  - exit_group and exit: the last calls of the process and of a thread, which cannot fail.
  - brk: the kernel refuses to move the break by returning the break unchanged, never an error number;
    the C library takes an injected -ENOMEM for the new break and the next allocation writes through it.
  - futex: the kernel fails a wait only with EAGAIN, EINTR or ETIMEDOUT, which the C library's locks and
    condition variables retry, and never fails a wake; a wake failed by strace loses the wake-up, which
    no program can notice, and its waiter sleeps for ever.

KNOWN lists the faults found and not fixed yet, each with its reason: a run whose every problem is
listed passes as an expected failure. Remove an entry once its fault is fixed.

  fault_injection.py OSTREL                    every case (exit 1 on a fault, 77 when strace cannot run)
  fault_injection.py OSTREL --case NAME:ERRNO:N [--case ...] [--keep]
                                               those cases, each described; --keep keeps their directories
"""
import argparse
import concurrent.futures
import hashlib
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import sample_project

STRACE = "/usr/bin/strace"
EPOCH = "1700000000"
OLD_EPOCH = "1600000000"
TIMEOUT = 30  # seconds for one run; a run takes a tenth of a second

SUCCESS_LINE = "Packing successfully. The output file demo.ozb can be found in the working directory.\n"
SUCCESS = "Verifying files...\nPacking in progress...\n" + SUCCESS_LINE
FAILED = re.compile(r"(Verifying files\.\.\.\n(Packing in progress\.\.\.\n)?)?Packing failed\. ([^\n]*)(\n?)")
WRITE_ERROR = re.compile(r"ostrel: write error: [^\n]+\n")
# A manifest that cannot be read is also logged on standard error.
MANIFEST_FAILURE = "Parse manifest file "
MANIFEST_LOG = re.compile(r'time="[^"\n]*" level=error msg="parse manifest file [^\n]*"\n')
# This failure line has always ended without a line break.
UNBROKEN = "Copy pack "

# main's first call of its own: the calls before it in the main thread are the start-up's.
START = re.compile(r"rt_sigaction\(SIGPIPE, ")

SKIPPED = {"exit_group", "exit", "futex", "brk"}

MEMORY = {"mmap", "munmap", "mremap", "mprotect"}
ERRNO = {name: "ENOMEM" for name in MEMORY}
ERRNO.update({
    "madvise": "EINVAL",  # no transparent huge pages
    "clone": "EAGAIN", "clone3": "EAGAIN",  # a thread limit
    "rt_sigaction": "EINVAL", "rt_sigprocmask": "EINVAL", "rt_sigpending": "EINVAL",
    "rt_sigtimedwait": "EINVAL", "sigaltstack": "ENOMEM",
    "getrandom": "ENOSYS",  # an old kernel
    "getcwd": "ENOENT",  # the working directory removed
    "dup": "EMFILE", "dup2": "EMFILE", "dup3": "EMFILE",
    "fcntl": "EINVAL",  # F_GETFL and F_SETFD on a descriptor just opened: nothing fits better
})
DEFAULT_ERRNO = "EIO"  # the file system's calls: a failing disk or network
INTERRUPTIBLE = {"read", "readv", "pread64", "write", "writev", "pwrite64", "openat", "open", "copy_file_range"}
WRITES = {"write", "writev", "pwrite64", "copy_file_range"}
EXTRA_ERRNOS = {"EINTR": INTERRUPTIBLE, "ENOSPC": WRITES | {"fsync", "fdatasync"}, "EFBIG": WRITES,
                "EMFILE": {"openat", "open"}}

# The faults found and not fixed yet: a run whose every problem matches one entry (the failed call, as
# strace shows it, and the problem) is an expected failure.
# (call pattern, problem pattern, reason)
KNOWN = []

PROJECT = dict(sample_project.PROJECT, **{
    "docs/licence.txt": "licence text",
    "README": "not packaged",
    "old.ozb": "not packaged",
})
LINKS = {"LICENSE": "docs/licence.txt", "app/run": "server/demo"}
# Two chunks of the compressor, so that its worker threads start; random bytes, which it stores rather than
# compresses, so that each run spends its time on the calls and not on compression.
PAYLOAD = "app/server/data.bin"
PAYLOAD_BYTES = 1100 * 1024


def write_project(root):
    for name, content in PROJECT.items():
        path = os.path.join(root, name)
        os.makedirs(path if content is None else os.path.dirname(path), exist_ok=True)
        if content is not None:
            with open(path, "w", encoding="utf-8") as out:
                out.write(content)
    for name, target in LINKS.items():
        os.symlink(target, os.path.join(root, name))
    with open(os.path.join(root, PAYLOAD), "wb") as out:
        out.write(random.Random(1).randbytes(PAYLOAD_BYTES))


def tree_state(root):
    """Every entry below root with what the build must leave as it was."""
    state = {}
    for top, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.join(top, name)
            info = os.lstat(path)
            entry = (info.st_mode, info.st_size, info.st_mtime_ns)
            if os.path.islink(path):
                entry += (os.readlink(path),)
            elif os.path.isfile(path):
                with open(path, "rb") as f:
                    entry += (hashlib.sha256(f.read()).hexdigest(),)
            state[os.path.relpath(path, root)] = entry
    return state


def listing(root):
    found = []
    for top, dirs, files in os.walk(root):
        found += [os.path.relpath(os.path.join(top, name), root) for name in sorted(dirs + files)]
    return sorted(found)


def entries(root):
    """The names at root's top, and how many entries lie below them."""
    top, below = sorted(os.listdir(root)), len(listing(root))
    return ", ".join(top) + (f" ({below} entries in all)" if below > len(top) else "")


def environment(tmp, epoch):
    env = dict(os.environ, TMPDIR=tmp, SOURCE_DATE_EPOCH=epoch, LC_ALL="C.UTF-8")
    env.pop("OSTREL_PROGRESS_DELAY_MS", None)
    return env


class Run:
    """One run of ostrel build in a directory of its own: tmp/ is its TMPDIR, work/ its working
    directory, holding old (bytes) as demo.ozb."""

    def __init__(self, root, old):
        self.root, self.tmp, self.work = root, os.path.join(root, "tmp"), os.path.join(root, "work")
        os.makedirs(self.tmp)
        os.makedirs(self.work)
        if old is not None:
            with open(os.path.join(self.work, "demo.ozb"), "wb") as out:
                out.write(old)

    def start(self, command, epoch=EPOCH):
        started = time.monotonic()
        process = subprocess.Popen(command, cwd=self.work, env=environment(self.tmp, epoch),
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   start_new_session=True)
        self.timed_out = False
        try:
            out, err = process.communicate(timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            out, err = process.communicate()
            self.timed_out = True
        self.seconds = time.monotonic() - started
        self.status, self.out, self.err = process.returncode, out.decode(errors="replace"), err.decode(errors="replace")
        return self

    def package(self):
        path = os.path.join(self.work, "demo.ozb")
        if not os.path.isfile(path):
            return None
        with open(path, "rb") as f:
            return f.read()


def clean_build(ostrel, scratch, name, epoch):
    run = Run(os.path.join(scratch, name), None).start([ostrel, "build", os.path.join(scratch, "project")], epoch)
    if run.status != 0 or run.out != SUCCESS or run.err or listing(run.tmp) or run.package() is None:
        sys.exit(f"the clean build failed: status {run.status}\n{run.out}{run.err}")
    return run.package()


def strace_options():
    """strace's options for the runs, or why it cannot run here. Where the kernel takes a seccomp filter,
    only the failed call stops the program, which spares a fifth of a run's time."""
    if not os.access(STRACE, os.X_OK):
        return None, f"{STRACE} is not installed"
    for options in (["--seccomp-bpf", "-f", "-qq"], ["-f", "-qq"]):
        probe = subprocess.run([STRACE, *options, "-o", os.devnull, "-e", "trace=openat", "true"], capture_output=True,
                               text=True)
        if probe.returncode == 0 and not probe.stderr:
            return options, None
    return None, f"strace cannot trace here: {probe.stderr.strip()}"


def scratch_parent():
    """Where the runs' directories go: a tmpfs with room where there is one, since on a disk each run's two
    syncs cost it tens of milliseconds of waiting."""
    shm = "/dev/shm"
    if not os.path.isdir(shm) or not os.access(shm, os.W_OK | os.X_OK):
        return None
    room = os.statvfs(shm)
    return shm if room.f_bavail * room.f_frsize >= 64 * 1024 * 1024 else None


SYSCALL = re.compile(r"(\w+)\(")


def traced_calls(path):
    """The names of the calls in one thread's trace, in order."""
    with open(path, encoding="utf-8", errors="replace") as f:
        return [(m.group(1), line) for line, m in ((line, SYSCALL.match(line)) for line in f) if m]


def count_calls(ostrel, scratch, expected):
    """(name, first, last) for each system call the build makes, from a clean traced run: the numbers, in
    each thread, of the calls to fail."""
    run = Run(os.path.join(scratch, "traced"), None)
    prefix = os.path.join(run.root, "trace")
    run.start([STRACE, "-f", "-ff", "-qq", "-o", prefix, ostrel, "build", os.path.join(scratch, "project")])
    if run.status != 0 or run.out != SUCCESS or run.package() != expected:
        sys.exit(f"the traced clean build differs from the clean build: status {run.status}\n{run.out}{run.err}")
    start_up, last = {}, {}
    for trace in sorted(f for f in os.listdir(run.root) if f.startswith("trace.")):
        calls = traced_calls(os.path.join(run.root, trace))
        if calls and calls[0][0] == "execve":
            first = next((i for i, (_, line) in enumerate(calls) if START.match(line)), None)
            if first is None:
                sys.exit("main's first call (SIGPIPE ignored) is not in the trace: update START")
            for name, _ in calls[:first]:
                start_up[name] = start_up.get(name, 0) + 1
        count = {}
        for name, _ in calls:
            count[name] = count.get(name, 0) + 1
        for name, n in count.items():
            last[name] = max(last.get(name, 0), n)
    return [(name, start_up.get(name, 0) + 1, n) for name, n in sorted(last.items())
            if name not in SKIPPED and n > start_up.get(name, 0)]


def cases_for(calls):
    cases = []
    for name, first, last in calls:
        errnos = [ERRNO.get(name, DEFAULT_ERRNO)] + [e for e, names in EXTRA_ERRNOS.items() if name in names]
        cases += [(name, errno, n) for errno in errnos for n in range(first, last + 1)]
    return cases


def injected_calls(log):
    """The calls strace failed, as it shows them."""
    if not os.path.exists(log):
        return []
    with open(log, encoding="utf-8", errors="replace") as f:
        lines = [re.sub(r"^\d+ +", "", line.rstrip("\n")) for line in f]
    found = []
    for i, line in enumerate(lines):
        if "(INJECTED)" not in line:
            continue
        if line.startswith("<..."):
            start = next((lines[j] for j in range(i - 1, -1, -1) if lines[j].endswith("<unfinished ...>")), "")
            line = start.replace("<unfinished ...>", "") + line.split("resumed>", 1)[-1]
        found.append(line)
    return found


def outcome_of(run, calls):
    """How the run ended: one of the allowed ways by its status, or what kept it from ending."""
    if run.timed_out:
        return f"no end within {TIMEOUT} s"
    if run.status < 0:
        return f"killed by signal {signal.Signals(-run.status).name}"
    if run.status == 0:
        return "built"
    if run.status != 1:
        return f"status {run.status}"
    return "output lost" if any(call.startswith("write(1,") for call in calls) else "failed"


def output_problems(run, outcome):
    if outcome == "built":
        return [] if run.out == SUCCESS and not run.err else ["built with other output"]
    if outcome == "output lost":
        problems = [] if WRITE_ERROR.fullmatch(run.err) else ["output lost without one write error on standard error"]
        whole_lines = not run.out or run.out.endswith("\n")
        if not SUCCESS.startswith(run.out) or run.out == SUCCESS or not whole_lines:
            problems.append("output lost, and standard output not the clean build's lines before the lost one")
        return problems
    failure = FAILED.fullmatch(run.out)
    if not failure:
        return ["failed without one failure line"]
    problems = []
    if not failure.group(4) and not failure.group(3).startswith(UNBROKEN):
        problems.append("failed with a failure line without a line break")
    manifest = failure.group(3).startswith(MANIFEST_FAILURE)
    if run.err and not (manifest and MANIFEST_LOG.fullmatch(run.err)):
        problems.append("failed with standard error")
    return problems


def problems_of(run, calls, expected, old):
    """What is wrong with how the run ended; empty when it ended in an allowed way."""
    outcome = outcome_of(run, calls)
    if outcome not in ("built", "failed", "output lost"):
        return [outcome]
    problems = output_problems(run, outcome)
    if listing(run.tmp):
        problems.append(f"{outcome} and left in TMPDIR: {entries(run.tmp)}")
    if listing(run.work) != ["demo.ozb"]:
        problems.append(f"{outcome} and in the working directory: {entries(run.work)}")
    # A success line that cannot be written was printed once the package was in place.
    in_place = outcome == "built" or (outcome == "output lost" and run.out + SUCCESS_LINE == SUCCESS)
    package, wanted = run.package(), expected if in_place else old
    if package != wanted:
        if package is None:
            problems.append(f"{outcome} with no package")
        else:
            problems.append(f"{outcome} with {'another package' if outcome == 'built' else 'the old package changed'}")
    return problems


def known_entries(calls, problems):
    """The KNOWN entries that cover every problem, or None when one problem is new."""
    found = []
    for problem in problems:
        entry = next((i for i, (call, known, _) in enumerate(KNOWN)
                      if any(re.search(call, c) for c in calls) and re.search(known, problem)), None)
        if entry is None:
            return None
        found.append(entry)
    return sorted(set(found))


def run_case(ostrel, options, scratch, case, expected, old, keep):
    """Runs one case; its directory stays when keep is "all", or "wrong" and the run went wrong."""
    name, errno, n = case
    run = Run(os.path.join(scratch, f"{name}.{errno}.{n}"), old)
    log = os.path.join(run.root, "strace.log")
    run.start([STRACE, *options, "-o", log, "-e", f"trace={name}", "-e", f"inject={name}:error={errno}:when={n}",
               ostrel, "build", os.path.join(scratch, "project")])
    calls = injected_calls(log)
    problems = problems_of(run, calls, expected, old)
    if not (keep == "all" or keep == "wrong" and problems):
        shutil.rmtree(run.root, ignore_errors=True)
    return case, run, calls, problems


def describe(case, run, calls, problems, ostrel, note):
    name, errno, n = case
    text = f"{note} {name}:{errno}:{n}\n"
    text += "".join(f"  failed: {call}\n" for call in calls) or "  failed: no call (not reached)\n"
    text += f"  status {run.status}, {run.seconds:.2f} s; stdout {run.out!r}; stderr {run.err!r}\n"
    text += "".join(f"  - {problem}\n" for problem in problems)
    text += f"  reproduce: python3 {sys.argv[0]} {ostrel} --case {name}:{errno}:{n} --keep\n"
    return text


def report(results, ostrel, verbose):
    """Prints the faults, the expected failures by reason, and the outcomes; the number of faults."""
    faults, expected, outcomes = 0, {}, {}
    for case, run, calls, problems in results:
        tally = outcomes.setdefault(case[:2], {})
        outcome = outcome_of(run, calls)
        tally[outcome] = tally.get(outcome, 0) + 1
        entries = known_entries(calls, problems) if problems else []
        if problems and entries is None:
            faults += 1
            print(describe(case, run, calls, problems, ostrel, "FAIL"), end="")
        elif verbose:
            print(describe(case, run, calls, problems, ostrel, "XFAIL" if problems else "PASS"), end="")
        for entry in entries or []:
            expected.setdefault(entry, []).append(":".join(map(str, case)))
    for entry, (_, _, reason) in enumerate(KNOWN):
        if entry in expected:
            print(f"expected failure, {len(expected[entry])} runs ({' '.join(expected[entry])}): {reason}")
        elif not verbose:
            print(f"no run met the known fault any more, remove it from KNOWN: {reason}")
    print("outcomes: " + ", ".join(f"{name} {errno}: " + " ".join(f"{n} {kind}" for kind, n in sorted(tally.items()))
                                   for (name, errno), tally in sorted(outcomes.items())))
    return faults


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("ostrel")
    parser.add_argument("--case", action="append", help="NAME:ERRNO:N, the Nth call of NAME failing with ERRNO")
    parser.add_argument("--keep", action="store_true", help="keep the scratch directory, with the runs that went wrong "
                        "(with --case, every run)")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    args = parser.parse_args()
    ostrel = os.path.abspath(args.ostrel)
    options, reason = strace_options()
    if reason:
        print(f"skipped: {reason}")
        return 77
    started = time.monotonic()
    scratch = tempfile.mkdtemp(prefix="ostrel-faults.", dir=scratch_parent())
    try:
        project = os.path.join(scratch, "project")
        write_project(project)
        before = tree_state(project)
        # Files the build makes get the project's bits whatever the umask; under this one, a bit lost on the
        # way shows in the package.
        os.umask(0o077)
        expected = clean_build(ostrel, scratch, "clean", EPOCH)
        old = clean_build(ostrel, scratch, "old", OLD_EPOCH)
        calls = [] if args.case else count_calls(ostrel, scratch, expected)
        cases = [(name, errno, int(n)) for name, errno, n in (c.split(":") for c in args.case)] if args.case \
            else cases_for(calls)
        keep = "none" if not args.keep else "all" if args.case else "wrong"
        with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
            results = list(pool.map(lambda case: run_case(ostrel, options, scratch, case, expected, old, keep),
                                    cases))
        faults = report(results, args.ostrel, bool(args.case))
        if tree_state(project) != before:
            faults += 1
            print("FAIL the project changed")
        if calls:
            print("calls failed, per thread (name: first..last): " +
                  ", ".join(f"{name}: {first}..{last}" for name, first, last in calls))
        reached = sum(1 for _, _, failed, _ in results if failed)
        print(f"{len(cases)} runs over {len({case[0] for case in cases})} system calls, {reached} reaching the failed "
              f"call; {faults} faults; {time.monotonic() - started:.1f} s with {args.jobs} jobs")
        return 1 if faults else 0
    finally:
        if args.keep:
            print(f"kept {scratch}")
        else:
            shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
