#!/bin/sh
# CPU of the open window, in per cent of one core over DURATION seconds (default 10):
# the Standalone at rest and our own host with a busy signal, at 100 % and
# 200 %, one editor and four; first what JUCE alone takes for a window of
# that size and tick, painting nothing or plain copies. Needs a Release
# build in BUILD (default build).
#   sh bench/window-cpu.sh [BUILD]
set -eu
BUILD=${1:-build}
SECONDS_EACH=${DURATION:-10}
TOOL="$BUILD/bench/qz_window_cpu"
APP="$BUILD/QZImbra_artefacts/Release/Standalone/QZ-Imbra"
[ -x "$TOOL" ] && [ -x "$APP" ] || { echo "build qz_window_cpu and QZImbra_Standalone first" >&2; exit 2; }

run() { xvfb-run -a -s "-screen 0 1920x1440x24" "$TOOL" "$@" --seconds "$SECONDS_EACH"; }

echo "load: $(uptime)"
for paint in none copy; do
    for p in 100 200; do
        run framework --paint $paint --percent $p
    done
done
for p in 100 200; do
    run standalone "$APP" --percent $p
done
for state in busy sweep rest guarded; do
    for p in 100 200; do
        run host --state $state --percent $p
    done
done
for p in 100 200; do
    run host --state busy --percent $p --editors 4
done
echo "load: $(uptime)"
