#!/bin/sh
# The per-user install and its uninstall, from this build into scratch homes:
#   InstallTest.sh CASE SOURCE_DIR BUILD_DIR
# Each case starts from a home of its own (its path holds a space, as some
# do), runs scripts/install.sh --from BUILD_DIR and --uninstall in it, and
# compares listings of the home (type, mode, size, link, SHA-256 of every
# file) before and after.
set -eu
CASE=$1
SOURCE=$2
BUILD=$3

SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/qz install XXXXXX")
trap 'rm -rf "$SCRATCH"' EXIT
H="$SCRATCH/home"
mkdir "$H"
BIN="$H/.local/bin"
MANIFEST="$H/.local/share/qz-imbra/install-manifest"
failures=0

fail() {
    echo "FAIL ($CASE): $*" >&2
    failures=$((failures + 1))
}

# run NAME ARGS...: install.sh in the scratch home, nothing of the caller's
# targets or data folders let in (only $TARGETS, assignments without spaces,
# run from the home); its output in $SCRATCH/NAME.out.
TARGETS=""
run() {
    name=$1
    shift
    # shellcheck disable=SC2086 # TARGETS is a list of words
    if (cd "$H" && env -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u VST3_DIR -u LV2_DIR -u PREFIX -u SHARE_DIR \
                       -u INSTALL_LOG -u BUILD_DIR HOME="$H" $TARGETS sh "$SOURCE/scripts/install.sh" "$@") \
        > "$SCRATCH/$name.out" 2>&1; then
        rc=0
    else
        rc=$?
    fi
    return 0
}

install_ok() {
    run "$1" --from "$BUILD"
    [ "$rc" -eq 0 ] || { fail "install exited $rc"; cat "$SCRATCH/$1.out" >&2; }
}

uninstall_ok() {
    run "$1" --uninstall
    [ "$rc" -eq 0 ] || { fail "uninstall exited $rc"; cat "$SCRATCH/$1.out" >&2; }
}

said() {
    grep -Fq -- "$2" "$SCRATCH/$1.out" || { fail "$1 did not say: $2"; cat "$SCRATCH/$1.out" >&2; }
}

# Every entry of the home: type, mode, size (files), link target, path, hash.
listing() {
    (
        cd "$H"
        find . -mindepth 1 \( -type f -printf '%y %m %s %P ' -exec sh -c 'sha256sum < "$1" | cut -d " " -f 1' sh {} \; \) \
            -o \( -type l -printf '%y %P -> %l\n' \) -o \( -type d -printf '%y %m %P\n' \)
    ) | LC_ALL=C sort > "$SCRATCH/$1.list"
}

same_as() {
    listing "$2"
    if ! diff -u "$SCRATCH/$1.list" "$SCRATCH/$2.list" > "$SCRATCH/diff"; then
        fail "the home after $2 differs from $1:"
        cat "$SCRATCH/diff" >&2
    fi
}

# What a home with a life of its own holds: other plug-ins and programs in
# the folders the install uses, a user preset and the Standalone's settings.
lived_in() {
    mkdir -p "$H/.lv2/Other.lv2" "$H/.vst3" "$BIN" "$H/.local/share/QZ/QZ-Imbra Suoni" "$H/.config" \
             "$H/.local/share/applications" "$H/.local/share/icons/hicolor/48x48/apps"
    echo '<urn:other> a <http://lv2plug.in/ns/lv2core#Plugin> .' > "$H/.lv2/Other.lv2/manifest.ttl"
    printf '#!/bin/sh\necho other\n' > "$BIN/other-tool"
    chmod 755 "$BIN/other-tool"
    echo '<?xml version="1.0"?><Suono name="Mio"/>' > "$H/.local/share/QZ/QZ-Imbra Suoni/Mio.xml"
    echo '<?xml version="1.0"?><PROPERTIES/>' > "$H/.config/QZ-Imbra.settings"
    printf '[Desktop Entry]\nType=Application\nName=Other\nExec=other-tool\n' > "$H/.local/share/applications/other.desktop"
    printf 'not really a picture' > "$H/.local/share/icons/hicolor/48x48/apps/other.png"
    ln -s other-tool "$BIN/other-link"
}

