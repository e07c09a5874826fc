#!/usr/bin/env bash
# Runs each demo stage of scripts/demo/ in name order, in a throwaway prefix.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export CORVEL_ROOT="$root"
export CORVEL_BUILD="${CORVEL_BUILD_DIR:-$root/build}"
export CORVEL_DIST="$root/dist"
[ -z "${CORVEL_BUILD_DIR:-}" ] || CORVEL_DIST="$CORVEL_BUILD/dist"
. "$root/scripts/wine-env.sh"
prefix=$(mktemp -d /tmp/corvel-demo-prefix.XXXXXX)
corvel_wine_prefix "$prefix"
corvel_wineserver_start
cleanup() { corvel_wineserver_stop; rm -rf "$prefix"; }
trap cleanup EXIT
for stage in "$root"/scripts/demo/*.sh; do
  [ -e "$stage" ] || continue
  echo "=== $(basename "$stage" .sh)"
  bash "$stage"
done
