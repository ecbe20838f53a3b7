#!/bin/sh
# embedded.sh MAP OUT [FILE...]: what a statically linked program carries of
# other people's code, read from its linker map MAP (ld -Map), as a table in
# OUT: one line for each Debian binary package that gave the link a file,
#   package:arch  version  source  source-version  built-using  copyright
# tab-separated and sorted, where built-using is that package's own
# Built-Using field (the sources a cross or MinGW-w64 package was made
# from) and copyright the path of its copyright file. FILE... are files
# carried beside the program (the archive's terminal descriptions), looked
# up the same way.
#
# The files are those the link took: every archive that gave it a member and
# every start file it loaded. An archive the linker searched but took
# nothing from (libmd, say) is not carried, and not named. Each is looked up
# in dpkg's database, or, for the libraries install-deps.sh unpacks where
# they cannot be installed (armel's), in the list it writes beside them
# (ROOT/.packages: path, package:arch, version, source, source-version and
# built-using, tab-separated). A file that no package holds is an error:
# whatever is carried must be declared.
set -eu
[ $# -ge 2 ] || { echo "usage: embedded.sh MAP OUT [FILE...]" >&2 && exit 2; }
map=$1 out=$2
shift 2
export LC_ALL=C
dpkg-query --version >/dev/null 2>&1 ||
    { echo "embedded.sh: the notices are read from dpkg's database, and dpkg-query (Debian: dpkg) is not here" >&2 && exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

{
    # "path/libx.a(member.o)" at the start of a line: a member taken.
    sed -n 's|^\(/[^ (]*\.a\)(.*|\1|p' "$map"
    # "LOAD /path/file.o": a start file (the program's own objects are
    # relative to the build).
    sed -n 's|^LOAD \(/[^ ]*\.o\)$|\1|p' "$map"
    for file in "$@"; do printf '%s\n' "$file"; done
} | while read -r file; do
    realpath -m "$file"
done | sort -u >"$work/files"

: >"$work/rows"
while read -r file; do
    row=""
    # A private root's list first: its files are in no dpkg database.
    root=$file
    while [ "$root" != / ] && [ -z "$row" ]; do
        root=$(dirname "$root")
        [ -f "$root/.packages" ] || continue
        row=$(awk -F '\t' -v path="${file#"$root"}" -v root="$root" \
            '$1 == path { print $2 "\t" $3 "\t" $4 "\t" $5 "\t" $6 "\t" root; exit }' "$root/.packages")
        if [ -n "$row" ]; then
            package=$(printf '%s\n' "$row" | cut -f 1)
            copyright=$root/usr/share/doc/${package%:*}/copyright
            # A documentation folder may be a link to another package's, in the root.
            link=$(readlink "$root/usr/share/doc/${package%:*}" || true)
            [ -z "$link" ] || copyright=$root/usr/share/doc/$link/copyright
            row=$(printf '%s\n' "$row" | cut -f 1-5)
            row="$row	$copyright"
        fi
    done
    if [ -z "$row" ]; then
        # dpkg knows a file by the path its package gives, which a merged
        # /usr may have moved.
        package=""
        for path in "$file" "${file#/usr}"; do
            package=$(dpkg-query -S "$path" 2>/dev/null | grep -v ', ' | sed -n '1s/: .*//p' || true)
            [ -z "$package" ] || break
        done
        [ -n "$package" ] || { echo "embedded.sh: $file: in no Debian package" >&2 && exit 1; }
        row=$(dpkg-query -W -f='${Package}:${Architecture}\t${Version}\t${source:Package}\t${source:Version}\t${Built-Using}\n' "$package")
        doc=$(realpath -m "/usr/share/doc/${package%:*}")
        row="$row	$doc/copyright"
    fi
    copyright=$(printf '%s\n' "$row" | cut -f 6)
    [ -f "$copyright" ] || { echo "embedded.sh: $file: no copyright file ($copyright)" >&2 && exit 1; }
    printf '%s\n' "$row" >>"$work/rows"
done <"$work/files"
sort -u "$work/rows" >"$out"
