#!/bin/sh
# Installs QZ-Imbra for this user, or removes what it installed.
#   sh scripts/install.sh                   build Release, install, run the main job
#   sh scripts/install.sh --from BUILD_DIR  install what BUILD_DIR already holds:
#                                           no packages, no configure, no build, no main job
#   sh scripts/install.sh --uninstall       remove what the installs put in place
# VST3_DIR (default ~/.vst3), LV2_DIR (default ~/.lv2), PREFIX (default
# ~/.local; programs go to $PREFIX/bin) and SHARE_DIR (default $XDG_DATA_HOME,
# else ~/.local/share; the menu entry and its icons go to its applications/ and
# icons/hicolor/; the manual pages go to $PREFIX/share/man, the completion to
# $XDG_DATA_HOME/bash-completion) override the targets; BUILD_DIR (default build) and JOBS
# (default: all cores) the build.
# The package manager's and the build's output go to a log file (INSTALL_LOG,
# default $BUILD_DIR-logs/install.log); each step prints one line, and a
# failing step prints the last lines of the log.
#
# Every install records what it put in place in the manifest
# ${XDG_DATA_HOME:-~/.local/share}/qz-imbra/install-manifest: each file with
# its SHA-256 ("f HASH PATH") and each folder it had to make ("d PATH").
# --uninstall removes exactly those: a file only while it is unchanged, a
# folder only once empty. It never touches what an install does not write:
# the presets ($XDG_DATA_HOME/QZ/QZ-Imbra Suoni) and the Standalone's settings
# (~/.config/QZ-Imbra.settings) stay.
set -eu

usage() {
    echo "usage: sh scripts/install.sh [--from BUILD_DIR | --uninstall]" >&2
    exit 2
}

MODE=full
CALLER_DIR=$(pwd)
case $# in
    0) ;;
    1) [ "$1" = --uninstall ] || usage; MODE=uninstall ;;
    2) [ "$1" = --from ] || usage
       MODE=from
       # Relative to where the caller stands, before the cd below.
       BUILD_DIR=$(cd "$2" 2>/dev/null && pwd) || { echo "install.sh: no folder $2" >&2; exit 2; } ;;
    *) usage ;;
esac
cd "$(dirname "$0")/.."

# A target as one absolute path without "." or ".." parts, relative ones
# taken from where the caller stands: the manifest holds such paths only.
target() {
    case $1 in
        /*) realpath -m -s -- "$1" ;;
        *) realpath -m -s -- "$CALLER_DIR/$1" ;;
    esac
}

JOBS=${JOBS:-$(nproc)}
BUILD_DIR=${BUILD_DIR:-build}
VST3_DIR=$(target "${VST3_DIR:-$HOME/.vst3}")
LV2_DIR=$(target "${LV2_DIR:-$HOME/.lv2}")
PREFIX=$(target "${PREFIX:-$HOME/.local}")
BIN_DIR="$PREFIX/bin"
# A relative XDG_DATA_HOME is to be ignored, as the presets' folder does.
case ${XDG_DATA_HOME:-} in
    /*) DATA_HOME=$(target "$XDG_DATA_HOME") ;;
    *) DATA_HOME=$(target "$HOME/.local/share") ;;
esac
SHARE_DIR=$(target "${SHARE_DIR:-$DATA_HOME}")
case ${XDG_CONFIG_HOME:-} in
    /*) CONFIG_HOME=$(target "$XDG_CONFIG_HOME") ;;
    *) CONFIG_HOME=$(target "$HOME/.config") ;;
esac
# What belongs to the user, never to an install: the presets' folders and
# the Standalone's settings.
PRESETS_DIR="$DATA_HOME/QZ"
SETTINGS="$CONFIG_HOME/QZ-Imbra.settings"
APPS_DIR="$SHARE_DIR/applications"
ICONS_DIR="$SHARE_DIR/icons/hicolor"
MANIFEST="$DATA_HOME/qz-imbra/install-manifest"
ART="$BUILD_DIR/QZImbra_artefacts/Release"

WORK=$(mktemp -d "${TMPDIR:-/tmp}/qz-install-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
NEW="$WORK/manifest"
: > "$NEW"

sha256() {
    sha256sum < "$1" | cut -d ' ' -f 1
}

# The Standalone's name before the menu entry came: a program of ours there
# is an older install's and gives way to qz-imbra-standalone. Ours means an
# ELF file holding the processor's class name.
legacy_standalone_is_ours() {
    [ -f "$1" ] && [ ! -L "$1" ] && [ "$(head -c 4 "$1" | od -An -c | tr -d ' ')" = '177ELF' ] &&
        grep -q ImbraProcessor "$1"
}

# ------------------------------------------------------------ uninstall
# Reads a manifest line into kind, hash and path; false for a malformed one.
parse_line() {
    kind=${1%% *}
    rest=${1#* }
    hash=-
    if [ "$kind" = f ]; then
        hash=${rest%% *}
        rest=${rest#* }
        case $hash in *[!0-9a-f]* | "") return 1 ;; esac
        [ ${#hash} -eq 64 ] || return 1
    elif [ "$kind" != d ]; then
        return 1
    fi
    path=$rest
    case $path in
        "$PRESETS_DIR" | "$PRESETS_DIR"/* | "$SETTINGS") return 1 ;;
        /*/../* | */.. | /*/./* | */. | *//*) return 1 ;;
        /?*) return 0 ;;
        *) return 1 ;;
    esac
}

