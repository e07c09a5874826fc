#!/usr/bin/env bash
# Runs dashboard_benchmark on a display of its own, large enough for the editor's largest
# window, with a prefix of its own and the renderer that puts the editor's window on screen.
#   dashboard_benchmark.sh [iterations]
# WINE_D3D_CONFIG=renderer=gl runs it under wine's default renderer instead, for comparison.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="${CORVEL_BUILD_DIR:-$root/build}"
. "$root/scripts/wine-env.sh"
corvel_on_own_display 900 2560x1600 "$0" "$@"
corvel_wine_screen_session "$build/bench/editor/wineprefix"
echo "renderer: $WINE_D3D_CONFIG"
timeout 840 wine "$build/bench/editor/dashboard_benchmark.exe" "$@"
