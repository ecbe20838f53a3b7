#!/bin/sh
# largeurs.sh OUT: the table of the columns a character takes on a terminal
# (src/largeurs.inc), read from the GNU C Library's wcwidth() in its C.UTF-8
# locale, for the program to lay out UTF-8 where no locale file is installed
# (src/codage.cpp). Only the characters that take no column or two are
# listed, in ranges. Run it again when Debian's glibc knows a newer Unicode;
# the tests compare the table with the C library's.
set -eu
[ $# = 1 ] || { echo "usage: largeurs.sh OUT" >&2 && exit 2; }
out=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/largeurs.c" <<'PROGRAM'
#define _XOPEN_SOURCE 700
#include <locale.h>
#include <stdio.h>
#include <wchar.h>

int main(void)
{
    if (!setlocale(LC_CTYPE, "C.UTF-8"))
        return 1;
    int avant = 1;
    unsigned debut = 0;
    for (unsigned c = 0; c <= 0x110000; ++c) {
        int largeur = c < 0x110000 ? wcwidth((wchar_t)c) : 1;
        if (largeur < 0)
            largeur = 1; /* controls and unassigned: src/codage.cpp */
        if (largeur != avant) {
            if (avant != 1)
                printf("{0x%x, 0x%x, %d},\n", debut, c - 1, avant);
            debut = c;
            avant = largeur;
        }
    }
    return 0;
}
PROGRAM
cc -O2 -o "$work/largeurs" "$work/largeurs.c"
{
    echo "// The characters that take no column (0) or two (2) on a terminal, in ranges:"
    echo "// made by cmake/largeurs.sh from the GNU C Library's C.UTF-8 ($(ldd --version | head -n 1 | sed 's/.*) //'))."
    "$work/largeurs"
} >"$out"
