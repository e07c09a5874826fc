#!/usr/bin/env bash
# Runs a Windows test program in a wine prefix of its own, made for this run and removed
# afterwards, so that what Setup installs (Program Files, the registry, pending deletions, a
# restart) meets no other test. Usage:
#   run_in_fresh_prefix.sh <Setup.exe> <fixtures dir> <test.exe> [arguments...]
# Call under the display of the test run (xvfb-run).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
setup_exe=$1
fixtures=$2
shift 2
. "$root/scripts/wine-env.sh"

windows_path() { local p; p=$(readlink -f "$1"); echo "Z:${p//\//\\}"; }
export CORVEL_SETUP_EXE
export CORVEL_SETUP_FIXTURES
CORVEL_SETUP_EXE=$(windows_path "$setup_exe")
CORVEL_SETUP_FIXTURES=$(windows_path "$fixtures")

prefix=$(mktemp -d "${TMPDIR:-/tmp}/corvel-setup-e2e.XXXXXX")
cleanup() {
  WINEPREFIX="$prefix" timeout 60 wineserver -k >/dev/null 2>&1 || true
  rm -rf "$prefix"
}
trap cleanup EXIT
corvel_wine_prefix "$prefix"
corvel_wineserver_start
timeout "${CORVEL_E2E_TIMEOUT_S:-900}" wine "$@" </dev/null
