#!/bin/sh
# What a moving width costs the window against the window at rest: our
# host's window with the width knob swept (sweep), in silence (rest) and with
# the sweep's signal but the knob still (busy), in per cent of one core, as
# qz_window_cpu prints it. The states run in turn, PAIRS rounds (default 7)
# after a warm-up, at 100 and 200 %; medians and the ratios sweep/rest and
# sweep/busy. With a second build the two run alternately, state by state.
# This machine's runs spread by a fifth: quote medians of 7 or more.
#   sh bench/moving-width.sh [BUILD [OLD_BUILD]]    (PAIRS, DURATION: default 7, 5)
set -eu
BUILD=${1:-build}
OLD=${2:-}
PAIRS=${PAIRS:-7}
SECONDS_EACH=${DURATION:-5}
for b in "$BUILD" ${OLD:+"$OLD"}; do
    [ -x "$b/bench/qz_window_cpu" ] || { echo "build qz_window_cpu in $b first" >&2; exit 2; }
done
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT

# One run's process figure, appended to OUT/<name>.
run() {
    xvfb-run -a -s "-screen 0 1920x1440x24" "$1/bench/qz_window_cpu" host --state "$2" --percent "$3" \
        --seconds "$SECONDS_EACH" | sed -n 's/.*process \([0-9.]*\) %.*/\1/p' >>"$OUT/$4"
}
median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

echo "load: $(uptime)"
for p in 100 200; do
    run "$BUILD" sweep "$p" warm-up
    for _ in $(seq "$PAIRS"); do
        for s in sweep rest busy; do
            run "$BUILD" "$s" "$p" "new-$s-$p"
            [ -z "$OLD" ] || run "$OLD" "$s" "$p" "old-$s-$p"
        done
    done
    for which in new ${OLD:+old}; do
        sweep=$(median "$OUT/$which-sweep-$p") rest=$(median "$OUT/$which-rest-$p") busy=$(median "$OUT/$which-busy-$p")
        printf '%s %d %%: sweep %s, rest %s, busy %s; sweep/rest %s, sweep/busy %s\n' "$which" "$p" "$sweep" "$rest" "$busy" \
            "$(echo "$sweep $rest" | awk '{ printf "%.2f", $1 / $2 }')" "$(echo "$sweep $busy" | awk '{ printf "%.2f", $1 / $2 }')"
    done
done
echo "load: $(uptime)"
