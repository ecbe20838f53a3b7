#!/bin/sh
# no-dpkg.sh SOURCE: the program as a C++ user of a Linux without Debian's
# dpkg builds and installs it: CMake's default generator, no preset, a PATH
# that holds every tool of this machine's but dpkg's; then INSTALL.md's
# plain install into a prefix, which must end with 0 and write its manifest,
# and the removal by that manifest, which must leave no file.
set -eu
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" && exit 1; }

# Every command on PATH but dpkg's own (dpkg, dpkg-query, dpkg-deb, ...).
mkdir "$work/tools"
IFS=:
for dir in $PATH; do
    [ -d "$dir" ] || continue
    for tool in "$dir"/*; do
        name=${tool##*/}
        case $name in dpkg | dpkg-*) continue ;; esac
        [ -x "$tool" ] && [ ! -e "$work/tools/$name" ] && ln -s "$tool" "$work/tools/$name"
    done
done
unset IFS
export PATH="$work/tools"
! command -v dpkg-query >/dev/null || fail "dpkg-query is still on PATH"

cmake -S "$source" -B "$work/build" -DBUILD_TESTING=OFF >"$work/log" 2>&1 ||
    { cat "$work/log"; fail "configuring without dpkg failed"; }
cmake --build "$work/build" -j 2 >"$work/log" 2>&1 ||
    { cat "$work/log"; fail "building without dpkg failed"; }
cmake --install "$work/build" --prefix "$work/prefix" >"$work/log" 2>&1 ||
    { cat "$work/log"; fail "the plain install failed without dpkg"; }
manifest=$work/build/install_manifest.txt
[ -s "$manifest" ] || fail "the install wrote no manifest"
for file in bin/morvatel share/man/man1/morvatel.1.gz share/applications/morvatel.desktop \
    share/icons/hicolor/scalable/apps/morvatel.svg; do
    grep -qx "$work/prefix/$file" "$manifest" || fail "the install lacks $file"
done
[ "$(printf '9\nx' | "$work/prefix/bin/morvatel" | sed -n 4p)" = "La morvatel de 9 est 3." ] ||
    fail "the installed program does not answer"
! grep -q 'lintian\|/embedded' "$manifest" || fail "the plain install carries the package's files"

tr '\n' '\0' <"$manifest" | xargs -0 rm -f --
left=$(find "$work/prefix" -type f)
[ -z "$left" ] || fail "the manifest's removal leaves: $left"
echo "built, installed and removed with no dpkg on PATH"
