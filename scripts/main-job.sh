#!/bin/sh
# The headless main job, run on the installed plug-ins.
#   main-job.sh BIN_DIR VST3_BUNDLE LV2_BUNDLE
set -eu
BIN_DIR=$1
VST3=$2
LV2=$3
"$BIN_DIR/qz-host-check" "$VST3" "$LV2"
