#!/bin/sh
# Installs the Debian packages the build, the plug-ins and the tests need.
# Safe to run again: it only calls apt when something is missing.
set -eu

PKGS="build-essential cmake ninja-build ccache pkg-config git
juce-modules-source juce-tools
libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev
libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev libxcomposite-dev
libgl-dev libcurl4-openssl-dev
libexpat1-dev
libflac-dev libvorbis-dev libogg-dev
libavformat-dev libavcodec-dev libswresample-dev libavutil-dev lv2-dev lilv-utils liblilv-dev libsndfile1-dev
libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev
clang-14 libclang-rt-14-dev clang-format-14
xvfb xauth fonts-dejavu-core libxtst6
ffmpeg sound-theme-freedesktop
jackd2 lintian desktop-file-utils sordi man-db parallel"

missing=""
for p in $PKGS; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

if [ -n "$missing" ]; then
    if [ "$(id -u)" -ne 0 ]; then
        SUDO=sudo
    else
        SUDO=
    fi
    echo "deps: installing$missing"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing
fi
