#!/bin/sh
# With the package installed system-wide, the tests still test the build.
#   SystemCopyTest.sh DEB HOST_CHECK HOST_TESTS PACKAGE_TESTS VST3_BUNDLE LV2_BUNDLE
# The package's LV2 bundle is put into /usr/lib/lv2 for this script's own
# processes only: a private mount namespace in which /usr/lib/lv2 is a folder
# holding what the system's holds plus the unpacked bundle. Nothing is
# installed on the machine, which other test runs share. There, the host
# check run by hand on the build's bundles refuses them and names the
# installed copy, while the host tests and the package test of the unpacked
# bundle pass. The VST3 bundle and the programs are loaded by their paths, so
# their installed copies cannot stand in for the build's.
# Exits 77 (skipped) where no private mount namespace can be made.
set -eu
DEB=$1
HOST_CHECK=$2
HOST_TESTS=$3
PACKAGE_TESTS=$4
VST3=$5
LV2=$6

if [ "${QZ_PRIVATE_MOUNTS:-}" != 1 ]; then
    if unshare --mount true 2> /dev/null; then
        unshare="unshare --mount --propagation private"
    elif unshare --map-root-user --mount true 2> /dev/null; then
        unshare="unshare --map-root-user --mount --propagation private"
    else
        echo "skipped: no private mount namespace here (needs root or user namespaces)"
        exit 77
    fi
    before=$(find /usr/lib/lv2 -printf '%p %s\n' | LC_ALL=C sort)
    rc=0
    QZ_PRIVATE_MOUNTS=1 $unshare sh "$0" "$@" || rc=$?
    if [ "$(find /usr/lib/lv2 -printf '%p %s\n' | LC_ALL=C sort)" != "$before" ]; then
        echo "FAIL: /usr/lib/lv2 changed outside the private mount namespace" >&2
        exit 1
    fi
    exit $rc
fi

SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/qz-system-copy-XXXXXX")
# The bind is undone before the scratch folder, which is its source, goes.
trap 'umount /usr/lib/lv2 2> /dev/null; rm -rf "$SCRATCH"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# The installed package, as this namespace sees /usr/lib/lv2.
dpkg-deb -x "$DEB" "$SCRATCH/root"
mkdir "$SCRATCH/lv2" "$SCRATCH/home"
# A copy of the system's own bundles (the LV2 specifications, 1 MB), not a
# second mount of the folder: removing the scratch folder at exit must never
# reach into the system's.
cp -R /usr/lib/lv2/. "$SCRATCH/lv2/"
rm -rf "$SCRATCH/lv2/QZ-Imbra.lv2"
mv "$SCRATCH/root/usr/lib/lv2/QZ-Imbra.lv2" "$SCRATCH/lv2/"
mount --bind "$SCRATCH/lv2" /usr/lib/lv2
[ -f /usr/lib/lv2/QZ-Imbra.lv2/manifest.ttl ] || fail "the package's bundle is not in /usr/lib/lv2"

# A user's own run of the host check on the build refuses, and says why.
if HOME="$SCRATCH/home" "$HOST_CHECK" "$VST3" "$LV2" > "$SCRATCH/check.out" 2>&1; then
    fail "qz-host-check passed on a build bundle shadowed by the installed one"
fi
for text in "is shadowed by another bundle with the same URI: /usr/lib/lv2/QZ-Imbra.lv2" \
            "remove the qz-imbra package or the per-user install"; do
    grep -Fq "$text" "$SCRATCH/check.out" || fail "qz-host-check did not say: $text"
done

# The tests that load the LV2 bundle through JUCE's host, and the package's
# own check of its unpacked copy.
run_tests() {
    program=$1
    filter=$2
    if ! "$program" "--gtest_filter=$filter" > "$SCRATCH/tests.out" 2>&1; then
        fail "$program --gtest_filter=$filter:"
        tail -n 40 "$SCRATCH/tests.out" >&2
    fi
    grep -Fq "note: the installed /usr/lib/lv2/QZ-Imbra.lv2 is hidden from these tests" "$SCRATCH/tests.out" ||
        fail "$program did not hide the installed bundle"
    grep -q '\[  PASSED  \] [1-9]' "$SCRATCH/tests.out" || fail "$program ran no test of $filter"
}
run_tests "$HOST_TESTS" "HostCheck.ReportsWhatAHostSees:Lv2Host.*:HostedLv2.*:Formats/HostedPlugin.*/LV2:HostIsolation.*"
run_tests "$PACKAGE_TESTS" "Package.UnpackedBundlesLoadAndProgramsRun"

[ "$failures" -eq 0 ] || { cat "$SCRATCH/check.out" >&2; exit 1; }
echo "ok: the installed package's LV2 bundle stays out of the tests"
