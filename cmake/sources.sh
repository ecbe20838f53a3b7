#!/bin/sh
# sources.sh [--trial] LICENCES OUT TABLE...: puts into OUT the Debian source
# packages, at the very versions linked, of every source the tables
# (embedded.sh's) name whose licence in LICENCES is the GNU LGPL: the GNU C
# Library, which a static program embeds. The LGPL asks that whoever gets
# the program can get that library's source from the same place (section 6);
# the program's own source, for linking it again, is the release's source
# archive.
#
# The files are those of Debian's archive (the .dsc, the upstream tarball,
# Debian's changes), fetched by apt-get source from the deb-src twins of
# this machine's own apt sources, in an apt state of our own (nothing of the
# system's changes), and checked by apt against the archive's signed
# indexes. They are kept in a cache (MORVATEL_SOURCE_CACHE, by default
# ~/.cache/morvatel/sources), so that a release made again fetches nothing.
# A source that cannot be fetched stops the release; in a trial (--trial:
# the CHANGELOG's entry is UNRELEASED, as in CI) it is said, and left out.
set -eu
trial=false
[ "${1:-}" != --trial ] || { trial=true && shift; }
[ $# -ge 3 ] || { echo "usage: sources.sh [--trial] LICENCES OUT TABLE..." >&2 && exit 2; }
licences=$1 out=$2
shift 2
export LC_ALL=C
cache=${MORVATEL_SOURCE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/morvatel/sources}

# Which sources: "name version", a line each.
wanted=$(awk -F '\t' 'NR == FNR { if ($0 !~ /^#/ && $2 ~ /^LGPL/) lgpl[$1] = 1; next }
    { for (pattern in lgpl) if ($3 == pattern) print $3 " " $4 }' "$licences" "$@" | sort -u)
[ -n "$wanted" ] || exit 0

mkdir -p "$cache/lists/partial" "$cache/archives/partial" "$cache/parts" "$cache/files"
# The deb-src twins of the system's sources, in both of apt's formats.
: >"$cache/sources.list"
rm -f "$cache/parts/"*
for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$list" ] || continue
    sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$list" >>"$cache/sources.list"
done
for list in /etc/apt/sources.list.d/*.sources; do
    [ -f "$list" ] || continue
    sed 's/^Types:.*/Types: deb-src/' "$list" >"$cache/parts/$(basename "$list")"
done
apt() {
    apt-get -q -o Dir::Etc::SourceList="$cache/sources.list" -o Dir::Etc::SourceParts="$cache/parts" \
        -o Dir::State::Lists="$cache/lists" -o Dir::Cache="$cache" -o Debug::NoLocking=1 \
        -o APT::Sandbox::User="$(id -un)" "$@"
}
fetched=false
printf '%s\n' "$wanted" | while read -r name version; do
    if [ ! -f "$cache/files/${name}_${version#*:}.dsc" ]; then
        if ! $fetched; then
            apt update >"$cache/update.log" 2>&1 || { cat "$cache/update.log" >&2 && exit 1; }
            fetched=true
        fi
        if ! (cd "$cache/files" && apt source --download-only "$name=$version" >"$cache/source.log" 2>&1); then
            grep '^E: ' "$cache/source.log" >&2 || cat "$cache/source.log" >&2
            if $trial; then
                echo "sources.sh: WARNING: no source of $name $version here; a release (not a trial) stops" >&2
                continue
            fi
            echo "sources.sh: no source of $name $version: the release cannot carry it" >&2
            exit 1
        fi
    fi
    # The files the .dsc names, and itself.
    dsc=$cache/files/${name}_${version#*:}.dsc
    cp "$dsc" "$out/"
    sed -n '/^Files:/,/^[^ ]/s/^ [0-9a-f]\{32\} [0-9]* //p' "$dsc" | while read -r file; do
        cp "$cache/files/$file" "$out/"
    done
    echo "the source of $name $version, which the programs embed: $(basename "$dsc") and its files"
done
