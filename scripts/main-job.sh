#!/bin/sh
# The headless main job, run on the installed plug-ins and programs:
# a host's view of both bundles, then the plug-in on a test mix from the
# command line: demo -> render through a factory preset -> window picture.
#   main-job.sh BIN_DIR VST3_BUNDLE LV2_BUNDLE
# QZ_JOB_DIR (default build/main-job) is where the files go.
set -eu
BIN_DIR=$1
VST3=$2
LV2=$3
JOB_DIR=${QZ_JOB_DIR:-build/main-job}

if [ -x "$BIN_DIR/qz-host-check" ]; then
    "$BIN_DIR/qz-host-check" "$VST3" "$LV2"
    echo
fi

mkdir -p "$JOB_DIR"
QZ="$BIN_DIR/qz-imbra"
"$QZ" demo "$JOB_DIR/demo.wav"
echo
echo "== the demo mix as it is"
"$QZ" analyse "$JOB_DIR/demo.wav" --report "$JOB_DIR/demo-analysis.json"
echo
echo "== through the factory preset \"Master sicuro\""
"$QZ" render "$JOB_DIR/demo.wav" "$JOB_DIR/demo-master-sicuro.wav" \
    --preset "Master sicuro" --report "$JOB_DIR/demo-master-sicuro.json" --stats
echo
"$QZ" snapshot "$JOB_DIR/window.png" --from "$JOB_DIR/demo.wav" --preset "Master sicuro"
echo
echo "reports: $JOB_DIR/demo-analysis.json $JOB_DIR/demo-master-sicuro.json"
echo "picture: $(cd "$JOB_DIR" && pwd)/window.png"
