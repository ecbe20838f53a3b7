#!/bin/sh
# check-release.sh DIR PUBLIC_KEY: checks downloaded release files against
# the source they were made from.
#
# DIR holds some or all of a release's files, with SHA256SUMS and
# SHA256SUMS.asc; PUBLIC_KEY is the project's OpenPGP public key (an
# armoured file). In order:
# 1. SHA256SUMS.asc must be a good signature of SHA256SUMS by that key
#    (gpgv), or nothing else is looked at;
# 2. each file of DIR that SHA256SUMS lists must have its SHA-256 there;
# 3. the release is made again from the source archive in DIR (which must
#    be there), with what cmake/install-deps.sh --release installs, and each
#    file of DIR is compared with its rebuild, byte for byte. A signed exe
#    or installer cannot be signed again without the key: the rebuild takes
#    their Authenticode signatures from the downloaded files and attaches
#    them to its own (codesign.sh), so that whatever else differs, a single
#    byte of code included, shows.
# One line a file; status 0 only when the signature and every file hold.
# Run from the source tree or an unpacked source archive: it uses no other
# file of theirs than itself.
set -eu
[ $# = 2 ] || { echo "usage: check-release.sh DIR PUBLIC_KEY" >&2 && exit 2; }
dir=$(cd "$1" && pwd)
key=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C

# 1. The signature, by that key alone: a keyring of it, in a GnuPG home of
# our own.
for file in SHA256SUMS SHA256SUMS.asc; do
    [ -f "$dir/$file" ] || { echo "$file: missing from $dir" && exit 1; }
done
mkdir -m 700 "$work/gnupg"
if ! gpg --homedir "$work/gnupg" --batch --quiet --dearmor <"$key" >"$work/key.gpg" 2>"$work/log"; then
    echo "$key: not an armoured OpenPGP key"
    cat "$work/log"
    exit 1
fi
if ! gpgv --homedir "$work/gnupg" --keyring "$work/key.gpg" \
    "$dir/SHA256SUMS.asc" "$dir/SHA256SUMS" >"$work/log" 2>&1; then
    echo "SHA256SUMS.asc: NOT a good signature of SHA256SUMS by the key in $key"
    cat "$work/log"
    exit 1
fi
echo "SHA256SUMS.asc: a good signature of SHA256SUMS by the key in $key"

# 2. The checksums of the files that are here.
status=0
files=""
while read -r sum name; do
    name=${name#\*}
    case "$name" in "" | .* | *[!A-Za-z0-9._+~-]*) echo "SHA256SUMS: unexpected name '$name'" && exit 1 ;; esac
    [ -f "$dir/$name" ] || continue
    if [ "$(sha256sum <"$dir/$name" | cut -d' ' -f1)" = "$sum" ]; then
        files="$files $name"
    else
        echo "$name: DIFFERS from its SHA-256 in SHA256SUMS"
        status=1
    fi
done <"$dir/SHA256SUMS"

# 3. The rebuild, from the source archive that SHA256SUMS vouches for.
source=""
for name in $files; do
    case "$name" in
    morvatel-*-linux-*.tar.gz) ;;
    morvatel-*.tar.gz) source=$name ;;
    esac
done
if [ -z "$source" ]; then
    echo "the source archive (morvatel-VERSION.tar.gz) must be in $dir, with its SHA-256 right"
    exit 1
fi
version=${source#morvatel-}
version=${version%.tar.gz}
zip="morvatel-$version-win32.zip" msi="morvatel-$version-win32.msi"
has() { case " $files " in *" $1 "*) return 0 ;; esac; return 1; }

# The published Authenticode signatures, each taken from its own file: the
# exe's from the zip's exe and from the installer's, the installer's from
# the installer. An unsigned file has none, and its rebuild is not signed
# either.
signature() { # FILE SIG: the signature of FILE into SIG (PEM), if it has one
    osslsigncode extract-signature -pem -in "$1" -out "$2" >/dev/null 2>&1 || rm -f "$2"
}
mkdir -p "$work/zip" "$work/msi"
if has "$zip" && (cd "$work/zip" && cmake -E tar xf "$dir/$zip") >/dev/null 2>&1 &&
    [ -f "$work/zip/morvatel.exe" ]; then
    signature "$work/zip/morvatel.exe" "$work/zip.exe.sig"
fi
if has "$msi"; then
    signature "$dir/$msi" "$work/msi.sig"
    if (cd "$work/msi" && msiextract "$dir/$msi") >/dev/null 2>&1; then
        inner=$(find "$work/msi" -name morvatel.exe | head -n 1)
        [ -z "$inner" ] || signature "$inner" "$work/msi.exe.sig"
    fi
fi

# rebuild NAME [EXE_SIGNATURE]: the release made again in $work/NAME, with
# the signatures attached.
rebuild() {
    name=$1
    tar -xzf "$dir/$source" -C "$work" && mv "$work/morvatel-$version" "$work/$name" ||
        { echo "$source: no folder morvatel-$version in it" && exit 1; }
    set -- env -u MORVATEL_OPENPGP_KEY -u MORVATEL_CODESIGN_PKCS12 ${2:+"MORVATEL_ATTACH_EXE_SIGNATURE=$2"}
    [ ! -f "$work/msi.sig" ] || set -- "$@" "MORVATEL_ATTACH_MSI_SIGNATURE=$work/msi.sig"
    echo "rebuilding release $version from $source (log: $work/$name.log while it runs)"
    if ! (cd "$work/$name" && sh cmake/install-deps.sh --release &&
        "$@" cmake --workflow --preset release) >"$work/$name.log" 2>&1; then
        cat "$work/$name.log"
        echo "the release could not be made again from $source"
        exit 1
    fi
}
# The zip's exe and the installer's are one file: when their signatures
# differ, one of them was changed, and each is compared with a rebuild that
# has its own.
zip_tree=rebuild msi_tree=rebuild
if [ -f "$work/zip.exe.sig" ] && [ -f "$work/msi.exe.sig" ] &&
    ! cmp -s "$work/zip.exe.sig" "$work/msi.exe.sig"; then
    rebuild rebuild "$work/zip.exe.sig"
    rebuild rebuild-msi "$work/msi.exe.sig"
    msi_tree=rebuild-msi
elif [ -f "$work/zip.exe.sig" ]; then
    rebuild rebuild "$work/zip.exe.sig"
elif [ -f "$work/msi.exe.sig" ]; then
    rebuild rebuild "$work/msi.exe.sig"
else
    rebuild rebuild
fi

for name in $files; do
    tree=$zip_tree
    [ "$name" != "$msi" ] || tree=$msi_tree
    rebuilt="$work/$tree/build/release/$name"
    if [ ! -f "$rebuilt" ]; then
        echo "$name: NOT made by the rebuild"
        status=1
    elif cmp -s "$dir/$name" "$rebuilt"; then
        echo "$name: same as its rebuild"
    else
        echo "$name: DIFFERS from its rebuild ($(wc -c <"$dir/$name") bytes downloaded," \
            "$(wc -c <"$rebuilt") rebuilt; diffoscope shows how)"
        status=1
    fi
done
[ "$status" = 0 ] && echo "every file holds" || echo "NOT every file holds"
exit "$status"
