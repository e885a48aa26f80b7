#!/bin/sh
# With the package installed system-wide, the tests still test the build.
#   SystemCopyTest.sh DEB HOST_CHECK HOST_TESTS PACKAGE_TESTS VST3_BUNDLE LV2_BUNDLE
# The package is installed for this script's own processes only: a private
# mount namespace in which /usr is the system's with the unpacked package laid
# over it (a read-only overlay). Nothing is installed on the machine, which
# other test runs share. There, the host check run by hand on the build's
# bundles refuses them and names the installed LV2 copy, while the host tests
# of both formats and the package test of the unpacked bundle pass.
# Exits 77 (skipped) where no private mount namespace or overlay can be made.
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
    before=$(find /usr/lib/lv2 /usr/bin -maxdepth 1 -printf '%p %s\n' | LC_ALL=C sort)
    rc=0
    QZ_PRIVATE_MOUNTS=1 $unshare sh "$0" "$@" || rc=$?
    if [ "$(find /usr/lib/lv2 /usr/bin -maxdepth 1 -printf '%p %s\n' | LC_ALL=C sort)" != "$before" ]; then
        echo "FAIL: /usr/lib/lv2 or /usr/bin changed outside the private mount namespace" >&2
        exit 1
    fi
    exit $rc
fi

SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/qz-system-copy-XXXXXX")
# The overlay goes before the scratch folder, which is one of its layers;
# lazily, as umount itself runs from it.
trap 'umount -l /usr 2> /dev/null || :; rm -rf "$SCRATCH"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# The installed package, as this namespace sees /usr. Read-only: nothing
# reaches the system's files through it.
dpkg-deb -x "$DEB" "$SCRATCH/root"
mkdir "$SCRATCH/home"
if ! mount -t overlay qz-package -o "ro,lowerdir=$SCRATCH/root/usr:/usr" /usr 2> "$SCRATCH/mount.err"; then
    echo "skipped: no overlay mount here: $(cat "$SCRATCH/mount.err")"
    exit 77
fi
for p in /usr/lib/lv2/QZ-Imbra.lv2/manifest.ttl /usr/lib/vst3/QZ-Imbra.vst3 /usr/bin/qz-imbra /usr/lib/lv2/core.lv2/manifest.ttl; do
    [ -e "$p" ] || fail "$p is not in the installed view of /usr"
done

# A user's own run of the host check on the build refuses, and says why.
if HOME="$SCRATCH/home" "$HOST_CHECK" "$VST3" "$LV2" > "$SCRATCH/check.out" 2>&1; then
    fail "qz-host-check passed on a build bundle shadowed by the installed one"
fi
for text in "is shadowed by another bundle with the same URI: /usr/lib/lv2/QZ-Imbra.lv2" \
            "remove the qz-imbra package or the per-user install"; do
    grep -Fq "$text" "$SCRATCH/check.out" || fail "qz-host-check did not say: $text"
done

# The tests that load the bundles through JUCE's host, and the package's own
# check of its unpacked copy.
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
run_tests "$HOST_TESTS" "HostCheck.ReportsWhatAHostSees:Lv2Host.*:HostedLv2.*:Vst3Host.*:Formats/HostedPlugin.*:HostIsolation.*"
run_tests "$PACKAGE_TESTS" "Package.UnpackedBundlesLoadAndProgramsRun"

[ "$failures" -eq 0 ] || { cat "$SCRATCH/check.out" >&2; exit 1; }
echo "ok: the installed package's LV2 bundle stays out of the tests"
