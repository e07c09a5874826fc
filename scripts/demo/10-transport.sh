#!/usr/bin/env bash
# Demo stage: a producer process streams the test signal in real time (host blocks of 512
# frames at 48000 Hz) into a minimal consumer process through the session's shared ring,
# and the stage reports what arrived. Runs inside the prefix that scripts/demo-in-wine.sh
# prepares; the binaries come from $CORVEL_BUILD.
set -euo pipefail
. "$(dirname "$0")/stage-lib.bash"
bin="$CORVEL_BUILD/tests/transport"
require_built transport "$bin/corvel_test_producer.exe" "$bin/corvel_test_consumer.exe"

work=$(mktemp -d /tmp/corvel-transport-demo.XXXXXX)
trap 'rm -rf "$work"' EXIT
seconds=4

# The producer outlives the consumer by a little, so the consumer reads a steady stream.
timeout 60 wine "$bin/corvel_test_producer.exe" --rate 48000 --block 512 --mode 0 \
  --duration-ms $(( (seconds + 3) * 1000 )) </dev/null >"$work/producer.txt" 2>&1 &
producer_pid=$!
consumer_status=0
timeout 60 wine "$bin/corvel_test_consumer.exe" --duration-ms $(( seconds * 1000 )) --wait-ms 20000 \
  </dev/null >"$work/consumer.txt" 2>&1 || consumer_status=$?
producer_status=0
wait "$producer_pid" || producer_status=$?

echo "producer: $(tr -d '\r' <"$work/producer.txt" | grep -a 'producer summary' || echo "no summary (exit $producer_status)")"
echo "consumer: $(tr -d '\r' <"$work/consumer.txt" | grep -a 'consumer summary' || echo "no summary (exit $consumer_status)")"
received=$(summary_value "$work/consumer.txt" "consumer summary" frames)
bad=$(summary_value "$work/consumer.txt" "consumer summary" bad_frames)
gaps=$(summary_value "$work/consumer.txt" "consumer summary" gaps)
wraps=$(summary_value "$work/consumer.txt" "consumer summary" wraps)
queue_max=$(summary_value "$work/consumer.txt" "consumer summary" queue_max)
queued=$(summary_value "$work/producer.txt" "producer summary" frames_queued)
local_drops=$(summary_value "$work/producer.txt" "producer summary" local_drops)
producer_drops=$(summary_value "$work/producer.txt" "producer summary" producer_drops)
if [ -z "$received" ] || [ -z "$queued" ]; then
  echo "transport report: incomplete (producer exit $producer_status, consumer exit $consumer_status)"
  exit 0
fi
exact=no
[ "$bad" = 0 ] && [ "$received" -gt 0 ] && exact=yes
echo "transport report: frames sent while a consumer was attached $queued, frames received $received" \
     "(about ${seconds} s read), bit-exact $exact, gaps in sequence $gaps, ring wraps $wraps," \
     "largest queue seen $queue_max frames, producer drops local $local_drops / shared $producer_drops"
