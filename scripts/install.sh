#!/bin/sh
# Builds Release, installs the plug-ins for this user and runs the main job.
#   VST3_DIR (default ~/.vst3), LV2_DIR (default ~/.lv2) and
#   PREFIX (default ~/.local; programs go to $PREFIX/bin) override the targets;
#   BUILD_DIR (default build) and JOBS (default: all cores) the build.
# The package manager's and the build's output go to a log file (INSTALL_LOG,
# default $BUILD_DIR-logs/install.log); each step prints one line, and a
# failing step prints the last lines of the log.
set -eu
cd "$(dirname "$0")/.."

JOBS=${JOBS:-$(nproc)}
BUILD_DIR=${BUILD_DIR:-build}
LOG=${INSTALL_LOG:-$BUILD_DIR-logs/install.log}
VST3_DIR=${VST3_DIR:-$HOME/.vst3}
LV2_DIR=${LV2_DIR:-$HOME/.lv2}
PREFIX=${PREFIX:-$HOME/.local}
BIN_DIR="$PREFIX/bin"
ART="$BUILD_DIR/QZImbra_artefacts/Release"

mkdir -p "$(dirname "$LOG")"
: > "$LOG"

# step LABEL COMMAND...: runs COMMAND with its output in the log.
step() {
    label=$1
    shift
    start=$(date +%s)
    echo "== $label: $*" >> "$LOG"
    if "$@" >> "$LOG" 2>&1; then
        echo "$label: ok ($(( $(date +%s) - start )) s)"
    else
        echo "$label: FAILED; the last lines of $LOG:" >&2
        tail -n 40 "$LOG" >&2
        exit 1
    fi
}

# Whole bundles are replaced, so that no stale file of an older build stays.
install_all() {
    mkdir -p "$VST3_DIR" "$LV2_DIR" "$BIN_DIR" &&
    rm -rf "$VST3_DIR/QZ-Imbra.vst3" "$LV2_DIR/QZ-Imbra.lv2" &&
    cp -R "$ART/VST3/QZ-Imbra.vst3" "$VST3_DIR/" &&
    cp -R "$ART/LV2/QZ-Imbra.lv2" "$LV2_DIR/" &&
    install -m 755 "$ART/Standalone/QZ-Imbra" "$BIN_DIR/QZ-Imbra" || return 1
    for tool in "$BUILD_DIR"/tools/*/qz-*; do
        if [ -f "$tool" ] && [ -x "$tool" ]; then
            install -m 755 "$tool" "$BIN_DIR/$(basename "$tool")" || return 1
        fi
    done
}

echo "install.sh: log in $LOG"
step "packages" sh scripts/deps.sh
step "configure" cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release
step "build" cmake --build "$BUILD_DIR" -j "$JOBS"
step "install" install_all
echo "installed: $VST3_DIR/QZ-Imbra.vst3 $LV2_DIR/QZ-Imbra.lv2 $BIN_DIR/QZ-Imbra"
echo

sh scripts/main-job.sh "$BIN_DIR" "$VST3_DIR/QZ-Imbra.vst3" "$LV2_DIR/QZ-Imbra.lv2"
