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
#    nothing else is ever read from DIR;
# 3. the source archive in DIR (which must be there) is unpacked, and what
#    its cmake/install-deps.sh --release installs is installed. Each bill of
#    materials in DIR (*.cdx.json) records the versions of the packages its
#    download embeds: each version this machine lacks is named (bom.py
#    lacks), and a file made with one cannot give the same bytes here;
# 4. the release is made again, and each file of DIR is compared with its
#    rebuild, byte for byte. A file that differs, or that the rebuild does
#    not make, is named as one that cannot be checked here when it was made
#    with a version this machine lacks, and as changed otherwise. A bill
#    goes with its download, the C library's source with the programs that
#    embed it, and the apt repository with the packages.
#    A signed exe or installer cannot be signed again without the key: the
#    rebuild takes their Authenticode signatures from the downloaded files
#    and attaches them to its own (codesign.sh), so that whatever else
#    differs, a single byte of code included, shows;
# 5. when DIR holds a copy of the apt repository in DIR/apt, it is compared
#    with the one made from the rebuilt packages (see below);
# 6. last, it says how current what the release embeds is (bom.py status).
# Every file here may have been made to harm the tools that read it: an
# archive is tested before it is opened (a failed test names it as changed,
# and it is opened no further), and every tool that reads a downloaded file
# is given $limit seconds (60 unless MORVATEL_CHECK_LIMIT says), after which
# that file is named as changed. The installation is given $build_limit
# seconds, and so is each rebuild (at most two). No run goes past an hour
# from the start: what would is cut short there, and its file named as
# changed. So the checker always ends within an hour and a few seconds, with
# one line a file. Its status is 0 when the signature and every file hold;
# 3 when every file it could check holds, and some could not be checked
# here; 2 when it is not given its two arguments; 1 when anything else
# fails.
# Run from the source tree or an unpacked source archive: it uses no other
# file of theirs than itself and clearsigned.sh and bom.py beside it.
set -eu
[ $# = 2 ] || { echo "usage: check-release.sh DIR PUBLIC_KEY" >&2 && exit 2; }
dir=$(cd "$1" && pwd)
key=$2
here=$(cd "$(dirname "$0")" && pwd)
# MORVATEL_CHECK_LIMIT sets the tools' bound, for the tests of hostile files.
limit=${MORVATEL_CHECK_LIMIT:-60} build_limit=1200
# Where install-deps.sh unpacks the libraries that cannot be installed (armel's).
armel_root=/usr/local/lib/morvatel-armel
deadline=$(($(date +%s) + 3600))
work=$(mktemp -d)
# GnuPG puts its sockets in its home, whose path must stay short (a socket's
# path holds at most 107 bytes), whatever TMPDIR is.
gnupg=$(mktemp -d /tmp/morvatel-gnupg.XXXXXX)
trap 'rm -rf "$work" "$gnupg"' EXIT
export LC_ALL=C

# bounded SECONDS COMMAND...: COMMAND, killed if it runs longer, or past the
# deadline; 124 then, and at once when the deadline has passed.
bounded() {
    seconds=$1
    shift
    left=$((deadline - $(date +%s)))
    [ "$left" -gt 0 ] || return 124
    [ "$seconds" -le "$left" ] || seconds=$left
    timeout -k 5 "$seconds" "$@"
}
# The reasons why downloaded files are taken as changed, a line each.
changed() { # NAME REASON
    printf '%s\t%s\n' "$1" "$2" >>"$work/changed"
}
: >"$work/changed"
reason() { # NAME: the first reason given for NAME, if any
    awk -F '\t' -v name="$1" '$1 == name { print $2; exit }' "$work/changed"
}
# tool NAME WHAT COMMAND...: COMMAND run on the downloaded file NAME, bounded;
# a run cut short is a reason, a failure is left to the caller.
tool() {
    of=$1 what=$2
    shift 2
    set +e
    bounded "$limit" "$@" >"$work/tool.log" 2>&1
    ran=$?
    set -e
    case $ran in
    124 | 137) changed "$of" "$what did not end within $limit s on it" ;;
    esac
    return "$ran"
}
# The last words a tool said, on one line, for a reason.
said() {
    tail -n 3 "$work/tool.log" | tr '\n\t' '  ' | cut -c 1-200 | sed 's/ *$//'
}

# 1. The signature, by that key alone: a keyring of it, in a GnuPG home of
# our own.
for file in SHA256SUMS SHA256SUMS.asc; do
    [ ! -L "$dir/$file" ] || { echo "$file: a symbolic link, NOT a file" && exit 1; }
    [ -f "$dir/$file" ] || { echo "$file: missing from $dir" && exit 1; }
