#!/bin/sh
# Paints docs/window.png, the README's picture of the window, with the
# product's own snapshot: the built-in demo mix (with its out-of-phase
# passage) through the factory preset "Master sicuro", so that the picture
# shows the meter's history with the guard's band, the latched alarm and
# the protection at work.
#   sh scripts/make-docs-picture.sh [BUILD_DIR]   (default build, a Release tree)
# The same build gives the same bytes; commit the picture when it changes.
set -eu
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-build}
QZ="$BUILD_DIR/tools/qz-imbra/qz-imbra"
if [ ! -x "$QZ" ]; then
    echo "make-docs-picture.sh: no $QZ; build first (cmake --build $BUILD_DIR)" >&2
    exit 1
fi
mkdir -p docs
"$QZ" snapshot docs/window.png --preset "Master sicuro"
