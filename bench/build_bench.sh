#!/usr/bin/env bash
# Compares `ostrel build` on a generated ~200 MB project with the same work by GNU tools and by pigz.
# OSTREL picks the binary (default: build/ostrel), WORK the scratch directory, RUNS the number of runs.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
ostrel=${OSTREL:-$repo/build/ostrel}
[ -x "$ostrel" ] || { echo "no ostrel binary at $ostrel (set OSTREL)" >&2; exit 1; }
exec python3 "$repo/bench/build_bench.py" "$ostrel" "${WORK:-${TMPDIR:-/tmp}/ostrel-build-bench}"
