# Sourced by the scripts that run Windows programs: one prefix per use, one warm wineserver.
# Call under a display (xvfb-run): the first wine process that starts the wineserver fixes
# the display every later process draws on.

export WINEDEBUG=-all
export WINEARCH=win64
# No Mono/Gecko dialogs in a new prefix; no menu entries.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

corvel_wine_prefix() {
  export WINEPREFIX="$1"
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    timeout 180 wineboot -i >/dev/null 2>&1 || true
    timeout 60 wineserver -w || true
    corvel_wine_sandbox_user_folders
  fi
}

# A new prefix links Desktop, Documents and the like to the Linux home folder, which every
# prefix shares: shortcut scans would then walk the home folder and tests of one prefix would
# see another's files. Real folders inside the prefix instead; the timestamp file stops wine
# from making the links again when it updates the prefix.
corvel_wine_sandbox_user_folders() {
  local link
  for link in "$WINEPREFIX"/drive_c/users/*/*; do
    if [ -L "$link" ]; then
      rm -f "$link"
      mkdir -p "$link"
    fi
  done
  echo disable >"$WINEPREFIX/.update-timestamp"
}

corvel_wineserver_start() {
  wineserver -p >/dev/null 2>&1 &
  # Start wine's background services now: started by a test, they would keep ctest's pipes open.
  timeout 120 wine cmd /c exit </dev/null >/dev/null 2>&1 || true
  # Arial is absent under wine; Liberation Sans has its metrics.
  timeout 60 wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v Arial /d "Liberation Sans" /f </dev/null >/dev/null 2>&1 || true
}

corvel_wineserver_stop() {
  timeout 60 wineserver -k >/dev/null 2>&1 || true
}

# Re-runs the calling script under an Xvfb display of its own, once:
#   corvel_on_own_display <seconds> <width>x<height> "$0" "$@"
# A wineserver keeps the display of its first process, and other programs' windows would
# cover what a script means to see: scripts that draw get a display and a prefix of their own.
corvel_on_own_display() {
  if [ -n "${CORVEL_OWN_DISPLAY:-}" ]; then
    return 0
  fi
  local seconds=$1 screen=$2
  shift 2
  export CORVEL_OWN_DISPLAY=1
  exec timeout "$seconds" xvfb-run -a -s "-screen 0 ${screen}x24" bash "$@"
}

# A prefix with a warm wineserver, ended on exit, whose Direct2D window targets reach the
# screen: under wine's default OpenGL renderer a window target on a child window presents
# into a hidden window, so wine's Vulkan renderer (software Vulkan) unless WINE_D3D_CONFIG
# already names one.
corvel_wine_screen_session() {
  export WINE_D3D_CONFIG="${WINE_D3D_CONFIG:-renderer=vulkan}"
  corvel_wine_prefix "$1"
  corvel_wineserver_start
  trap corvel_wineserver_stop EXIT
}
