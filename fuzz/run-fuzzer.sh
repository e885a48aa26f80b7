#!/bin/sh
# Runs one fuzz target (arguments: name, log file, then the target and its options),
# keeping libFuzzer's chatter in a log: prints the figures on success and
# the end of the log on failure.
name=$1
log=$2
shift 2
"$@" > "$log" 2>&1
rc=$?
runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
added=$(sed -n 's/^stat::new_units_added: *//p' "$log" | tail -n 1)
rss=$(sed -n 's/^stat::peak_rss_mb: *//p' "$log" | tail -n 1)
if [ "$rc" -eq 0 ]; then
    echo "fuzz $name: ${runs:-?} executions, ${added:-?} new inputs, peak ${rss:-?} MB"
else
    echo "fuzz $name: FAILED (exit $rc) after ${runs:-?} executions; log $log"
    tail -n 80 "$log"
fi
exit "$rc"