done
if ! bounded "$limit" gpg --homedir "$gnupg" --batch --quiet --dearmor <"$key" >"$work/key.gpg" \
    2>"$work/log"; then
    echo "$key: not an armoured OpenPGP key"
    cat "$work/log"
    exit 1
fi
if ! bounded "$limit" gpgv --homedir "$gnupg" --keyring "$work/key.gpg" \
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
    if [ -L "$dir/$name" ]; then
        echo "$name: a symbolic link, NOT a file" && status=1 && continue
    fi
    [ -f "$dir/$name" ] || continue
    if [ "$(bounded "$limit" sha256sum <"$dir/$name" | cut -d' ' -f1)" = "$sum" ]; then
        files="$files $name"
    else
        echo "$name: DIFFERS from its SHA-256 in SHA256SUMS"
        status=1
    fi
done <"$dir/SHA256SUMS"

# Each archive's own integrity check, before anything opens it.
for name in $files; do
    case "$name" in
    *.zip) tool "$name" "unzip -t" unzip -tqq "$dir/$name" ||
        changed "$name" "its own integrity check fails (unzip -t: $(said))" ;;
    *.tar.gz) tool "$name" "gzip -t" gzip -t "$dir/$name" ||
        changed "$name" "its own integrity check fails (gzip -t: $(said))" ;;
    esac
done
intact() { # NAME: a file of DIR whose SHA-256 holds and that is not changed
    case " $files " in *" $1 "*) [ -z "$(reason "$1")" ] ;; *) return 1 ;; esac
}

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
if ! intact "$source"; then
    echo "$source: DIFFERS: $(reason "$source")"
    echo "NOT every file holds"
    exit 1
fi
version=${source#morvatel-}
version=${version%.tar.gz}
zip="morvatel-$version-win32.zip" msi="morvatel-$version-win32.msi"

# The published Authenticode signatures, each taken from its own file: the
# exe's from the zip's exe and from the installer's, the installer's from
# the installer. An unsigned file has none, and its rebuild is not signed
# either; what osslsigncode said of a file it could not read is kept, to
# tell why that file differs from its rebuild.
signature() { # NAME FILE SIG: the signature of FILE, from the download NAME, into SIG (PEM)
    if ! tool "$1" osslsigncode osslsigncode extract-signature -pem -in "$2" -out "$3"; then
        rm -f "$3"
        printf '%s\t%s\n' "$1" "osslsigncode: $(said)" >>"$work/said"
    fi
}
: >"$work/said"
mkdir -p "$work/zip" "$work/msi"
if intact "$zip"; then
    if tool "$zip" unzip unzip -qq "$dir/$zip" morvatel.exe -d "$work/zip" &&
        [ -f "$work/zip/morvatel.exe" ]; then
        signature "$zip" "$work/zip/morvatel.exe" "$work/zip.exe.sig"
    fi
fi
if intact "$msi"; then
    signature "$msi" "$dir/$msi" "$work/msi.sig"
    if intact "$msi" && (cd "$work/msi" && tool "$msi" msiextract msiextract "$dir/$msi"); then
        inner=$(find "$work/msi" -name morvatel.exe | head -n 1)
        [ -z "$inner" ] || signature "$msi" "$inner" "$work/msi.exe.sig"
    fi
fi

# unpack NAME: the source archive unpacked into $work/NAME.
unpack() {
    tar -xzf "$dir/$source" -C "$work" && mv "$work/morvatel-$version" "$work/$1" ||
        { echo "$source: no folder morvatel-$version in it" && exit 1; }
}
# What the rebuild needs, installed by the source's own script; then what
# this machine lacks of the versions each bill of materials records.
unpack rebuild
echo "installing what the rebuild needs (log: $work/install.log while it runs)"
if ! (cd "$work/rebuild" && bounded "$build_limit" sh cmake/install-deps.sh --release) \
    >"$work/install.log" 2>&1; then
    cat "$work/install.log"
    echo "what the rebuild needs could not be installed (install-deps.sh, within $build_limit s)"
    exit 1
fi
: >"$work/lacks"
boms=""
for name in $files; do
    case "$name" in *.cdx.json) if intact "$name"; then boms="$boms $dir/$name"; fi ;; esac
done
if [ -n "$boms" ]; then
    # shellcheck disable=SC2086 # one word a file
    bounded "$limit" python3 "$here/bom.py" lacks "$armel_root" $boms >"$work/lacks" ||
        { echo "the bills of materials could not be read (bom.py lacks)" && exit 1; }
