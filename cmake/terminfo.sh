#!/bin/sh
# terminfo.sh DIR [LIST]: the compiled terminfo entries of the terminals the
# program meets most (and of xterm, which it drives any unknown type as),
# copied from this machine's database into DIR in its own layout (DIR/x/xterm).
# The archive for any Linux carries them in share/morvatel/terminfo, where
# the program looks last, so that a system with no terminfo database (a
# minimal container) still has its line edited. LIST, when given, gets the
# path of each entry copied, a line each, so that its package can be named
# (embedded.sh).
set -eu
dir=$1 list=${2:-/dev/null}
[ "$list" = /dev/null ] || : >"$list"
for name in xterm xterm-256color screen screen-256color tmux tmux-256color linux vt100 vt220 \
    rxvt-unicode-256color; do
    found=""
    for database in /etc/terminfo /lib/terminfo /usr/share/terminfo /usr/lib/terminfo; do
        entry=$database/$(printf %.1s "$name")/$name
        [ -f "$entry" ] && found=$entry && break
    done
    [ -n "$found" ] || { echo "terminfo.sh: no entry for $name (Debian: ncurses-base)" >&2 && exit 1; }
    mkdir -p "$dir/$(printf %.1s "$name")"
    cp "$found" "$dir/$(printf %.1s "$name")/$name"
    printf '%s\n' "$found" >>"$list"
    chmod 644 "$dir/$(printf %.1s "$name")/$name"
done
