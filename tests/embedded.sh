#!/bin/bash
# embedded.sh SOURCE BUILD CONFIG: what each program built in BUILD declares of the
# code it embeds agrees with its link.
#
# First cmake/embedded.sh on a small map of its own: an archive that gave a
# member and a start file are named by their packages, an archive searched
# but taken nothing from is not, a file of a private root is named from the
# root's list, and a file in no package stops it. Then, for the native
# build and each other platform's build of the tests: its table names the
# target's own C library (never a cross compiler's copy), at the version
# apt offers; the copyright file's list and its embedded/ folder, or the
# Windows NOTICES.txt, hold each source and each copyright file of the
# table; its bill of materials names exactly the table's sources; and the
# Debian package made from the native build carries them in Built-Using and
# Static-Built-Using.
set -euo pipefail
source=$1 build=$2 config=$3
fail() { echo "FAILED: $*" >&2 && exit 1; }
dpkg-query --version >/dev/null 2>&1 || { echo "skipped: the notices are read with dpkg-query (Debian: dpkg)" && exit 77; }
export LC_ALL=C
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
host=$(dpkg --print-architecture)
triplet=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -dumpmachine)

# 1. The map, read as the linker writes it.
libc=/usr/lib/$triplet/libc.a
searched=$(g++ -print-file-name=libstdc++.a) # another package's
crt=/usr/lib/$triplet/crti.o
for file in "$libc" "$searched" "$crt"; do [ -f "$file" ] || fail "$file is not here (libc6-dev, libstdc++-dev)"; done
mkdir -p "$work/root/usr/lib/$triplet" "$work/root/usr/share/doc/libfoo-dev"
printf 'fake archive\n' >"$work/root/usr/lib/$triplet/libfoo.a"
printf 'Files: *\nCopyright: 2026 Foo\n' >"$work/root/usr/share/doc/libfoo-dev/copyright"
printf '/usr/lib/%s/libfoo.a\tlibfoo-dev:armel\t1.0-1+b2\tfoo\t1.0-1\tbar (= 2)\n' "$triplet" \
    >"$work/root/.packages"
cat >"$work/map" <<EOF
Archive member included to satisfy reference by file (symbol)

$libc(printf.o)
                              main.o (printf)
$work/root/usr/lib/$triplet/libfoo.a(foo.o)
                              main.o (foo)

LOAD $crt
LOAD CMakeFiles/morvatel.dir/src/morvatel.cpp.o
LOAD $searched
LOAD $libc
EOF
sh "$source/cmake/embedded.sh" "$work/map" "$work/table"
cut -f 1 "$work/table" >"$work/packages"
libc_package=$(dpkg-query -S "$libc" | sed 's/: .*//')
printf '%s\nlibfoo-dev:armel\n' "$libc_package" | sort >"$work/expected"
diff -u "$work/expected" "$work/packages" ||
    fail "the map's table names the packages above, not those of libc.a, crti.o and the root's libfoo.a (libstdc++.a gave nothing)"
grep -qxF "libfoo-dev:armel	1.0-1+b2	foo	1.0-1	bar (= 2)	$work/root/usr/share/doc/libfoo-dev/copyright" \
    "$work/table" || fail "the root's file is not named from its list: $(cat "$work/table")"
printf '/tmp/morvatel-nowhere/libnone.a(none.o)\n' >>"$work/map"
if sh "$source/cmake/embedded.sh" "$work/map" "$work/none" 2>"$work/said"; then
    fail "a file in no package was taken for declared"
fi
grep -q 'libnone.a: in no Debian package' "$work/said" || fail "the file in no package is not named: $(cat "$work/said")"