# The install put everything in place, and it works from there.
installed_and_working() {
    for p in .vst3/QZ-Imbra.vst3 .lv2/QZ-Imbra.lv2; do
        [ -d "$H/$p" ] || fail "no $p"
    done
    for p in qz-imbra qz-imbra-standalone; do
        [ -x "$BIN/$p" ] || fail "no $BIN/$p"
    done
    [ -f "$MANIFEST" ] || fail "no manifest at $MANIFEST"
    for n in 16 22 24 32 48 64 128 256; do
        [ -f "$H/.local/share/icons/hicolor/${n}x$n/apps/qz-imbra.png" ] || fail "no icon of $n px"
    done
    for p in share/man/man1/qz-imbra.1 share/man/man1/qz-imbra-standalone.1; do
        [ -f "$H/.local/$p" ] || fail "no $p"
    done
    # man finds the page through PATH, as a user's shell would.
    if command -v man > /dev/null; then
        (PATH="$BIN:/usr/bin:/bin" MANPATH= HOME="$H" MANWIDTH=80 man -w qz-imbra 2> /dev/null | grep -Fq "$H/.local/share/man") ||
            fail "man does not find the installed page"
    fi
    grep -Fq "complete -F _qz_imbra qz-imbra" "$H/.local/share/bash-completion/completions/qz-imbra" ||
        fail "no completion"
    version=$("$BIN/qz-imbra" --version) || fail "the installed qz-imbra does not run"
    case $version in "qz-imbra "*) ;; *) fail "qz-imbra --version says: $version" ;; esac

    desktop="$H/.local/share/applications/qz-imbra.desktop"
    # The Standalone by its full path, quoted for the space.
    grep -Fxq "Exec=\"$BIN/qz-imbra-standalone\"" "$desktop" || fail "menu entry's Exec: $(grep ^Exec "$desktop")"
    if command -v desktop-file-validate > /dev/null; then
        out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
        [ -z "$out" ] || fail "desktop-file-validate: $out"
    fi
}

