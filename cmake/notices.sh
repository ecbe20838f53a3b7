#!/bin/sh
# notices.sh TABLE HEAD DIR KIND: the notices a download carries for what
# its program embeds, from the table TABLE that embedded.sh wrote of its
# link, into DIR. KIND says for which download:
# - debian: DIR/copyright, the project's copyright file HEAD (Debian's
#   machine-readable format) with @EMBEDDED@ replaced by the list of the
#   embedded source packages, and DIR/embedded/NAME.copyright, the
#   copyright file of each Debian package the link took files from, as
#   Debian ships it (NAME is its documentation folder's);
# - archive: the same, and DIR/embedded/common-licenses/, the licence texts
#   those files name by their path on a Debian system, which other systems
#   lack;
# - windows: DIR/NOTICES.txt, the list, each copyright file and each licence
#   text they name, in one file with Windows' line ends.
# Nothing is written by hand: a change in what is linked changes the notices.
set -eu
[ $# = 4 ] || { echo "usage: notices.sh TABLE HEAD DIR KIND" >&2 && exit 2; }
table=$1 head=$2 dir=$3 kind=$4
export LC_ALL=C
case "$kind" in debian | archive | windows) ;; *) echo "notices.sh: no kind $kind" >&2 && exit 2 ;; esac
[ -s "$table" ] || { echo "notices.sh: $table is empty" >&2 && exit 1; }
rm -rf "$dir/embedded" "$dir/copyright" "$dir/NOTICES.txt"
mkdir -p "$dir"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# name COPYRIGHT: the name a copyright file goes by, its package's folder.
name() { basename "$(dirname "$1")"; }

# The list: a line for each source package (one made from another names
# that one too), with the packages it came in and the file of their notices.
awk -F '\t' '
    function doc(path) { n = split(path, part, "/"); return part[n - 1] }
    {
        key = $3 " " $4
        if ($5 != "") { made = $5; gsub(/ \(= /, " ", made); gsub(/\)/, "", made); key = key ", made from " made }
        packages[key] = packages[key] (packages[key] == "" ? "" : ", ") $1
        if (index(" " files[key] " ", " embedded/" doc($6) ".copyright ") == 0)
            files[key] = files[key] (files[key] == "" ? "" : " ") "embedded/" doc($6) ".copyright"
    }
    END { for (key in packages) printf "%s: %s (%s)\n", key, packages[key], files[key] }
' "$table" | sort >"$work/list"
cut -f 6 "$table" | sort -u >"$work/copyrights"
# The licence texts they name by path that this system has (a name may be
# a link to another, or the end of a sentence, "GPL.").
while read -r copyright; do
    grep -o '/usr/share/common-licenses/[A-Za-z0-9.+_-]*' "$copyright" || true
done <"$work/copyrights" | sed 's/\.$//' | while read -r licence; do
    if [ -f "$licence" ]; then realpath "$licence"; fi
done | sort -u >"$work/licences"

if [ "$kind" = windows ]; then
    {
        echo "morvatel.exe is linked statically: besides the program's own code (its licence is"
        echo "LICENSE.txt) it carries code from the Debian source packages below, each under"
        echo "its own licences. The copyright file of each Debian package it came from follows,"
        echo "as Debian ships it, then the licence texts those files name."
        echo
        sed 's| (embedded/| (|; s| embedded/| |g' "$work/list"
        while read -r copyright; do
            printf '\n==== %s.copyright: the copyright file of Debian'"'"'s %s\n\n' "$(name "$copyright")" "$(name "$copyright")"
            cat "$copyright"
        done <"$work/copyrights"
        while read -r licence; do
            printf '\n==== common-licenses/%s\n\n' "$(basename "$licence")"
            cat "$licence"
        done <"$work/licences"
    } | sed 's/\r$//; s/$/\r/' >"$dir/NOTICES.txt"
    exit 0
fi

mkdir -p "$dir/embedded"
while read -r copyright; do
    cp "$copyright" "$dir/embedded/$(name "$copyright").copyright"
    chmod 644 "$dir/embedded/$(name "$copyright").copyright"
done <"$work/copyrights"
if [ "$kind" = archive ]; then
    mkdir -p "$dir/embedded/common-licenses"
    while read -r licence; do
        cp -L "$licence" "$dir/embedded/common-licenses/"
        chmod 644 "$dir/embedded/common-licenses/$(basename "$licence")"
    done <"$work/licences"
fi
# The list in the copyright file's Comment: a continuation line each.
sed 's/^/ /' "$work/list" >"$work/comment"
grep -q '^@EMBEDDED@$' "$head" || { echo "notices.sh: $head has no line @EMBEDDED@" >&2 && exit 1; }
awk -v list="$work/comment" '$0 == "@EMBEDDED@" { while ((getline line < list) > 0) print line; next } { print }' \
    "$head" >"$dir/copyright"