uninstall() {
    if [ ! -f "$MANIFEST" ]; then
        echo "install.sh --uninstall: no install manifest at $MANIFEST."
        echo "Nothing was removed: only what an install recorded there is removed, and this account has no record."
        found=""
        for p in "$VST3_DIR/QZ-Imbra.vst3" "$LV2_DIR/QZ-Imbra.lv2" "$BIN_DIR/QZ-Imbra" "$BIN_DIR/qz-imbra-standalone" \
                 "$BIN_DIR/qz-imbra" "$BIN_DIR/qz-host-check" "$APPS_DIR/qz-imbra.desktop"; do
            if [ -e "$p" ] || [ -L "$p" ]; then
                found="$found
  $p"
            fi
        done
        if [ -n "$found" ]; then
            echo "These are where install.sh puts its files, and were left as they are:$found"
            echo "If an older install.sh put them there, 'sh scripts/install.sh' replaces and records them;"
            echo "'sh scripts/install.sh --uninstall' then removes them."
        fi
        return 0
    fi

    # A line this script did not write stops everything before a removal.
    n=0
    while IFS= read -r line || [ -n "$line" ]; do
        n=$((n + 1))
        case $line in "#"* | "") continue ;; esac
        if ! parse_line "$line"; then
            echo "install.sh --uninstall: $MANIFEST:$n is not a line an install writes; nothing was removed:" >&2
            echo "  $line" >&2
            return 1
        fi
    done < "$MANIFEST"

    removed=0
    kept=""
    while IFS= read -r line || [ -n "$line" ]; do
        case $line in "#"* | "") continue ;; esac
        parse_line "$line"
        [ "$kind" = f ] || continue
        if [ -L "$path" ] || { [ -e "$path" ] && [ ! -f "$path" ]; }; then
            kept="$kept
  $path (no longer the file installed)"
        elif [ -f "$path" ]; then
            if [ "$(sha256 "$path")" = "$hash" ]; then
                rm -f "$path"
                removed=$((removed + 1))
            else
                kept="$kept
  $path (changed since it was installed)"
            fi
        fi
        # The Standalone's older name beside it, when it is ours.
        case $path in
            */qz-imbra-standalone)
                legacy="${path%/*}/QZ-Imbra"
                if legacy_standalone_is_ours "$legacy"; then
                    rm -f "$legacy"
                    removed=$((removed + 1))
                fi ;;
        esac
    done < "$MANIFEST"

    # Folders deepest first: a folder's contents sort after it. The
    # manifest's own folder is among them.
    sed -n 's/^d //p' "$MANIFEST" | LC_ALL=C sort -r -u > "$WORK/folders"
    rm -f "$MANIFEST"
    folders=0
    while IFS= read -r path; do
        [ "$path" = "$HOME" ] && continue
        if [ -d "$path" ] && [ ! -L "$path" ] && rmdir "$path" 2> /dev/null; then
            folders=$((folders + 1))
        elif [ -d "$path" ]; then
            kept="$kept
  $path/ (holds files the install did not put there)"
        fi
    done < "$WORK/folders"

    echo "uninstall: removed $removed files and $folders folders"
    if [ -n "$kept" ]; then
        echo "kept:$kept"
    fi
}