# 2. Each build's declarations.
sources() { # TABLE: "source version", a line each, with the sources they were made from
    awk -F '\t' '{ print $3 " " $4; n = split($5, made, ", ")
                   for (i = 1; i <= n; i++) { s = made[i]; gsub(/ \(= /, " ", s); gsub(/\)/, "", s); print s } }' \
        "$1" | sort -u
}
checked=0
for dir in "$build" "$build"/tests/linux-* "$build"/tests/windows-x86; do
    # The other platforms' builds are always of the Release configuration.
    notices=$dir/notices/Release
    [ "$dir" != "$build" ] || notices=$build/notices/$config
    table=$notices/embedded.tsv
    [ -f "$table" ] || continue
    checked=$((checked + 1))
    name=${dir##*/}
    [ "$dir" != "$build" ] || name=native
    ! cut -f 1 "$table" | grep -- '-cross:' ||
        fail "$name: a cross compiler's own library is linked, which Debian does not keep current"
    case "$name" in
    linux-arm64) arch=arm64 ;;
    linux-armhf | linux-armel) arch=armel ;;
    windows-x86) arch="" ;;
    *) arch=$host ;;
    esac
    if [ -n "$arch" ]; then
        grep -q "^libc6-dev:$arch	" "$table" || fail "$name: the C library is not libc6-dev:$arch's: $(cut -f 1 "$table" | tr '\n' ' ')"
    fi
    # Each package as dpkg knows it: its version, its source's name and
    # version, what it was built from (armel's private root has its own list).
    while read -r row; do
        case "$(cut -f 6 <<<"$row")" in /usr/local/lib/morvatel-*) continue ;; esac
        package=$(cut -f 1 <<<"$row") declared=$(cut -f 2-5 <<<"$row")
        known=$(dpkg-query -W -f='${Version}\t${source:Package}\t${source:Version}\t${Built-Using}' "$package")
        [ "$known" = "$declared" ] || fail "$name: $package is declared as '$declared', dpkg says '$known'"
    done <"$table"
    sources "$table" >"$work/sources"
    if [ "$name" = windows-x86 ]; then
        tr -d '\r' <"$notices/NOTICES.txt" >"$work/notices"
        while read -r line; do
            grep -qF "${line% *} ${line#* }" "$work/notices" || fail "$name: NOTICES.txt does not name $line"
        done <"$work/sources"
        for copyright in $(cut -f 6 "$table" | sort -u); do
            # Each copyright file whole, as one block of the notices.
            python3 -c 'import sys; sys.exit(open(sys.argv[2]).read() not in open(sys.argv[1]).read())' \
                "$work/notices" "$copyright" || fail "$name: NOTICES.txt does not carry $copyright whole"
        done
        grep -q '^License: ZPL-2.1' "$work/notices" && grep -q 'must reproduce the accompanying' "$work/notices" ||
            fail "$name: no MinGW-w64 runtime notice (ZPL-2.1)"
        grep -q 'David M. Gay' "$work/notices" || fail "$name: no gdtoa notice (David M. Gay)"
    else
        while read -r line; do
            grep -qF "${line% *} ${line#* }" "$notices/copyright" ||
                fail "$name: the copyright file's list does not name $line"
        done <"$work/sources"
        for copyright in $(cut -f 6 "$table" | sort -u); do
            cmp -s "$copyright" "$notices/embedded/$(basename "$(dirname "$copyright")").copyright" ||
                fail "$name: embedded/ does not carry $copyright as it is"
        done
    fi
    # The bill of materials of the program, as if it were a download.
    python3 "$source/cmake/bom.py" make "$table" "$source/packaging/licences.tsv" \
        "$(find "$dir" "$dir/$config" -maxdepth 1 -type f \( -name morvatel -o -name morvatel.exe \) 2>/dev/null | head -n 1)" \
        0 0 "$work/$name.cdx.json"
    python3 -c 'import json, sys
bom = json.load(open(sys.argv[1]))
for c in bom["components"]:
    print(c["name"], c["version"])
    for a in c.get("pedigree", {}).get("ancestors", []):
        print(a["name"], a["version"])' "$work/$name.cdx.json" | sort -u >"$work/bom-sources"
    diff -u "$work/sources" "$work/bom-sources" || fail "$name: the bill of materials names other sources than the link"
    echo "$name: declares $(wc -l <"$work/sources") sources of its link: $(tr '\n' ',' <"$work/sources")"
done
[ "$checked" -gt 0 ] || fail "no build with notices in $build"

# 3. The Debian package of the native build: its two fields.
(cd "$build" && cpack -G DEB -C "$config" -B "$work/deb" >/dev/null)
deb=$(find "$work/deb" -maxdepth 1 -name '*.deb' | head -n 1)
[ -n "$deb" ] || fail "cpack made no Debian package"
relations() { tr ',' '\n' | sed 's/^ *//; s/ (= / /; s/)$//' | sort -u; }
dpkg-deb -f "$deb" Static-Built-Using | relations >"$work/static"
sources "$build/notices/$config/embedded.tsv" >"$work/sources"
diff -u "$work/sources" "$work/static" || fail "Static-Built-Using is not every source of the link"
dpkg-deb -f "$deb" Built-Using | relations >"$work/built"
grep -E '^(glibc|gcc-[0-9]+) ' "$work/sources" >"$work/kept" || true
diff -u "$work/kept" "$work/built" || fail "Built-Using is not the C library's and GCC's sources of the link"
echo "the native package: Built-Using $(tr '\n' ',' <"$work/built"), Static-Built-Using every source"