fi
cut -f 3,4 "$work/lacks" | sort -u | while IFS="$(printf '\t')" read -r what have; do
    echo "this machine lacks $what (it has $have), which these embed:" \
        "$(awk -F '\t' -v what="$what" '$3 == what { printf "%s%s", n++ ? " " : "", $1 }' "$work/lacks")"
done
# lacking NAME: what this machine lacks that the downloaded file NAME was
# made with, as its bill of materials says; nothing when the bill is not
# there. A bill names its download's hash; the C library's source is the
# one each program embeds; an apt index lists the packages of its
# architecture, and Release and its signatures every index.
lacking() {
    case $1 in
    *.cdx.json) set -- 1 "${1%.cdx.json}" ;;
    apt/pool/*) set -- 1 "${1##*/}" ;;
    apt/*/binary-*/*)
        arch=${1##*/binary-}
        set -- 1 "*_${arch%%/*}.deb"
        ;;
    apt/*) set -- 1 "*.deb" ;;
    *_*.dsc | *_*.tar.xz) set -- 2 "${1%%_*}" ;;
    *) set -- 1 "$1" ;;
    esac
    # A pattern is *SUFFIX: the downloads whose names end so.
    awk -F '\t' -v field="$1" -v of="$2" '
        function matches(name) {
            if (substr(of, 1, 1) != "*") return name == of
            return substr(name, length(name) - length(of) + 2) == substr(of, 2)
        }
        matches($field) && !seen[$3]++ { printf "%s%s", n++ ? ", " : "", $3 }
    ' "$work/lacks"
}
unchecked=0
# cannot NAME: says that NAME differs for what this machine lacks, when it
# does; status 1 otherwise.
cannot() {
    what=$(lacking "$1")
    [ -n "$what" ] || return 1
    echo "$1: cannot be checked here: made with $what, which this machine lacks"
    unchecked=$((unchecked + 1))
}

# rebuild NAME [EXE_SIGNATURE]: the release made again in $work/NAME, with
# the signatures attached.
rebuild() {
    name=$1
    [ -d "$work/$name" ] || unpack "$name"
    set -- env -u MORVATEL_OPENPGP_KEY -u MORVATEL_CODESIGN_PKCS12 ${2:+"MORVATEL_ATTACH_EXE_SIGNATURE=$2"}
    [ ! -f "$work/msi.sig" ] || set -- "$@" "MORVATEL_ATTACH_MSI_SIGNATURE=$work/msi.sig"
    echo "rebuilding release $version from $source (log: $work/$name.log while it runs)"
    if ! (cd "$work/$name" && bounded "$build_limit" "$@" cmake --workflow --preset release) \
        >"$work/$name.log" 2>&1; then
        cat "$work/$name.log"
        echo "the release could not be made again from $source within $build_limit s"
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
    why=$(reason "$name")
    if [ -n "$why" ]; then
        echo "$name: DIFFERS: $why"
        status=1
    elif [ -f "$rebuilt" ] && cmp -s "$dir/$name" "$rebuilt"; then
        echo "$name: same as its rebuild"
    elif cannot "$name"; then
        :
    elif [ ! -f "$rebuilt" ]; then
        echo "$name: NOT made by the rebuild"
        status=1
    else
        tools=$(awk -F '\t' -v name="$name" '$1 == name { printf "; %s", $2 }' "$work/said")
        echo "$name: DIFFERS from its rebuild ($(wc -c <"$dir/$name") bytes downloaded," \
            "$(wc -c <"$rebuilt") rebuilt$tools; diffoscope shows how)"
        status=1
    fi
done
# 5. The apt repository, when DIR holds a copy of it in DIR/apt: exactly the
# rebuild's files (apt-repository.sh makes them from the rebuilt packages)
# and the three that the key makes, each a regular file: one missing, one
# extra, a link or any other kind of file is named and fails. InRelease must
# be one clear-signed message, and nothing else, of the rebuild's Release by
# the key (clearsigned.sh, beside this script); Release.gpg a good signature
# of Release; morvatel.asc the key itself. A name outside [A-Za-z0-9._+~-]
# is named (a newline shown as ?) and not looked into.
repository() {
    apt=$dir/apt rebuilt=$work/$zip_tree/build/release-work/work/apt
    [ ! -L "$apt" ] || { echo "apt: a symbolic link, NOT a folder" && status=1 && return; }
    [ -d "$rebuilt" ] || { echo "apt: NOT made by the rebuild" && status=1 && return; }
    odd='*[!A-Za-z0-9._+~-]*'
    (cd "$apt" && find . -name "$odd" -prune -print0 | tr '\n\0' '?\n' | sed 's|^\./||' | sort) >"$work/apt.odd"
    (cd "$apt" && find . -name "$odd" -prune -o ! -type f ! -type d -print | sed 's|^\./||' | sort) >"$work/apt.other"
    (cd "$apt" && find . -name "$odd" -prune -o -type f -print | sed 's|^\./||' | sort) >"$work/apt.files"
    { (cd "$rebuilt" && find . -type f | sed 's|^\./||') &&
        printf '%s\n' dists/stable/InRelease dists/stable/Release.gpg morvatel.asc; } |
        sort -u >"$work/apt.expected"
    while read -r file; do
        echo "apt/$file: unexpected name" && status=1
    done <"$work/apt.odd"
    while read -r file; do
        if [ -L "$apt/$file" ]; then
            echo "apt/$file: a symbolic link, NOT a file" && status=1
        else
            echo "apt/$file: NOT a regular file" && status=1
        fi
    done <"$work/apt.other"
    while read -r file; do
        case "$file" in
        dists/stable/InRelease | dists/stable/Release.gpg | morvatel.asc) continue ;;
        esac
        if [ -f "$rebuilt/$file" ] && cmp -s "$apt/$file" "$rebuilt/$file"; then
            echo "apt/$file: same as its rebuild"
        elif cannot "apt/$file"; then
            :
        elif [ ! -f "$rebuilt/$file" ]; then
            echo "apt/$file: NOT made by the rebuild" && status=1
        else
            echo "apt/$file: DIFFERS from its rebuild" && status=1
        fi
    done <"$work/apt.files"
    comm -13 "$work/apt.files" "$work/apt.expected" >"$work/apt.missing"
    while read -r file; do
        echo "apt/$file: MISSING from the download" && status=1
    done <"$work/apt.missing"
    present() { grep -qxF "$1" "$work/apt.files"; } # FILE: in the download, a regular file
    signed=$apt/dists/stable
    if present dists/stable/InRelease; then
        if why=$(sh "$here/clearsigned.sh" "$signed/InRelease" "$work/key.gpg" "$work/InRelease.text") &&
            cmp -s "$work/InRelease.text" "$rebuilt/dists/stable/Release"; then
            echo "apt/dists/stable/InRelease: a good signature by the key of the rebuild's Release"
        elif [ -z "$why" ] && cannot apt/dists/stable/InRelease; then
            :
        else
            echo "apt/dists/stable/InRelease: NOT a good signature by the key of the rebuild's Release${why:+ ($why)}"
            status=1
        fi
    fi
    if present dists/stable/Release.gpg && present dists/stable/Release; then
        if small "$signed/Release.gpg" && bounded "$limit" gpgv --homedir "$gnupg" --keyring "$work/key.gpg" \
            "$work/small" "$signed/Release" >"$work/log" 2>&1; then
            echo "apt/dists/stable/Release.gpg: a good signature of Release by the key"
        else
            echo "apt/dists/stable/Release.gpg: NOT a good signature of Release by the key" && status=1
        fi
    fi
    if present morvatel.asc; then
        if small "$apt/morvatel.asc" && [ -n "$(fingerprints "$key")" ] &&
            [ "$(fingerprints "$work/small")" = "$(fingerprints "$key")" ]; then
            echo "apt/morvatel.asc: the key"
        else
            echo "apt/morvatel.asc: NOT the key in $key" && status=1
        fi
    fi
}
# small FILE: FILE's first bytes copied to $work/small; status 0 when that is
# all of it (a signature or a key is far smaller than 1 MiB).
small() {
    head -c 1048577 <"$1" >"$work/small"
    [ "$(wc -c <"$work/small")" -le 1048576 ]
}
# fingerprints KEYFILE: the fingerprints of the keys in KEYFILE, a line each.
fingerprints() {
    bounded "$limit" gpg --homedir "$gnupg" --batch --with-colons --show-keys "$1" 2>/dev/null | grep '^fpr:'
}
[ ! -d "$dir/apt" ] || repository
# 6. How current what the release embeds is: from each bill of materials
# whose checksum holds, each source package with its version in the release
# and the one this machine's apt offers now (bom.py, beside this script).
# Said, not judged: a release behind Debian's fixes is still the release
# its source makes; it is for its makers to make it again.
if [ -n "$boms" ]; then
    echo "what the release embeds, beside what apt offers here now:"
    # shellcheck disable=SC2086 # one word a file
    bounded "$limit" python3 "$here/bom.py" status $boms || true
fi
if [ "$status" != 0 ]; then
    echo "NOT every file holds"
elif [ "$unchecked" != 0 ]; then
    echo "every file checked holds; $unchecked could not be checked here, for want of the versions named above"
    status=3
else
    echo "every file holds"
fi
exit "$status"
