#!/usr/bin/env bash
# Compares `ostrel build` by the Windows program under wine with the Linux program on one generated project
# (PROJECT: "medium", build_bench.py's 261 MB in 20 000 files, the default; or "two-files", ~112 MB of text
# and ~60 MB of random data), median of RUNS runs (default 5), and samples the peak size of each program's
# temporary directory. OSTREL and OSTREL_EXE pick the programs (default: build/ostrel and
# build-windows/ostrel.exe), WORK the scratch directory, which keeps the projects and a wine prefix of its
# own between runs.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
ostrel=${OSTREL:-$repo/build/ostrel}
exe=${OSTREL_EXE:-$repo/build-windows/ostrel.exe}
work=${WORK:-${TMPDIR:-/tmp}/ostrel-windows-bench}
[ -x "$ostrel" ] || { echo "no ostrel binary at $ostrel (set OSTREL)" >&2; exit 1; }
[ -f "$exe" ] || { echo "no ostrel.exe at $exe (set OSTREL_EXE)" >&2; exit 1; }

# One warm wine server for every run, as a user's machine has its Windows running already.
export WINEDEBUG=-all
export WINEPREFIX=$work/wineprefix
wineserver=/usr/lib/wine/wineserver64
mkdir -p "$WINEPREFIX"
"$wineserver" -k 2>/dev/null || true
"$wineserver" -p
trap '"$wineserver" -k 2>/dev/null || true' EXIT
/usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1 </dev/null
python3 "$repo/bench/windows_bench.py" "$ostrel" "$exe" /usr/lib/wine/wine64 "$work"
