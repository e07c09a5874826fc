#!/usr/bin/env bash
# Demo stage: the whole chain. The VST3 test host loads dist/CorvelDAWBridge.vst3 and feeds
# it a sine (left 437.3 Hz, right 659.9 Hz, below half scale) in real time, 512-frame blocks
# at 48000 Hz; the OBS stand-in with dist's corvel-obs.dll plays what arrives. Reports
# whether the received audio is, bit for bit, the PCM32 conversion of what the host fed (by
# the converter the plug-in picks on this processor, AVX2 or scalar), and the drops, skips,
# underruns and queue depth. It reports; a scheduling hiccup
# under wine is a number, not a failure.
set -euo pipefail
. "$(dirname "$0")/stage-lib.bash"
host_exe="$CORVEL_BUILD/tests/vst3host/corvel-vst3host.exe"
receiver_exe="$CORVEL_BUILD/tests/plugin/plugin_obs_receiver.exe"
bundle="$CORVEL_DIST/CorvelDAWBridge.vst3"
module="$CORVEL_DIST/corvel-obs/bin/64bit/corvel-obs.dll"
data="$CORVEL_DIST/corvel-obs/data"
require_built "plug-in chain" "$host_exe" "$receiver_exe" "$bundle/Contents/x86_64-win/CorvelDAWBridge.vst3" "$module"

work=$(mktemp -d /tmp/corvel-plugin-demo.XXXXXX)
trap 'rm -rf "$work"' EXIT
seconds=5
win() { timeout 60 winepath -w "$1"; }

echo "Plug-in bundle: $bundle"
timeout 120 wine "$receiver_exe" "$(win "$module")" "$(win "$data")" "$(win "$work")\\received.pcm" 30000 700 \
  </dev/null >"$work/receiver.txt" 2>&1 &
receiver_pid=$!
host_status=0
timeout 120 wine "$host_exe" "$(win "$bundle")" --seconds $seconds --rate 48000 --block 512 --amplitude 0.45 \
  --expected "$(win "$work")\\expected.pcm" --wait-consumer 20 </dev/null >"$work/host.txt" 2>&1 || host_status=$?
receiver_status=0
wait "$receiver_pid" || receiver_status=$?

tr -d '\r' <"$work/host.txt" | grep -E '^(class|parameters|streamed|end telemetry)' | sed 's/^/  host: /' || true
tr -d '\r' <"$work/receiver.txt" | grep -E '^receiver' | sed 's/^/  obs: /' || true
if [ "$host_status" != 0 ] || [ "$receiver_status" != 0 ]; then
  echo "incomplete run (host exit $host_status, receiver exit $receiver_status)"
  tr -d '\r' <"$work/host.txt" | sed 's/^/  host: /'
  tr -d '\r' <"$work/receiver.txt" | sed 's/^/  obs: /'
  exit 0
fi

python3 - "$work/expected.pcm" "$work/received.pcm" "$work/receiver.txt" <<'PY'
import array, sys
expected = array.array("i", open(sys.argv[1], "rb").read())
received = array.array("i", open(sys.argv[2], "rb").read())
fields = {}
for line in open(sys.argv[3], errors="replace"):
    if line.startswith("receiver packets="):
        fields = dict(kv.split("=", 1) for kv in line.split()[1:])
sent, got = len(expected) // 2, len(received) // 2
exp, rec = expected.tobytes(), received.tobytes()

def find_run(frame, start):
    """Fed frame where the received frames from `frame` on (64 of them) begin, or -1."""
    probe = rec[8 * frame:8 * (frame + 64)]
    at = exp.find(probe, 8 * start)
    while at >= 0 and at % 8:
        at = exp.find(probe, at + 1)
    return -1 if at < 0 else at // 8

# The consumer joins mid-stream; a trimmed backlog or a skip makes the stream jump
# forward. Every received frame must be the next fed one or start a later run of it.
position = find_run(0, 0) if got else -1
first, jumps, lost = position, 0, 0
frame = 0
while position >= 0 and frame < got:
    if position < sent and rec[8 * frame:8 * frame + 8] == exp[8 * position:8 * position + 8]:
        frame += 1
        position += 1
        continue
    later = find_run(frame, position)
    if later < 0:
        lost = got - frame
        break
    jumps += 1
    position = later
if first < 0:
    print(f"received {got} frames, but they do not occur in the {sent} frames fed: NOT bit-exact")
    sys.exit(0)
exact = "yes" if lost == 0 else f"NO ({lost} frames from received frame {got - lost} on match nothing fed)"
print(f"fed {sent} frames; OBS received {got}, starting at fed frame {first}; "
      f"bit-exact: {exact}; jumps forward: {jumps}; fed after the start but not received: {sent - first - got}")
rate = int(fields.get("rate", "48000") or 48000)
ms = lambda frames: f"{int(frames) * 1000 / rate:.1f} ms"
print(f"rate {rate} Hz, packets {fields.get('packets')}, timestamp bases {fields.get('rebases')}, "
      f"drops {fields.get('producer_drops')}, skips {fields.get('skips')}, underruns {fields.get('underruns')}, "
      f"target queue {fields.get('target')} frames ({ms(fields.get('target', 0))}), "
      f"queue at read median {fields.get('queue_median')} frames ({ms(fields.get('queue_median', 0))}), "
      f"max {fields.get('queue_max')} frames ({ms(fields.get('queue_max', 0))})")
PY
