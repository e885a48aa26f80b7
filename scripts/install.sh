#!/bin/sh
# Builds Release, installs the plug-ins for this user and runs the main job.
#   VST3_DIR (default ~/.vst3), LV2_DIR (default ~/.lv2) and
#   PREFIX (default ~/.local; programs go to $PREFIX/bin) override the targets;
#   BUILD_DIR (default build) and JOBS (default: all cores) the build.
set -eu
cd "$(dirname "$0")/.."

sh scripts/deps.sh

JOBS=${JOBS:-$(nproc)}
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$BUILD_DIR" -j "$JOBS"

VST3_DIR=${VST3_DIR:-$HOME/.vst3}
LV2_DIR=${LV2_DIR:-$HOME/.lv2}
PREFIX=${PREFIX:-$HOME/.local}
BIN_DIR="$PREFIX/bin"
ART="$BUILD_DIR/QZImbra_artefacts/Release"

mkdir -p "$VST3_DIR" "$LV2_DIR" "$BIN_DIR"
# Replace whole bundles so no stale file of an older build stays behind.
rm -rf "$VST3_DIR/QZ-Imbra.vst3" "$LV2_DIR/QZ-Imbra.lv2"
cp -R "$ART/VST3/QZ-Imbra.vst3" "$VST3_DIR/"
cp -R "$ART/LV2/QZ-Imbra.lv2" "$LV2_DIR/"
install -m 755 "$ART/Standalone/QZ-Imbra" "$BIN_DIR/QZ-Imbra"
for tool in "$BUILD_DIR"/tools/*/qz-*; do
    [ -f "$tool" ] && [ -x "$tool" ] && install -m 755 "$tool" "$BIN_DIR/$(basename "$tool")"
done
echo "installed: $VST3_DIR/QZ-Imbra.vst3 $LV2_DIR/QZ-Imbra.lv2 $BIN_DIR/QZ-Imbra"

sh scripts/main-job.sh "$BIN_DIR" "$VST3_DIR/QZ-Imbra.vst3" "$LV2_DIR/QZ-Imbra.lv2"
