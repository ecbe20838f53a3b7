#!/bin/sh
# links.sh ROOT: every relative link of the Markdown files under ROOT that
# git tracks (or, in an unpacked source archive, every one but build/)
# names a file that is there, and every #anchor a heading of that file, as
# GitHub makes anchors from headings: lower case, punctuation dropped but
# for hyphens and underscores, blanks as hyphens, a repeated one numbered.
set -eu
cd "$1"
if [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$(pwd -P)" ]; then
    files=$(git ls-files '*.md')
else
    files=$(find . -name '*.md' -not -path './build/*' | sed 's|^\./||' | sort)
fi

[ -n "$files" ] || { echo "no Markdown file found in $1" && exit 1; }

anchors() { # FILE: its headings' anchors, one a line
    awk '/^```/ { fence = !fence; next }
         !fence && /^#+ / {
             sub(/^#+ +/, ""); s = tolower($0)
             gsub(/[^a-z0-9 _-]/, "", s); gsub(/ /, "-", s)
             n = seen[s]++; print (n ? s "-" n : s)
         }' "$1"
}

status=0
for file in $files; do
    dir=$(dirname "$file")
    # Inline links outside code: [text](target), the target without a title.
    awk '/^```/ { fence = !fence; next }
         !fence { line = $0; gsub(/`[^`]*`/, "", line)
                  while (match(line, /\]\([^) ]+\)/)) {
                      print substr(line, RSTART + 2, RLENGTH - 3); line = substr(line, RSTART + RLENGTH)
                  } }' "$file" >"${TMPDIR:-/tmp}/links.$$"
    while read -r target; do
        case "$target" in http://* | https://* | mailto:*) continue ;; esac
        path=${target%%#*} anchor=
        case "$target" in *'#'*) anchor=${target#*#} ;; esac
        if [ -z "$path" ]; then
            into=$file
        else
            into=$dir/$path
            [ -e "$into" ] || { echo "$file: no $path (link $target)" && status=1 && continue; }
        fi
        if [ -n "$anchor" ] && ! anchors "$into" | grep -qxF -- "$anchor"; then
            echo "$file: no heading for #$anchor in $into (link $target)"
            status=1
        fi
    done <"${TMPDIR:-/tmp}/links.$$"
    rm -f "${TMPDIR:-/tmp}/links.$$"
done
[ "$status" = 0 ] && echo "every link resolves in: $(echo $files)"
exit "$status"
