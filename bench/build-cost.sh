#!/bin/sh
# Cold compile cost of the three CI flavours (the configure lines and targets
# of scripts/test.sh), with ccache off. For each flavour: the sum of the
# build steps' times in .ninja_log (CPU-minutes, split into JUCE's module
# units, our own files, precompiled headers and the rest), user+sys of the
# whole build and its wall time. Compare sums taken under the same load.
#   sh bench/build-cost.sh [OUT [release|asan|tsan ...]]    (JOBS, default 6)
set -eu
SRC=$(cd "$(dirname "$0")/.." && pwd)
OUT=${1:-$SRC/build-cost}
[ $# -gt 0 ] && shift
[ $# -gt 0 ] || set -- release asan tsan
JOBS=${JOBS:-6}
SAN_FLAGS="-O0 -g1 -DNDEBUG"
mkdir -p "$OUT"
echo "load: $(uptime)"
for f in "$@"; do
    d=$OUT/$f
    rm -rf "$d"
    case $f in
    release)
        cmake -S "$SRC" -B "$d" -G Ninja -DCMAKE_BUILD_TYPE=Release > "$d.configure.log"
        targets="";;
    asan)
        CC=clang-14 CXX=clang++-14 cmake -S "$SRC" -B "$d" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
            "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$SAN_FLAGS" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=$SAN_FLAGS" \
            -DQZ_BUILD_PLUGIN_FORMATS=OFF -DQZ_BUILD_BENCHMARKS=OFF -DQZ_BUILD_TOOLS=ON \
            -DQZ_SANITIZER=address -DQZ_BUILD_FUZZERS=ON > "$d.configure.log"
        targets="--target qz_tests qz_fuzzers";;
    tsan)
        cmake -S "$SRC" -B "$d" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
            "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$SAN_FLAGS" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=$SAN_FLAGS" \
            -DQZ_BUILD_PLUGIN_FORMATS=OFF -DQZ_BUILD_BENCHMARKS=OFF -DQZ_BUILD_TOOLS=ON \
            -DQZ_SANITIZER=thread > "$d.configure.log"
        targets="--target qz_tests";;
    *) echo "unknown flavour $f" >&2; exit 2;;
    esac
    # shellcheck disable=SC2086
    CCACHE_DISABLE=1 /usr/bin/time -o "$d.time" -f "%U %S %e" \
        cmake --build "$d" -j "$JOBS" $targets > "$d.build.log" 2>&1 ||
        { echo "$f: build FAILED (log: $d.build.log)"; continue; }
    read -r user sys wall < "$d.time"
    awk -v f="$f" -v u="$user" -v s="$sys" -v e="$wall" '!/^#/ {
            t = ($2 - $1) / 1000; p = $4
            if (p ~ /cmake_pch/) c = "pch"
            else if (p ~ /\/usr\/share\/juce\/modules\//) c = "juce"
            else if (p ~ /\.o$/) c = "ours"
            else c = "rest"
            sum[c] += t; total += t }
        END { printf "%s: steps %.1f CPU-min (JUCE units %.1f, ours %.1f, pch %.1f, rest %.1f); user+sys %.1f CPU-min; wall %.1f min\n",
                     f, total / 60, sum["juce"] / 60, sum["ours"] / 60, sum["pch"] / 60, sum["rest"] / 60, (u + s) / 60, e / 60 }' "$d/.ninja_log"
done
