#!/bin/sh
# install.sh SOURCE BUILD [CONFIG]: INSTALL.md's lines that install the archive for
# any Linux and the build from source under ~/.local, and remove them again,
# run as written in three homes: a fresh one with no ~/.local, one whose
# ~/.local, bin and share are private (0700), and one whose path holds
# blanks. Each install gives a program that starts and nothing loose at the
# top of ~/.local, and changes no folder the home had; each removal leaves
# no file or folder named for the program, nothing the home had is gone, and
# what stays is the empty folders the install made.
set -eu
source=$1 build=$2 config=${3:-}
# The archive carries the notices, which are read with Debian's dpkg.
dpkg-query --version >/dev/null 2>&1 || { echo "skipped: the archive's notices are read with dpkg-query (Debian: dpkg)" && exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
readme=$source/INSTALL.md

# INSTALL.md's line that starts with $1, with FROM replaced by TO.
line() {
    grep -m1 "^ *$1" "$readme" | sed "s/^ *//; s|$2|$3|g"
}
fail() { echo "FAIL ($HOME): $*" && exit 1; }
left() { find "$HOME" -name '*morvatel*' -o -iname 'LICENSE*'; }
# Every folder and file under ~/.local, with its mode: what the home had.
state() { (cd "$HOME/.local" 2>/dev/null && find . -exec stat -c '%n %a' {} + | sort) || true; }
# The empty folders a removal may leave: those an install makes.
may_stay="bin share share/applications share/doc share/icons share/icons/hicolor
share/icons/hicolor/scalable share/icons/hicolor/scalable/apps share/man share/man/man1 share/man/fr
share/man/fr/man1 share/metainfo"

# The archive, as the release makes it (cmake/release.sh).
name=morvatel-test-linux
sh "$source/cmake/linux-archive.sh" "$build" "$source" "$work/archive/$name" "$config"
tar -C "$work/archive" -czf "$work/$name.tar.gz" "$name"
# It carries every licence text that its copyright files name by a path of
# Debian's, under the name of the file that path leads to (GPL is GPL-3).
doc=$work/archive/$name/share/doc/morvatel/embedded
for named in $(perl -ne 'print "$1\n" while m{/usr/share/common-licenses/([\w.+-]*[\w+-])}g' "$doc"/*.copyright | sort -u); do
    [ -e "/usr/share/common-licenses/$named" ] || continue
    text=$(basename "$(realpath "/usr/share/common-licenses/$named")")
    [ -f "$doc/common-licenses/$text" ] || fail "the archive lacks the licence $text that its notices name"
done

archive_install=$(line 'mkdir -p ~/.local && tar' 'morvatel-VERSION-linux-x86_64.tar.gz' "$work/$name.tar.gz")
archive_remove=$(line '(cd ~/.local && rm' x x)
source_install=$(line 'cmake --install build/default' 'build/default' "$build")
source_remove=$(line "tr '\\\\n' '\\\\0' < build/default" 'build/default' "$build")
for found in "$archive_install" "$archive_remove" "$source_install" "$source_remove"; do
    [ -n "$found" ] || fail "INSTALL.md's install and removal lines are not all found"
done

# The lines of state $1 that state $2 lacks.
missing() {
    printf '%s\n' "$1" | while IFS= read -r entry; do
        [ -z "$entry" ] || printf '%s\n' "$2" | grep -qxF "$entry" || echo "$entry"
    done
}

# try INSTALL REMOVE [CONFIG_SUFFIX]: one install and its removal in $HOME.
try() {
    before=$(state)
    echo "+ $1" && { sh -c "$1${3:-}" >/dev/null || fail "the install line failed"; }
    "$HOME/.local/bin/morvatel" --version | grep -q '^morvatel ' || fail "the installed program does not start"
    top=$(cd "$HOME/.local" && ls -A | tr '\n' ' ')
    [ "$top" = "bin share " ] || fail "loose at the top of ~/.local: $top"
    after=$(state)
    # No folder the home had may change: those lines of its state stay as they were.
    changed=$(missing "$before" "$after")
    [ -z "$changed" ] || fail "the install changed what the home had: $changed"
    echo "+ $2" && { sh -c "$2" || fail "the removal line failed"; }
    [ -z "$(left)" ] || fail "left behind: $(left)"
    taken=$(missing "$before" "$(state)")
    [ -z "$taken" ] || fail "the removal took or changed what the home had: $taken"
    [ -z "$(find "$HOME/.local" -type f 2>/dev/null)" ] || fail "files stay: $(find "$HOME/.local" -type f)"
    for folder in $(cd "$HOME/.local" 2>/dev/null && find . -mindepth 1 -type d | sed 's|^\./||'); do
        printf '%s\n' "$before" | grep -q "^\./$folder " && continue
        printf '%s\n' $may_stay | grep -qxF "$folder" || fail "a folder the install did not make stays: $folder"
    done
}

for home in "$work/fresh" "$work/private" "$work/a home with blanks"; do
    export HOME="$home"
    mkdir "$HOME"
    if [ "$home" = "$work/private" ]; then
        mkdir -m 700 "$HOME/.local" "$HOME/.local/bin" "$HOME/.local/share"
    fi
    try "$archive_install" "$archive_remove"
    [ "$home" = "$work/private" ] && [ "$(stat -c %a "$HOME/.local/share")" != 700 ] &&
        fail "the private share folder is no longer private"
    try "$source_install" "$source_remove" "${config:+ --config $config}"
done
echo "installed and removed as INSTALL.md says in three homes, changing nothing the home had and leaving nothing of the program's"
