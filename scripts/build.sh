#!/usr/bin/env bash
# Configures and builds everything: the deliverables into dist/, the tests and benchmarks.
# CORVEL_BUILD_DIR picks another build tree (its deliverables then go to its own dist/).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${CORVEL_BUILD_DIR:-$root/build}"
dist="$build/dist"
[ -n "${CORVEL_BUILD_DIR:-}" ] || dist="$root/dist"
cmake -S "$root" -B "$build" \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release \
  -DCORVEL_DIST_DIR="$dist" >/dev/null
cmake --build "$build" --parallel "$(nproc)" "$@"