# ------------------------------------------------------------ install
# mkdirs DIR: makes DIR and its missing parents, recording each one made.
mkdirs() {
    [ -d "$1" ] && return 0
    mkdirs "$(dirname "$1")" || return 1
    mkdir "$1" && printf 'd %s\n' "$1" >> "$NEW"
}

# put SRC DEST [MODE]: installs one file, recording it.
put() {
    mkdirs "$(dirname "$2")" || return 1
    rm -f "$2" || return 1
    cp "$1" "$2" || return 1
    if [ $# -ge 3 ]; then
        chmod "$3" "$2" || return 1
    fi
    printf 'f %s %s\n' "$(sha256 "$2")" "$2" >> "$NEW"
}

# put_bundle SRC DEST: a bundle, whole, so that no stale file of an older
# build stays in it.
put_bundle() {
    rm -rf "$2" || return 1
    mkdirs "$2" || return 1
    (cd "$1" && find . -type f) > "$WORK/files" || return 1
    while IFS= read -r f; do
        f=${f#./}
        put "$1/$f" "$2/$f" || return 1
    done < "$WORK/files"
}

# The menu entry runs the Standalone by its full path: ~/.local/bin is not on
# every desktop session's PATH. A path the Exec key cannot hold plainly is
# quoted, as the desktop entry format asks.
exec_line() {
    case $1 in
        *[!A-Za-z0-9/._+-]*)
            case $1 in
                *[\"\`\$\\%]* | *"
"*) echo "Exec=qz-imbra-standalone" ;;
                *) echo "Exec=\"$1\"" ;;
            esac ;;
        *) echo "Exec=$1" ;;
    esac
}

put_menu_entry() {
    icons_tool="$BUILD_DIR/tools/make-icons/qz_make_icons"
    if [ ! -x "$icons_tool" ]; then
        echo "menu entry: left out ($icons_tool is not built)"
        return 0
    fi
    "$icons_tool" resources/eyes_open.png "$WORK/icons" > /dev/null || return 1
    (cd "$WORK/icons" && find . -type f -name qz-imbra.png) > "$WORK/files" || return 1
    while IFS= read -r f; do
        f=${f#./}
        put "$WORK/icons/$f" "$ICONS_DIR/$f" 644 || return 1
    done < "$WORK/files"
    exec=$(exec_line "$BIN_DIR/qz-imbra-standalone")
    sed "s|^Exec=qz-imbra-standalone\$|$exec|" packaging/qz-imbra.desktop > "$WORK/qz-imbra.desktop" || return 1
    put "$WORK/qz-imbra.desktop" "$APPS_DIR/qz-imbra.desktop" 644 || return 1
    # A user's icon cache, where there is one, must list the new icons or
    # hide them; without one the desktop reads the folders themselves.
    if [ -f "$ICONS_DIR/icon-theme.cache" ] && command -v gtk-update-icon-cache > /dev/null; then
        gtk-update-icon-cache -q -t -f "$ICONS_DIR" || :
    fi
}

# The manual pages beside ~/.local/bin, where man looks for them (PATH's
# <dir>/bin gives <dir>/share/man), and the completion where bash-completion
# looks for a user's own.
put_docs() {
    docs="$BUILD_DIR/docs"
    if [ ! -f "$docs/qz-imbra.1" ] || [ ! -f "$docs/qz-imbra.bash" ]; then
        echo "manual page and completion: left out ($docs is not built)"
        return 0
    fi
    put "$docs/qz-imbra.1" "$PREFIX/share/man/man1/qz-imbra.1" 644 &&
    put packaging/qz-imbra-standalone.1 "$PREFIX/share/man/man1/qz-imbra-standalone.1" 644 &&
    put "$docs/qz-imbra.bash" "$DATA_HOME/bash-completion/completions/qz-imbra" 644
}

# Every install's record joins the last one's: what an earlier install put
# elsewhere (another PREFIX) and still holds unchanged is still ours, and so
# are the folders it made, which this install finds already there.
write_manifest() {
    mkdirs "$(dirname "$MANIFEST")" || return 1
    # The paths recorded now: drop the kind and the hash.
    awk '{ if ($1 == "f") { sub(/^f [0-9a-f]+ /, "") } else { sub(/^d /, "") } print }' "$NEW" > "$WORK/paths"
    if [ -f "$MANIFEST" ]; then
        while IFS= read -r line || [ -n "$line" ]; do
            case $line in "#"* | "") continue ;; esac
            parse_line "$line" || continue
            grep -Fxq -- "$path" "$WORK/paths" && continue
            if [ "$kind" = d ] && [ -d "$path" ]; then
                printf '%s\n' "$line" >> "$NEW"
            elif [ "$kind" = f ] && [ -f "$path" ] && [ "$(sha256 "$path")" = "$hash" ]; then
                printf '%s\n' "$line" >> "$NEW"
            fi
        done < "$MANIFEST"
    fi
    {
        echo "# What scripts/install.sh put in place; 'sh scripts/install.sh --uninstall' removes it."
        LC_ALL=C sort -u "$NEW"
    } > "$MANIFEST.new" && mv "$MANIFEST.new" "$MANIFEST"
}

