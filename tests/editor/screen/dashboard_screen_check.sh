#!/usr/bin/env bash
# Runs dashboard_screen on a display of its own and takes the screenshots it asks for:
#   dashboard_screen_check.sh <dashboard_screen.exe> <output folder> <wine prefix>
# Its own Xvfb, wine prefix and wineserver, with the renderer that shows the editor.
set -euo pipefail
if [ "$#" -ne 3 ]; then
  echo "usage: $0 <dashboard_screen.exe> <output folder> <wine prefix>" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../../scripts/wine-env.sh"
corvel_on_own_display 280 1920x1080 "$0" "$@"
program=$1
output=$2
mkdir -p "$output"
# The check always runs with the renderer that puts the editor on screen.
unset WINE_D3D_CONFIG
corvel_wine_screen_session "$3"

shot="$output/display.xwd"
coproc SCREEN { timeout 200 wine "$program" "Z:$output" 2>&1; }
screen_pid=$SCREEN_PID
exec {from_program}<&"${SCREEN[0]}" {to_program}>&"${SCREEN[1]}"
while IFS= read -r line <&"$from_program"; do
  line=${line%$'\r'}
  case "$line" in
    "capture "*)
      title=${line#capture }
      info=$(timeout 20 xwininfo -name "$title" 2>&1 || true)
      left=$(sed -n 's/^ *Absolute upper-left X: *\(-\?[0-9]*\)$/\1/p' <<<"$info")
      top=$(sed -n 's/^ *Absolute upper-left Y: *\(-\?[0-9]*\)$/\1/p' <<<"$info")
      width=$(sed -n 's/^ *Width: *\([0-9]*\)$/\1/p' <<<"$info")
      height=$(sed -n 's/^ *Height: *\([0-9]*\)$/\1/p' <<<"$info")
      if [ -z "$left" ] || [ -z "$top" ] || [ -z "$width" ] || [ -z "$height" ]; then
        echo "no window \"$title\" on the display: $info"
        echo "none" >&"$to_program"
        continue
      fi
      rm -f "$shot"
      timeout 20 xwd -root -silent >"$shot"
      echo "screenshot of \"$title\": ${width}x${height} at $left,$top"
      echo "$left $top $width $height $shot" >&"$to_program"
      ;;
    *)
      echo "$line"
      ;;
  esac
done
exec {to_program}>&-
status=0
wait "$screen_pid" || status=$?
rm -f "$shot"
exit "$status"
