#!/bin/bash
# clearsigned.sh SOURCE: cmake/clearsigned.sh, which the release checker
# runs on an apt repository's InRelease, given a table of files: the
# genuine clear-signed message passes and gives its text; each other case is
# what gpgv alone would pass or what apt refuses, and must be refused with
# its reason, TEXT left empty, within the script's bound, whatever the
# file's size. Exit 77 (skipped) when GnuPG is missing.
set -euo pipefail
source=$1
skip() { echo "skipped: $*" && exit 77; }
fail() { echo "FAILED: $*" >&2 && exit 1; }
for tool in gpg:gpg gpg-agent:gpg-agent gpgv:gpgv faketime:faketime; do
    command -v "${tool%%:*}" >/dev/null || skip "${tool%%:*} (Debian: ${tool#*:}) is not installed"
done

source "$source/tests/openpgp.sh"
work=$(mktemp -d)
keys=$(mktemp -d /tmp/morvatel-cs-keys.XXXXXX)
trap 'stop_agents "$keys/own" "$keys/other"; rm -rf "$work" "$keys"' EXIT
own=$(openpgp_key "$keys/own")
other=$(openpgp_key "$keys/other")
[ -n "$own" ] && [ -n "$other" ] || fail "no OpenPGP keys were made"
GNUPGHOME=$keys/own gpg --batch --export "$own" >"$work/keyring.gpg"
clearsign() { # HOME KEY IN OUT
    GNUPGHOME=$1 gpg --batch --no-tty --yes --local-user "$2" --clearsign --output "$4" "$3"
}

# A Release-like text with a line that starts with a dash, which the
# signature escapes.
printf 'Origin: morvatel\nSuite: stable\n-leading dash\nSHA256:\n 0123 42 main/Packages\n' >"$work/Release"
clearsign "$keys/own" "$own" "$work/Release" "$work/genuine"
grep -qx -- '- -leading dash' "$work/genuine" || fail "gpg did not dash-escape the text"
echo 'Origin: morvatem' >"$work/Changed"
cat "$work/Release" >>"$work/Changed"
clearsign "$keys/other" "$other" "$work/Release" "$work/otherkey"

# name | expected reason | how the file is made from the genuine one ($in, $out)
cases=(
    "genuine||cp \$in \$out"
    "zeros after it, 4 GiB|more than 1048576 bytes|cp \$in \$out && truncate -s +4G \$out"
    "an unsigned line before|does not start with a signed message|{ echo 'Origin: evil'; cat \$in; } >\$out"
    "an unsigned line after|lines after the signature|{ cat \$in; echo 'Origin: evil'; } >\$out"
    "a second signed block after|lines after the signature|cat \$in \$in >\$out"
    "another key's signature|not a good signature by the key|cp $work/otherkey \$out"
    "a line of the text changed|not a good signature by the key|sed 's/^Suite: stable\$/Suite: stabel/' \$in >\$out"
    "an armour header other than Hash|an armour header other than Hash|sed '1a NotDashEscaped: You need GnuPG to verify this message' \$in >\$out"
    "a dash line not escaped|not dash-escaped|sed 's/^- -leading/-leading/' \$in >\$out"
    "a line of the signature opening another block|a second armour line|sed '/^-----END PGP SIGNATURE-----\$/i -----BEGIN PGP SIGNATURE-----' \$in >\$out"
    "CR before each line end|holds a NUL or CR byte|sed 's/\$/\\r/' \$in >\$out"
    "a NUL byte after it|holds a NUL or CR byte|{ cat \$in; printf '\\0'; } >\$out"
    "no end to its last line|its last line has no end|head -c -1 \$in >\$out"
    "the signature cut short|no complete signature block|sed '/^-----END PGP SIGNATURE-----\$/d' \$in >\$out"
    "empty|empty|: >\$out"
    "a symbolic link to the genuine one|not a file|ln -s \$in \$out"
)
for row in "${cases[@]}"; do
    name=${row%%|*} rest=${row#*|}
    expected=${rest%%|*} make=${rest#*|}
    rm -f "$work/case" "$work/text"
    in=$work/genuine out=$work/case bash -c "$make" || fail "$name: could not make the case"
    set +e
    said=$(timeout -k 5 120 sh "$source/cmake/clearsigned.sh" "$work/case" \
        "$work/keyring.gpg" "$work/text" 2>&1)
    status=$?
    set -e
    case $status in 124 | 137) fail "$name: clearsigned.sh did not end within 120 s" ;; esac
    if [ -z "$expected" ]; then
        [ "$status" = 0 ] || fail "$name: refused ($said), expected to pass"
        cmp -s "$work/text" "$work/Release" || fail "$name: the text given is not the one signed"
    else
        [ "$status" != 0 ] || fail "$name: passed, expected refused with '$expected'"
        grep -qF -- "$expected" <<<"$said" || fail "$name: refused with '$said', expected '$expected'"
        [ ! -s "$work/text" ] || fail "$name: refused, yet TEXT was written"
    fi
    echo "ok: $name${expected:+ (refused: $said)}"
done
echo "clearsigned.sh: each case as expected"
