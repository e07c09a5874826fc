#!/usr/bin/env bash
# The main job: installs what is missing, builds the deliverables into dist/ and runs the
# end-to-end bridge demo under wine (and Xvfb), printing what arrived where.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
exec xvfb-run -a -s "-screen 0 1920x1080x24" "$root/scripts/demo-in-wine.sh"
