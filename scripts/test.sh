#!/bin/sh
# Builds every flavour and runs every test. The builds run side by side,
# then their tests one after the other:
#   build/       Release: all tests (unit, window, host), plug-ins, benchmarks built
#   build-asan/  clang, AddressSanitizer + UndefinedBehaviorSanitizer: the whole
#                unit suite, then each fuzz target for FUZZ_SECONDS on its seeds
#   build-tsan/  gcc, ThreadSanitizer: the tests that run threads (names with "Threaded"),
#                the command-line tool's batch runs among them
# With JUCE8_DIR set (a JUCE 8 install made with JUCE's own `cmake --install`:
# its prefix, or the folder holding its JUCEConfig.cmake), a fourth build
# runs beside them:
#   build-juce8/ Release against that JUCE: all tests
# Without it nothing else is built: CI uses Debian's JUCE 7 alone.
# JOBS (default: all cores) is the parallelism of each build and test step;
# FUZZ_SECONDS (default 60) bounds each fuzz target. Any failure fails the run.
set -eu
cd "$(dirname "$0")/.."

if [ -z "${QZ_TEST_UNDER_X:-}" ]; then
    sh scripts/deps.sh
    # One X server for all of it: the window tests need one.
    QZ_TEST_UNDER_X=1 exec xvfb-run -a -s "-screen 0 1920x1080x24" sh "$0" "$@"
fi

JOBS=${JOBS:-$(nproc)}
FUZZ_SECONDS=${FUZZ_SECONDS:-60}
BUILD_DIR=${BUILD_DIR:-build}
ASAN_DIR=${ASAN_DIR:-build-asan}
TSAN_DIR=${TSAN_DIR:-build-tsan}
JUCE8_DIR=${JUCE8_DIR:-}
JUCE8_BUILD_DIR=${JUCE8_BUILD_DIR:-build-juce8}
LOGS=${LOGS:-$BUILD_DIR-logs}
mkdir -p "$LOGS"

FLAVOURS="release asan tsan"
if [ -n "$JUCE8_DIR" ]; then
    # The folder that holds JUCEConfig.cmake: the one given, or the one
    # under the prefix given.
    JUCE8_CONFIG=$JUCE8_DIR
    if [ ! -f "$JUCE8_CONFIG/JUCEConfig.cmake" ]; then
        JUCE8_CONFIG=$(find "$JUCE8_DIR" -path "*/cmake/JUCE-*/JUCEConfig.cmake" 2>/dev/null | sort | tail -n 1)
        JUCE8_CONFIG=${JUCE8_CONFIG%/JUCEConfig.cmake}
    fi
    if [ -z "$JUCE8_CONFIG" ] || [ ! -f "$JUCE8_CONFIG/JUCEConfig.cmake" ]; then
        echo "test.sh: JUCE8_DIR=$JUCE8_DIR holds no JUCEConfig.cmake" >&2
        exit 2
    fi
    FLAVOURS="$FLAVOURS juce8"
fi

# Sanitizer builds: no optimisation and line tables only. Compiling JUCE is
# what takes the time here (clang with ASan and UBSan at -O1 takes three
# times as long as at -O0), while the tests run a few seconds either way and
# the fuzzers are bounded by time. NDEBUG as in Release. Plug-in wrappers and
# benchmarks are left to the Release build.
SAN_FLAGS="-O0 -g1 -DNDEBUG"

export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=1:detect_stack_use_after_return=1:strict_init_order=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$(pwd)/scripts/lsan.supp:print_suppressions=0"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$(pwd)/scripts/tsan.supp"

# The builds run side by side, each stopping at its first failing step
# (&&: errexit does not reach into a function called from a condition).
build_release() {
    cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release &&
    cmake --build "$BUILD_DIR" -j "$JOBS"
}

build_juce8() {
    cmake -S . -B "$JUCE8_BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release "-DJUCE_DIR=$JUCE8_CONFIG" &&
    cmake --build "$JUCE8_BUILD_DIR" -j "$JOBS"
}

build_asan() {
    # CC/CXX only count when the folder is configured for the first time.
    CC=clang-14 CXX=clang++-14 cmake -S . -B "$ASAN_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$SAN_FLAGS" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=$SAN_FLAGS" \
        -DQZ_BUILD_PLUGIN_FORMATS=OFF -DQZ_BUILD_BENCHMARKS=OFF -DQZ_BUILD_TOOLS=ON \
        -DQZ_SANITIZER=address -DQZ_BUILD_FUZZERS=ON -DQZ_FUZZ_SECONDS="$FUZZ_SECONDS" &&
    cmake --build "$ASAN_DIR" -j "$JOBS" --target qz_tests qz_fuzzers
}

build_tsan() {
    cmake -S . -B "$TSAN_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$SAN_FLAGS" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=$SAN_FLAGS" \
        -DQZ_BUILD_PLUGIN_FORMATS=OFF -DQZ_BUILD_BENCHMARKS=OFF -DQZ_BUILD_TOOLS=ON \
        -DQZ_SANITIZER=thread &&
    cmake --build "$TSAN_DIR" -j "$JOBS" --target qz_tests
}

run_build() {
    name=$1
    start=$(date +%s)
    if "build_$name" > "$LOGS/$name.log" 2>&1; then
        result=ok
    else
        result=FAILED
    fi
    echo "$result $(( $(date +%s) - start ))" > "$LOGS/$name.status"
}

rm -f "$LOGS"/*.status
for name in $FLAVOURS; do
    run_build "$name" &
done
wait

failed=0
for name in $FLAVOURS; do
    read -r result seconds < "$LOGS/$name.status"
    echo "== build $name: $result after ${seconds}s (log: $LOGS/$name.log)"
    if [ "$result" != ok ]; then
        failed=1
        tail -n 60 "$LOGS/$name.log"
    fi
done
[ "$failed" -eq 0 ] || { echo "test.sh: FAILED (build)"; exit 1; }

# The tests run one flavour at a time: several of them wait on the message
# loop and the X server, and a machine busy with the other flavours would
# only make them slower, not more thorough.
status=0
step() {
    echo "== $1"
    shift
    "$@" || { status=1; echo "== FAILED: $*"; }
}
step "format check (clang-format-14)" \
    sh scripts/format.sh --check
# Tests that run threads carry "Threaded" in their names; the others that
# already did before that convention are matched by name too.
step "ThreadSanitizer: threaded tests" \
    ctest --test-dir "$TSAN_DIR" --output-on-failure -j "$JOBS" -R "Thread|WhileProcessing|RoadFixture" --no-tests=error
step "AddressSanitizer + UBSan: unit tests" \
    ctest --test-dir "$ASAN_DIR" --output-on-failure -j "$JOBS" -LE fuzz
step "fuzzing, ${FUZZ_SECONDS}s per target" \
    ctest --test-dir "$ASAN_DIR" -V -j "$JOBS" -L fuzz
step "Release: all tests" \
    ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS"
if [ -n "$JUCE8_DIR" ]; then
    step "Release against $(basename "$JUCE8_CONFIG"): all tests" \
        ctest --test-dir "$JUCE8_BUILD_DIR" --output-on-failure -j "$JOBS"
fi

if [ "$status" -ne 0 ]; then
    echo "test.sh: FAILED"
    exit 1
fi