case $CASE in
    # Install into a home that has none of the folders, then uninstall: every
    # folder the install made goes, and the home is empty again.
    EmptyHomeIsEmptyAgain)
        listing before
        install_ok install
        installed_and_working
        uninstall_ok uninstall
        said uninstall "removed"
        same_as before uninstall
        [ -z "$(ls -A "$H")" ] || fail "the home is not empty: $(ls -A "$H")"
        ;;

    # A home with other plug-ins, programs, presets and settings in the same
    # folders, installed into twice: the uninstall leaves exactly what was
    # there, and a second uninstall is harmless.
    LivedInHomeIsAsItWas)
        lived_in
        listing before
        install_ok install
        install_ok again
        installed_and_working
        uninstall_ok uninstall
        same_as before uninstall
        uninstall_ok twice
        said twice "no install manifest at $MANIFEST"
        said twice "Nothing was removed"
        same_as before twice
        ;;

    # Targets given relative to where the caller stands, with a trailing
    # slash or doubled ones: recorded as plain absolute paths, all removed.
    LooselyGivenTargetsGoToo)
        listing before
        TARGETS="VST3_DIR=plug-ins//vst3/ LV2_DIR=./plug-ins/lv2 PREFIX=opt/../pre/"
        install_ok install
        [ -f "$H/plug-ins/vst3/QZ-Imbra.vst3/Contents/$(uname -m)-linux/QZ-Imbra.so" ] || fail "no VST3 in plug-ins/vst3"
        [ -x "$H/pre/bin/qz-imbra" ] || fail "no qz-imbra in pre/bin"
        if grep -q '//\|/\./\|/\.\./' "$MANIFEST"; then
            fail "the manifest holds a path with // or a . or .. part"
        fi
        uninstall_ok uninstall
        same_as before uninstall
        ;;

    # An install that fails half way (here ~/.local/bin is a file) records
    # what it did put in place, and the uninstall takes that away.
    FailedInstallIsRecordedToo)
        mkdir -p "$H/.local"
        echo 'not a folder' > "$BIN"
        listing before
        run install --from "$BUILD"
        [ "$rc" -eq 1 ] || fail "install with ~/.local/bin a file exited $rc"
        said install "install: FAILED"
        [ -f "$H/.lv2/QZ-Imbra.lv2/manifest.ttl" ] || fail "the LV2 bundle, put in place before the failure, is not there"
        grep -Fq "$H/.lv2/QZ-Imbra.lv2/manifest.ttl" "$MANIFEST" || fail "the manifest does not list the LV2 bundle"
        uninstall_ok uninstall
        same_as before uninstall
        ;;

    # Copies where the install puts its files, but no manifest: they are
    # named, and nothing is removed.
    NoManifestRemovesNothing)
        lived_in
        cp -R "$BUILD/QZImbra_artefacts/Release/LV2/QZ-Imbra.lv2" "$H/.lv2/"
        cp "$BUILD/tools/qz-imbra/qz-imbra" "$BIN/qz-imbra"
        listing before
        uninstall_ok uninstall
        said uninstall "no install manifest at $MANIFEST"
        said uninstall "Nothing was removed"
        said uninstall "$H/.lv2/QZ-Imbra.lv2"
        said uninstall "$BIN/qz-imbra"
        same_as before uninstall
        ;;

    # What the user changed or added after the install stays, with the folders
    # that hold it, and the uninstall names it; the rest goes.
    ChangedAndAddedFilesStay)
        lived_in
        listing before
        install_ok install
        printf '#!/bin/sh\necho mine\n' > "$BIN/qz-imbra"
        echo '# mine' > "$H/.lv2/QZ-Imbra.lv2/mine.ttl"
        ln -sf other-tool "$BIN/qz-host-check"
        listing changed
        uninstall_ok uninstall
        said uninstall "$BIN/qz-imbra (changed since it was installed)"
        said uninstall "$BIN/qz-host-check (no longer the file installed)"
        said uninstall "$H/.lv2/QZ-Imbra.lv2/ (holds files the install did not put there)"
        grep -E "^(d [0-9]+ \.lv2/QZ-Imbra\.lv2|f [0-9]+ [0-9]+ (\.local/bin/qz-imbra|\.lv2/QZ-Imbra\.lv2/mine\.ttl) |l \.local/bin/qz-host-check )" \
            "$SCRATCH/changed.list" | cat "$SCRATCH/before.list" - | LC_ALL=C sort > "$SCRATCH/expected.list"
        same_as expected uninstall
        ;;

    # The Standalone's older name: ours gives way to qz-imbra-standalone at
    # install; a program of someone else's by that name stays throughout.
    OlderStandaloneNameIfOurs)
        mkdir -p "$BIN"
        cp "$BUILD/QZImbra_artefacts/Release/Standalone/QZ-Imbra" "$BIN/QZ-Imbra"
        listing before
        install_ok install
        said install "removed the Standalone's older name $BIN/QZ-Imbra"
        [ ! -e "$BIN/QZ-Imbra" ] || fail "our older $BIN/QZ-Imbra stayed"
        uninstall_ok uninstall
        grep -v ' \.local/bin/QZ-Imbra ' "$SCRATCH/before.list" > "$SCRATCH/expected.list"
        same_as expected uninstall

        printf '#!/bin/sh\necho not ours\n' > "$BIN/QZ-Imbra"
        chmod 755 "$BIN/QZ-Imbra"
        listing before
        install_ok install-foreign
        [ -f "$BIN/QZ-Imbra" ] || fail "someone else's $BIN/QZ-Imbra went at install"
        uninstall_ok uninstall-foreign
        same_as before uninstall-foreign
        ;;

    # A manifest line the script did not write (a path climbing out, a bad
    # hash, the user's presets or settings even with their true hashes)
    # stops the uninstall before it removes anything.
    ForeignManifestLineRemovesNothing)
        lived_in
        install_ok install
        preset="$H/.local/share/QZ/QZ-Imbra Suoni/Mio.xml"
        preset_line="f $(sha256sum < "$preset" | cut -d ' ' -f 1) $preset"
        settings_line="f $(sha256sum < "$H/.config/QZ-Imbra.settings" | cut -d ' ' -f 1) $H/.config/QZ-Imbra.settings"
        for bad in "f 0123 $H/.local/bin/qz-imbra" "d $H/.lv2/../.config" "d relative/folder" "x $H/.vst3" \
                   "$preset_line" "d $H/.local/share/QZ" "$settings_line"; do
            cp "$MANIFEST" "$SCRATCH/manifest.kept"
            printf '%s\n' "$bad" >> "$MANIFEST"
            listing before
            run refused --uninstall
            [ "$rc" -eq 1 ] || fail "uninstall with \"$bad\" exited $rc"
            said refused "is not a line an install writes; nothing was removed"
            said refused "$bad"
            same_as before refused
            cp "$SCRATCH/manifest.kept" "$MANIFEST"
        done
        ;;

    *)
        echo "InstallTest.sh: no case $CASE" >&2
        exit 2
        ;;
esac

[ "$failures" -eq 0 ] || exit 1
echo "ok: $CASE"