install_all() {
    for dir in "$VST3_DIR" "$LV2_DIR" "$BIN_DIR" "$SHARE_DIR" "$DATA_HOME"; do
        case $dir in
            *"
"*) echo "install.sh: a target folder holds a line break: $dir" >&2; return 1 ;;
        esac
    done
    # What a failing install did put in place is recorded all the same.
    status=0
    put_everything || status=1
    write_manifest || status=1
    return $status
}

put_everything() {
    put_bundle "$ART/VST3/QZ-Imbra.vst3" "$VST3_DIR/QZ-Imbra.vst3" &&
    put_bundle "$ART/LV2/QZ-Imbra.lv2" "$LV2_DIR/QZ-Imbra.lv2" &&
    put "$ART/Standalone/QZ-Imbra" "$BIN_DIR/qz-imbra-standalone" 755 || return 1
    for tool in "$BUILD_DIR"/tools/*/qz-*; do
        if [ -f "$tool" ] && [ -x "$tool" ]; then
            put "$tool" "$BIN_DIR/$(basename "$tool")" 755 || return 1
        fi
    done
    put_menu_entry &&
    put_docs
}

# step LABEL COMMAND...: runs COMMAND with its output in the log.
step() {
    label=$1
    shift
    start=$(date +%s)
    echo "== $label: $*" >> "$LOG"
    if "$@" >> "$LOG" 2>&1; then
        echo "$label: ok ($(($(date +%s) - start)) s)"
    else
        echo "$label: FAILED; the last lines of $LOG:" >&2
        tail -n 40 "$LOG" >&2
        exit 1
    fi
}

case $MODE in
    uninstall)
        uninstall
        exit $? ;;
    from)
        LOG=${INSTALL_LOG:-$WORK/install.log}
        if [ ! -d "$ART" ]; then
            echo "install.sh: $BUILD_DIR holds no Release build ($ART)" >&2
            exit 1
        fi ;;
    full)
        LOG=${INSTALL_LOG:-$BUILD_DIR-logs/install.log}
        mkdir -p "$(dirname "$LOG")"
        echo "install.sh: log in $LOG" ;;
esac
: > "$LOG"

if [ "$MODE" = full ]; then
    step "packages" sh scripts/deps.sh
    step "configure" cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release
    step "build" cmake --build "$BUILD_DIR" -j "$JOBS"
fi
step "install" install_all
if legacy_standalone_is_ours "$BIN_DIR/QZ-Imbra"; then
    rm -f "$BIN_DIR/QZ-Imbra"
    echo "removed the Standalone's older name $BIN_DIR/QZ-Imbra (it is qz-imbra-standalone now)"
fi
echo "installed: $VST3_DIR/QZ-Imbra.vst3 $LV2_DIR/QZ-Imbra.lv2 $BIN_DIR/qz-imbra-standalone $BIN_DIR/qz-imbra"
echo "menu entry: $APPS_DIR/qz-imbra.desktop; manual: man qz-imbra; record: $MANIFEST"
[ "$MODE" = full ] || exit 0
echo

sh scripts/main-job.sh "$BIN_DIR" "$VST3_DIR/QZ-Imbra.vst3" "$LV2_DIR/QZ-Imbra.lv2"
