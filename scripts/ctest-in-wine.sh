#!/usr/bin/env bash
# Runs ctest against a prefix inside the build tree with one warm wineserver.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${CORVEL_BUILD_DIR:-$root/build}"
. "$root/scripts/wine-env.sh"
corvel_wine_prefix "$build/wineprefix"
corvel_wineserver_start
trap corvel_wineserver_stop EXIT
cd "$build"
ctest --output-on-failure --parallel "$(nproc)" --timeout 300 "$@"
