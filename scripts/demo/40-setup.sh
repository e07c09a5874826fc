#!/usr/bin/env bash
# Demo stage: the built Setup.exe in the throwaway prefix of scripts/demo-in-wine.sh, with a
# fake OBS Studio 32 installed and registered as OBS's installer would. The test driver
# drives Setup through its window as a person would (detect, Install, answer the box), the
# stage lists what Setup installed and registered, then runs the registered uninstaller.
set -euo pipefail
. "$(dirname "$0")/stage-lib.bash"
setup="$CORVEL_DIST/Setup.exe"
driver="$CORVEL_BUILD/tests/setup_e2e/setup_driver.exe"
fixtures="$CORVEL_BUILD/setup_fixtures"
require_built setup "$setup" "$driver" "$fixtures/obs64_v32/obs64.exe" "$fixtures/obs_dll_x64/obs.dll"

win() { local p; p=$(readlink -f "$1"); echo "Z:${p//\//\\}"; }
drive_c="$WINEPREFIX/drive_c"
run_driver() { timeout 300 wine "$driver" "$@" </dev/null 2>/dev/null | tr -d '\r'; }

run_driver fake-obs standard 'C:\OBS Studio' "$(win "$fixtures/obs64_v32/obs64.exe")" \
  "$(win "$fixtures/obs_dll_x64/obs.dll")"
echo "--- Setup.exe, driven through its window"
run_driver install "$(win "$setup")"

echo "--- installed files"
list() {  # list FOLDER: every file below it with its size
  [ -d "$1" ] || { echo "(no $1)"; return; }
  (cd "$1" && find . -type f -printf '%s\t%p\n' | sort -k2 | sed "s|\t\./|\t${2}/|")
}
list "$drive_c/Program Files/Common Files/VST3/CorvelDAWBridge.vst3" 'C:/Program Files/Common Files/VST3/CorvelDAWBridge.vst3'
list "$drive_c/ProgramData/obs-studio/plugins/corvel-obs" 'C:/ProgramData/obs-studio/plugins/corvel-obs'
list "$drive_c/Program Files/Tandrel" 'C:/Program Files/Tandrel'
echo "--- install.log"
tr -d '\r' <"$drive_c/Program Files/Tandrel/InstallData/install.log"
echo "--- registry"
for key in 'HKLM\SOFTWARE\Corvel\Tandrel' 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Tandrel'; do
  timeout 60 wine reg query "$key" </dev/null 2>/dev/null | tr -d '\r' | sed '/^$/d'
done

echo "--- the registered uninstaller"
run_driver uninstall 'C:\Program Files\Tandrel\Tandrel_Uninstall.exe'
echo "left in C:/Program Files/Tandrel: $(cd "$drive_c/Program Files/Tandrel" && find . -type f | sed 's|^\./||' | grep -v '^Backups/' | sort | tr '\n' ' ')"
echo "backup folders: $(ls "$drive_c/Program Files/Tandrel/Backups" | tr '\n' ' ')"
timeout 120 wineboot -r </dev/null >/dev/null 2>&1 || true
echo "after a restart (wineboot -r): $(cd "$drive_c/Program Files/Tandrel" && find . -type f | sed 's|^\./||' | grep -v '^Backups/' | sort | tr '\n' ' ')"
