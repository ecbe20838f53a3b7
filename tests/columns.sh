#!/bin/sh
# columns.sh SOURCE: cmake/largeurs.sh makes src/largeurs.inc again, byte for
# byte, where the GNU C Library is the one the table was made from (its
# second line names it). Skipped (77), saying why, elsewhere or without cc.
set -eu
source=$1
table=$source/src/largeurs.inc
command -v cc >/dev/null || { echo "skipped: cc is needed to read the C library's columns" && exit 77; }
here=$(ldd --version | head -n 1 | sed 's/.*) //')
sed -n 2p "$table" | grep -qF "C.UTF-8 ($here)" ||
    { echo "skipped: src/largeurs.inc was made from another glibc than this one ($here)" && exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sh "$source/cmake/largeurs.sh" "$work/largeurs.inc"
if ! cmp -s "$work/largeurs.inc" "$table"; then
    diff "$table" "$work/largeurs.inc" | head -n 20
    echo "FAILED: cmake/largeurs.sh no longer makes src/largeurs.inc"
    exit 1
fi
echo "cmake/largeurs.sh makes src/largeurs.inc again, from glibc $here"
