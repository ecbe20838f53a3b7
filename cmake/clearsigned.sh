#!/bin/sh
# clearsigned.sh FILE KEYRING TEXT: writes to TEXT the text that FILE, a
# clear-signed OpenPGP message such as an apt repository's InRelease, signs
# with a key of KEYRING (a binary keyring, as gpgv takes); status 0 only when
# FILE is exactly one such message and its signature is good. Otherwise it
# says on one line why, and TEXT is empty.
#
# gpgv looks at the signed block alone and ignores whatever lies before or
# after it; apt refuses such a file. So does this: FILE must be a regular
# file (not a link) of at most $max bytes, NUL and CR free, that starts with
# the block's first line, has only Hash: headers, a dash-escaped text, one
# signature and nothing after its last line. Only the first $max + 1 bytes
# are ever read (a copy of them is what is checked), and gpgv is given
# $limit seconds, so that a file of any size or content ends it soon.
set -eu
[ $# = 3 ] || { echo "usage: clearsigned.sh FILE KEYRING TEXT" >&2 && exit 2; }
file=$1 keyring=$2 text=$3
max=1048576 limit=60
export LC_ALL=C
: >"$text"
work=$(mktemp -d /tmp/morvatel-clearsigned.XXXXXX) # short: gpgv's home
trap 'rm -rf "$work"' EXIT
refuse() {
    : >"$text"
    echo "$*"
    exit 1
}

{ [ -f "$file" ] && [ ! -L "$file" ]; } || refuse "not a file"
head -c $((max + 1)) <"$file" >"$work/copy"
[ "$(wc -c <"$work/copy")" -le "$max" ] || refuse "more than $max bytes"
[ -s "$work/copy" ] || refuse "empty"
tr -d '\000\r' <"$work/copy" | cmp -s - "$work/copy" || refuse "holds a NUL or CR byte"
[ "$(tail -c 1 "$work/copy" | od -An -c | tr -d ' ')" = '\n' ] || refuse "its last line has no end"

# The frame, line by line; the text, its dashes unescaped, to $work/text.
if ! awk -v out="$work/text" '
    function bad(why) { print why; failed = 1; exit 1 }
    NR == 1 { if ($0 != "-----BEGIN PGP SIGNED MESSAGE-----") bad("does not start with a signed message"); part = "headers"; next }
    part == "headers" {
        if ($0 == "") { part = "text"; next }
        if ($0 !~ /^Hash: [A-Za-z0-9, ]+$/) bad("an armour header other than Hash: " $0)
        next
    }
    part == "text" {
        if ($0 == "-----BEGIN PGP SIGNATURE-----") { part = "signature"; next }
        if (substr($0, 1, 1) == "-") {
            if (substr($0, 1, 2) != "- ") bad("a line of the text not dash-escaped")
            $0 = substr($0, 3)
        }
        print > out
        next
    }
    part == "signature" {
        if ($0 == "-----END PGP SIGNATURE-----") { part = "end"; next }
        if (substr($0, 1, 5) == "-----") bad("a second armour line in the signature: " $0)
        next
    }
    part == "end" { bad("lines after the signature") }
    END {
        if (failed) exit 1
        if (part != "end") { print "no complete signature block"; exit 1 }
    }' "$work/copy" >"$work/why"; then
    refuse "$(head -c 200 "$work/why" | head -n 1)"
fi
[ -f "$work/text" ] || : >"$work/text"

# The signature, by a key of KEYRING, of that very text.
mkdir -m 700 "$work/home"
if ! timeout -k 5 "$limit" gpgv --homedir "$work/home" --keyring "$keyring" --output "$work/signed" \
    "$work/copy" >"$work/log" 2>&1; then
    refuse "not a good signature by the key ($(tail -n 1 "$work/log" | cut -c 1-120))"
fi
cmp -s "$work/signed" "$work/text" || refuse "gpgv verified another text than the one it frames"
cp "$work/text" "$text"
