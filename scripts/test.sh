#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test under wine (GUI tests under Xvfb).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
exec xvfb-run -a -s "-screen 0 1920x1080x24" "$root/scripts/ctest-in-wine.sh" "$@"
