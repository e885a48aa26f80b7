#!/bin/sh
# Formats our C++ files with the repository's .clang-format.
#   sh scripts/format.sh           rewrites them in place
#   sh scripts/format.sh --check   lists the files that differ, exits 1 if any
# Only our own files: JUCE, the build trees and the golden pictures are left
# alone. clang-format-14 by name, Debian 12's: another version formats
# differently, so the check would fail on a tree that is right.
set -eu
cd "$(dirname "$0")/.."

CLANG_FORMAT=clang-format-14
FOLDERS="source tools tests bench fuzz standalone"

mode=fix
case "${1:-}" in
    "") ;;
    --check) mode=check ;;
    *) echo "usage: sh scripts/format.sh [--check]" >&2; exit 2 ;;
esac

if ! command -v "$CLANG_FORMAT" > /dev/null 2>&1; then
    echo "format.sh: $CLANG_FORMAT is missing (sh scripts/deps.sh installs it)" >&2
    exit 2
fi

# Our files, one a line, in a stable order.
our_files() {
    find $FOLDERS -path tests/editor/golden -prune -o \
        -type f \( -name '*.h' -o -name '*.cpp' \) -print | LC_ALL=C sort
}

if [ "$mode" = fix ]; then
    our_files | xargs "$CLANG_FORMAT" -i --style=file
    exit 0
fi

# One diagnostic per file is enough to name it. Anything else clang-format
# says (a bad .clang-format, a crash) fails the check as well.
out=$(mktemp)
trap 'rm -f "$out"' EXIT
rc=0
our_files | xargs "$CLANG_FORMAT" --dry-run -Werror --ferror-limit=1 --style=file > "$out" 2>&1 || rc=$?
differ=$(sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' "$out" | LC_ALL=C sort -u)
if [ -n "$differ" ]; then
    echo "format.sh: these files differ from .clang-format (run sh scripts/format.sh):"
    echo "$differ" | sed 's/^/  /'
    exit 1
fi
if [ "$rc" -ne 0 ]; then
    cat "$out" >&2
    echo "format.sh: $CLANG_FORMAT failed" >&2
    exit 2
fi
echo "format.sh: $(our_files | wc -l) files match .clang-format"
