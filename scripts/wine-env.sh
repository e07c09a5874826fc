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
  fi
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
