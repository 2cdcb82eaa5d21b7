#!/usr/bin/env bash
# Builds the benchmark driver and compares our gzip-tar writer with tar|gzip and tar|pigz
# (median of RUNS runs, default 5). BUILD_DIR picks the build directory (default build-bench).
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BUILD_DIR:-$repo/build-bench}
cmake -S "$repo" -B "$build" -G Ninja -DOSTREL_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target compress_bench >/dev/null
exec python3 "$repo/bench/compress_bench.py" "$build/bench/compress_bench"
