#!/usr/bin/env bash
# Compares `ostrel build` on a generated 261 MB project with the same work by GNU tools and by pigz, with
# compress_bench archiving the same payload alone, and with the project carrying a .git and an old package.
# OSTREL picks the binary (default: build/ostrel), COMPRESS_BENCH the driver (default: built in
# BUILD_DIR, default build-bench), WORK the scratch directory, RUNS the number of runs. Run as root to
# build with TMPDIR on a 64 MiB tmpfs and the output on a tmpfs just larger than the package.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
ostrel=${OSTREL:-$repo/build/ostrel}
[ -x "$ostrel" ] || { echo "no ostrel binary at $ostrel (set OSTREL)" >&2; exit 1; }
compress_bench=${COMPRESS_BENCH:-}
if [ -z "$compress_bench" ]; then
  build=${BUILD_DIR:-$repo/build-bench}
  cmake -S "$repo" -B "$build" -G Ninja -DOSTREL_BUILD_BENCH=ON >/dev/null
  cmake --build "$build" --target compress_bench >/dev/null
  compress_bench=$build/bench/compress_bench
fi
exec python3 "$repo/bench/build_bench.py" "$ostrel" "${WORK:-${TMPDIR:-/tmp}/ostrel-build-bench}" "$compress_bench"
