#!/usr/bin/env bash
# The main job: installs what is missing, builds the deliverables into dist/ and runs the
# end-to-end bridge demo under wine (and Xvfb), printing what arrived where.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
build_log=$(mktemp /tmp/corvel-demo-build.XXXXXX.log)
echo "Building the deliverables into dist/ (log: $build_log)"
"$root/scripts/build.sh" >"$build_log" 2>&1 || { tail -n 60 "$build_log"; exit 1; }
exec xvfb-run -a -s "-screen 0 1920x1080x24" "$root/scripts/demo-in-wine.sh"
