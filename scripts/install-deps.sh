#!/usr/bin/env bash
# Installs every Debian package the build and the tests need; skips what is present.
set -euo pipefail

packages=(
  cmake
  g++-mingw-w64-x86-64-posix
  mingw-w64-tools
  wine64
  wine
  xvfb
  xauth
  x11-apps             # xwd: the on-screen editor test's screenshots
  x11-utils            # xwininfo: where its window lies on the display
  mesa-vulkan-drivers  # software Vulkan: wine's renderer for that test
  libobs-dev
  juce-modules-source
  juce-modules-source-data
  libz-mingw-w64-dev
  fonts-liberation
  googletest
  python3
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
echo "install-deps: done"
