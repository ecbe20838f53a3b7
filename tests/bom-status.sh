#!/bin/bash
# bom-status.sh SOURCE: cmake/bom.py status, against an apt of its own (a
# stand-in apt-cache that offers the versions of a table), so that what it
# says does not hang on what Debian has published today: a package apt
# offers a newer version of is BEHIND, and the status 1; one at the version
# apt offers is current; one of another architecture whose version this
# machine's architecture has newer (armel's C library, which Debian's
# security archive does not carry) is named as held back; with nothing
# behind, the status is 0.
# Then cmake/bom.py lacks, against a dpkg-query of its own and a private
# root's list: a package at another version than the one recorded, or not
# installed (its configuration files alone), is named with the version
# here; one at the version recorded, in dpkg's database or in the root, is
# not.
set -euo pipefail
source=$1
fail() { echo "FAILED: $*" >&2 && exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
host=$(dpkg --print-architecture)
other=armel
[ "$host" != armel ] || other=arm64

mkdir "$work/bin" "$work/doc"
cat >"$work/bin/apt-cache" <<'STAND_IN'
#!/bin/sh
# apt-cache policy PACKAGE: the candidate the table gives it.
[ "$1" = policy ] || exit 100
version=$(awk -v p="$2" '$1 == p { print $2 }' "$(dirname "$0")/offered")
echo "$2:"
echo "  Installed: (none)"
echo "  Candidate: ${version:-(none)}"
STAND_IN
chmod +x "$work/bin/apt-cache"
cat >"$work/bin/offered" <<EOF2
libc6-dev:$other 2.36-9+deb12u14
libc6-dev:$host 2.36-9+deb12u15
libfoo-dev:$host 1.0-1
libbar-dev:$host 2.0-2
EOF2
: >"$work/doc/copyright"
row() { printf '%s\t%s\t%s\t%s\t\t%s\n' "$1" "$2" "$3" "$4" "$work/doc/copyright"; }
{
    row "libc6-dev:$other" 2.36-9+deb12u14 glibc 2.36-9+deb12u14
    row "libfoo-dev:$host" 1.0-1 foo 1.0-1
    row "libbar-dev:$host" 2.0-1 bar 2.0-1
} >"$work/table"
printf 'glibc\tLGPL-2.1-or-later\nfoo\tMIT\nbar\tISC\n' >"$work/licences"
printf 'a download\n' >"$work/download"
python3 "$source/cmake/bom.py" make "$work/table" "$work/licences" "$work/download" 1.0.0 0 "$work/behind.cdx.json"
grep -v 'libbar' "$work/table" >"$work/current-table"
python3 "$source/cmake/bom.py" make "$work/current-table" "$work/licences" "$work/download" 1.0.0 0 \
    "$work/current.cdx.json"

status=0
PATH=$work/bin:$PATH python3 "$source/cmake/bom.py" status "$work/behind.cdx.json" >"$work/said" || status=$?
cat "$work/said"
[ "$status" = 1 ] || fail "a release behind what apt offers gave status $status, not 1"
grep -qx "  bar 2.0-1 (libbar-dev:$host 2.0-1): BEHIND: apt offers 2.0-2" "$work/said" || fail "bar is not said to be behind"
grep -qx "  foo 1.0-1 (libfoo-dev:$host 1.0-1): current (apt offers 1.0-1)" "$work/said" || fail "foo is not said to be current"
grep -q "^  glibc 2.36-9+deb12u14 (libc6-dev:$other 2.36-9+deb12u14): current .*; held back: $host has 2.36-9+deb12u15" \
    "$work/said" || fail "armel's C library is not said to be held back"
grep -q 'BEHIND what apt now offers' "$work/said" || fail "the release is not said to be behind"

status=0
PATH=$work/bin:$PATH python3 "$source/cmake/bom.py" status "$work/current.cdx.json" >"$work/said" || status=$?
[ "$status" = 0 ] || { cat "$work/said"; fail "a release as current as apt gave status $status"; }
! grep -q BEHIND "$work/said" || fail "a current release is said to be behind"
echo "and a release as current as apt: status 0"

# What this machine has: dpkg's database (a stand-in dpkg-query that gives
# the state and version of a table) and a private root's list.
cat >"$work/bin/dpkg-query" <<'STAND_IN'
#!/bin/sh
# dpkg-query -W -f FORMAT PACKAGE: the state and version the table gives.
[ "$1" = -W ] && [ "$2" = -f ] || exit 2
line=$(awk -v p="$4" '$1 == p { print $2 "\t" $3 }' "$(dirname "$0")/installed")
[ -n "$line" ] || { echo "dpkg-query: no packages found matching $4" >&2 && exit 1; }
printf '%b' "$line"
STAND_IN
chmod +x "$work/bin/dpkg-query"
cat >"$work/bin/installed" <<EOF2
libfoo-dev:$host installed 1.0-1
libbar-dev:$host installed 2.0-2
libgone-dev:$host config-files 3.0-1
EOF2
mkdir "$work/root"
printf '/usr/lib/libc.a\tlibc6-dev:%s\t2.36-9+deb12u14\tglibc\t2.36-9+deb12u14\t\n' "$other" >"$work/root/.packages"
row "libgone-dev:$host" 3.0-1 gone 3.0-1 >>"$work/table"
printf 'gone\tMIT\n' >>"$work/licences"
python3 "$source/cmake/bom.py" make "$work/table" "$work/licences" "$work/download" 1.0.0 0 "$work/lacks.cdx.json"
PATH=$work/bin:$PATH python3 "$source/cmake/bom.py" lacks "$work/root" "$work/lacks.cdx.json" >"$work/said" ||
    fail "bom.py lacks failed"
cat "$work/said"
printf 'lacks\tbar\tlibbar-dev:%s 2.0-1\t2.0-2\nlacks\tgone\tlibgone-dev:%s 3.0-1\tnone\n' "$host" "$host" |
    cmp -s - "$work/said" || fail "bom.py lacks did not name libbar-dev at 2.0-2 and libgone-dev as none, alone"
echo "and what this machine lacks: named with what it has"
