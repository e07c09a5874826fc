#!/usr/bin/env bash
# Demo stage: the OBS module as delivered (dist/corvel-obs) loaded by the stand-in OBS host,
# fed by a producer process with host blocks of 512 frames at 48000 Hz, once per buffer
# mode. Reports what was sent and received, whether it arrived bit-exact, the counters and
# the queue the consumer found. It reports; a scheduling hiccup is a number, not a failure.
set -euo pipefail
. "$(dirname "$0")/stage-lib.bash"
host_exe="$CORVEL_BUILD/tests/obs/corvel_obs_host.exe"
producer_exe="$CORVEL_BUILD/tests/transport/corvel_test_producer.exe"
module="$CORVEL_DIST/corvel-obs/bin/64bit/corvel-obs.dll"
data="$CORVEL_DIST/corvel-obs/data"
require_built obs "$host_exe" "$producer_exe" "$module"

work=$(mktemp -d /tmp/corvel-obs-demo.XXXXXX)
trap 'rm -rf "$work"' EXIT
seconds=4
rate=48000
win_module=$(timeout 60 winepath -w "$module")
win_data=$(timeout 60 winepath -w "$data")

ms() {  # frames -> milliseconds at the demo rate
  awk -v f="$1" -v r="$rate" 'BEGIN { printf "%.1f", f * 1000 / r }'
}

echo "OBS module: $module"
modes=("Auto" "Ultra Low" "Balanced" "Safe" "Custom (queue 256, chunk 128)")
for mode in 0 1 2 3 4; do
  name=${modes[$mode]}
  host_out="$work/host-$mode.txt"
  producer_out="$work/producer-$mode.txt"
  # The host waits for audio and ends once the stream has stopped for 0.7 s.
  timeout 90 wine "$host_exe" --module "$win_module" --data "$win_data" --output-rate $rate \
    --wait-ms 30000 --idle-ms 700 --max-ms 60000 </dev/null >"$host_out" 2>&1 &
  host_pid=$!
  producer_status=0
  timeout 90 wine "$producer_exe" --rate $rate --block 512 --mode $mode --duration-ms $((seconds * 1000)) \
    --wait-consumer-ms 30000 </dev/null >"$producer_out" 2>&1 || producer_status=$?
  host_status=0
  wait "$host_pid" || host_status=$?

  [ "$mode" = 0 ] && { tr -d '\r' <"$host_out" | grep -a '^obs host loaded' || true; }
  sent=$(summary_value "$producer_out" "producer summary" frames_queued)
  local_drops=$(summary_value "$producer_out" "producer summary" local_drops)
  received=$(summary_value "$host_out" "obs host summary" frames)
  if [ -z "$sent" ] || [ -z "$received" ]; then
    echo "[$name] incomplete run (producer exit $producer_status, host exit $host_status)"
    tr -d '\r' <"$producer_out" | sed 's/^/  producer: /'
    tr -d '\r' <"$host_out" | sed 's/^/  host: /'
    continue
  fi
  bad=$(summary_value "$host_out" "obs host summary" bad_frames)
  gaps=$(summary_value "$host_out" "obs host summary" gaps)
  exact=no
  [ "$bad" = 0 ] && [ "$received" -gt 0 ] && exact=yes
  [ "$exact" = yes ] && [ "$gaps" != 0 ] && exact="yes (with $gaps gaps in the sequence)"
  skips=$(summary_value "$host_out" "obs host summary" skips)
  underruns=$(summary_value "$host_out" "obs host summary" underruns)
  shared_drops=$(summary_value "$host_out" "obs host summary" producer_drops)
  target=$(summary_value "$host_out" "obs host summary" target)
  q_median=$(summary_value "$host_out" "obs host summary" queue_median)
  q_max=$(summary_value "$host_out" "obs host summary" queue_max)
  rebases=$(summary_value "$host_out" "obs host summary" rebases)
  echo "[$name] target queue $target frames ($(ms "$target") ms):" \
       "frames sent $sent, received $received (not delivered $((sent - received))), bit-exact $exact," \
       "drops local $local_drops / shared $shared_drops, skips $skips, underruns $underruns," \
       "timestamp bases $rebases," \
       "queue at read median $q_median frames ($(ms "$q_median") ms), max $q_max frames ($(ms "$q_max") ms)"
done
