#!/bin/bash
# signing.sh SOURCE WORK VERSION EPOCH KIND: a release signed with throw-away
# keys, checked as a user would check it, and by cmake/check-release.sh.
#
# Makes an OpenPGP key (and a second one) in a GnuPG home of its own, a
# certificate authority and a code-signing certificate with openssl, all
# dated before the release; releases SOURCE with them into WORK; verifies
# the signatures (gpgv; osslsigncode against the authority), that signing
# again gives the same bytes, and that the checker passes the release; then,
# on copies whose checksums are signed again, that it ends and names each
# changed file and it alone: a zip whose own CRC fails and a package changed
# near its end; an exe whose certificate table is corrupt (which
# osslsigncode 2.5 reads forever) in a sound zip, and an installer cut short
# that a tool which never ends is given; a source archive whose own check
# fails; one that lists a file more, and one whose apt is a link, each
# alone. Every change is made at a place that the keys do not move. A copy
# whose armel package was made with a C library this machine lacks, as its
# bill of materials says, is named as one that cannot be checked here, with
# what follows it; so is a copy where only that bill says so, whose one file
# is enough for status 3. Last,
# it fails a copy whose SHA256SUMS.asc another key made. Exit 77 (skipped)
# when a tool it needs is missing, saying which.
set -euo pipefail
source=$1 work=$2 version=$3 epoch=$4 kind=$5 # kind: trial or release, as the CHANGELOG says
skip() { echo "skipped: $*" && exit 77; }
fail() { echo "FAILED: $*" >&2 && exit 1; }

[ "$(uname -m)" = x86_64 ] || skip "releases are made on a PC (x86-64), and this machine is $(uname -m)"
for tool in gpg:gpg gpg-agent:gpg-agent gpgv:gpgv openssl:openssl osslsigncode:osslsigncode zip:zip \
    unzip:unzip msiextract:msitools wixl:wixl faketime:faketime i686-w64-mingw32-g++:g++-mingw-w64-i686 \
    aarch64-linux-gnu-g++:g++-aarch64-linux-gnu arm-linux-gnueabi-g++:g++-arm-linux-gnueabi \
    rsvg-convert:librsvg2-bin icotool:icoutils; do
    command -v "${tool%%:*}" >/dev/null || skip "${tool%%:*} (Debian: ${tool#*:}) is not installed"
done
for arch in aarch64-linux-gnu:arm64 arm-linux-gnueabi:armel; do
    [ -f "/usr/lib/${arch%%:*}/libc.a" ] || [ -f "/usr/local/lib/morvatel-armel/usr/lib/${arch%%:*}/libc.a" ] ||
        skip "libc6-dev:${arch#*:} is not installed (cmake/install-deps.sh --release)"
done

rm -rf "$work"
mkdir -p "$work"
# The keys in a short folder of their own (tests/openpgp.sh).
source "$source/tests/openpgp.sh"
keys=$(mktemp -d /tmp/morvatel-keys.XXXXXX)
# A checker run beside the others is stopped with the test: its bound
# (timeout) passes the signal on.
stop_beside() { for job in $(jobs -p); do pkill -TERM -P "$job" 2>/dev/null || true; done; wait; }
trap 'stop_beside; stop_agents "$keys/gnupg" "$keys/other"; rm -rf "$keys"' EXIT
cd "$work"
before="2020-01-01 00:00:00" # every certificate is older than the release, as the keys are

# Two OpenPGP keys, each in a home of its own.
key=$(openpgp_key "$keys/gnupg" "Morvatel test release key")
other=$(openpgp_key "$keys/other" "Someone else")
[ -n "$key" ] && [ -n "$other" ] || fail "no OpenPGP keys were made"

# A certificate authority and a code-signing certificate from it.
(
    cd "$keys"
    printf 'throw-away\n' >password
    faketime "$before" openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.crt \
        -days 36500 -subj "/CN=Morvatel test CA" -addext basicConstraints=critical,CA:TRUE \
        -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
    faketime "$before" openssl req -newkey rsa:2048 -nodes -keyout signer.key -out signer.csr \
        -subj "/CN=Morvatel test signer" 2>/dev/null
    printf 'extendedKeyUsage=codeSigning\nkeyUsage=critical,digitalSignature\n' >signer.ext
    faketime "$before" openssl x509 -req -in signer.csr -CA ca.crt -CAkey ca.key -CAcreateserial \
        -days 36500 -extfile signer.ext -out signer.crt 2>/dev/null
    openssl pkcs12 -export -inkey signer.key -in signer.crt -certfile ca.crt \
        -passout file:password -out signer.p12
)

# The signed release.
echo "== a release signed with throw-away keys"
GNUPGHOME="$keys/gnupg" MORVATEL_OPENPGP_KEY=$key MORVATEL_CODESIGN_PKCS12="$keys/signer.p12" \
    MORVATEL_CODESIGN_PASSWORD_FILE="$keys/password" \
    sh "$source/cmake/release.sh" "$source" "$work/release-work" "$work/signed" "$version" "$epoch" "$kind" \
    >"$work/release.log" 2>&1 || { cat "$work/release.log"; fail "the signed release"; }
release=$work/signed
zip=morvatel-$version-win32.zip msi=morvatel-$version-win32.msi

# As a user checks it: the list's signature, the sums, the Windows files'
# signatures against the authority, the exe inside the installer too. The
# release carries the public key the documents name, and it is the key.
# The user's gpg has a home of its own, made before two gpg start at once
# (each would make a missing one, and one of them fail).
user_gnupg=$keys/user-gnupg
mkdir -m 700 "$user_gnupg"
cmp -s <(GNUPGHOME=$user_gnupg gpg --show-keys --with-colons "$release/morvatel-release-key.asc" |
    grep '^fpr:' | head -n 1) \
    <(GNUPGHOME=$user_gnupg gpg --show-keys --with-colons "$keys/gnupg.asc" | grep '^fpr:' | head -n 1) ||
    fail "the release's morvatel-release-key.asc is not its key"
GNUPGHOME=$user_gnupg gpg --batch --quiet --dearmor <"$keys/gnupg.asc" >"$keys/key.gpg"
gpgv --keyring "$keys/key.gpg" "$release/SHA256SUMS.asc" "$release/SHA256SUMS" 2>/dev/null ||
    fail "gpgv: SHA256SUMS.asc is not a good signature"
(cd "$release" && sha256sum -c --quiet SHA256SUMS) || fail "SHA256SUMS"
# The C library's source is there whole: each file its .dsc lists, as listed.
dscs=$(cd "$release" && ls -- *.dsc 2>/dev/null) || fail "the release carries no source package"
for dsc in $dscs; do
    awk '/^Checksums-Sha256:/ { on = 1; next } /^[^ ]/ { on = 0 } on { print $1 "  " $3 }' "$release/$dsc" |
        (cd "$release" && sha256sum -c --quiet) || fail "$dsc: the files it lists are not all in the release"
done
mkdir -p "$work/zip" "$work/msi"
(cd "$work/zip" && cmake -E tar xf "$release/$zip")
(cd "$work/msi" && msiextract "$release/$msi" >/dev/null)
inner=$(find "$work/msi" -name morvatel.exe)
for signed in "$work/zip/morvatel.exe" "$inner" "$release/$msi"; do
    [ -f "$signed" ] || fail "no $signed"
    osslsigncode verify -CAfile "$keys/ca.crt" -in "$signed" >"$work/verify.log" 2>&1 ||
        { cat "$work/verify.log"; fail "osslsigncode verify $signed"; }
done
cmp -s "$work/zip/morvatel.exe" "$inner" || fail "the installer holds another exe than the zip"
echo "signatures verified: SHA256SUMS.asc (gpgv), the exe in the zip and in the installer, the installer"

# Signing again, with the same keys, gives the same bytes.
GNUPGHOME="$keys/gnupg" gpg --batch --no-tty --yes --faked-system-time "$epoch!" \
    --local-user "$key" --armor --detach-sign --output "$work/again.asc" "$release/SHA256SUMS"
cmp -s "$work/again.asc" "$release/SHA256SUMS.asc" || fail "SHA256SUMS.asc differs when signed again"
SOURCE_DATE_EPOCH=$epoch MORVATEL_CODESIGN_PKCS12="$keys/signer.p12" \
    MORVATEL_CODESIGN_PASSWORD_FILE="$keys/password" \
    sh "$source/cmake/codesign.sh" exe "$work/release-work/windows-x86/msi/morvatel.exe.unsigned" \
    "$work/again.exe"
cmp -s "$work/again.exe" "$work/zip/morvatel.exe" || fail "the exe differs when signed again"
GNUPGHOME="$keys/gnupg" sh "$source/cmake/apt-repository.sh" "$work/apt-again" "$epoch" "$key" \
    "$release"/*.deb 2>/dev/null
diff -r "$release/apt" "$work/apt-again" >/dev/null || fail "the apt repository differs when made again"
gpgv --keyring "$keys/key.gpg" "$release/apt/dists/stable/InRelease" 2>/dev/null ||
    fail "gpgv: the apt repository's InRelease is not a good signature"
echo "signed again with the same keys: the same bytes, the apt repository's too"

# The checker, on the release as published: every file holds. It runs with
# a temporary folder whose path is too long for a socket, and ends well
# within its own bound (an hour and a few seconds) or fails here.
long_tmp=$work/tmp-$(printf '%0120d' 0)
mkdir -p "$long_tmp"
check() { # DIR [PATH]: the checker's output in $log (check.log), its status returned
    set +e
    PATH=${2:-$PATH} TMPDIR=$long_tmp MORVATEL_CHECK_LIMIT=${limit:-60} timeout -k 10 1500 \
        sh "$source/cmake/check-release.sh" "$1" \
        "$keys/gnupg.asc" >"${log:-$work/check.log}" 2>&1
    checked=$?
    set -e
    case $checked in 124 | 137) cat "${log:-$work/check.log}" && fail "the checker did not end on $1" ;; esac
    return "$checked"
}
deb=morvatel_${version}_amd64.deb
echo "== check-release.sh on the release"
check "$release" || { cat "$work/check.log"; fail "the checker refused the release"; }
cat "$work/check.log"
for file in $(cd "$release" && ls -- *.deb *.tar.gz *.zip *.msi) apt/pool/main/m/morvatel/$deb \
    apt/dists/stable/Release apt/dists/stable/main/binary-armhf/Packages.xz; do
    grep -qxF "$file: same as its rebuild" "$work/check.log" || fail "the checker did not compare $file"
done
for line in "apt/dists/stable/InRelease: a good signature by the key of the rebuild's Release" \
    "apt/dists/stable/Release.gpg: a good signature of Release by the key" "apt/morvatel.asc: the key"; do
    grep -qxF "$line" "$work/check.log" || fail "the checker did not say: $line"
done

# copy NAME: the release copied to $work/NAME, to be changed before sign_again.
copy() { rm -rf "${work:?}/$1" && cp -r "$release" "$work/$1"; }
sign_again() { # DIR: its sums made and signed again, as by someone who has the key
    # The files the release lists, whatever they are.
    (cd "$1" && awk '{ print $2 }' "$release/SHA256SUMS" | xargs sha256sum -- >SHA256SUMS.new &&
        mv SHA256SUMS.new SHA256SUMS)
    GNUPGHOME="$keys/gnupg" gpg --batch --no-tty --yes --local-user "$key" --armor \
        --detach-sign --output "$1/SHA256SUMS.asc" "$1/SHA256SUMS"
}
# expect_changed DIR NAME...: the checker fails on DIR, names each NAME as
# differing, and passes every other file but their bills of materials.
expect_changed() {
    target=$1
    shift
    if check "$target" "${tools:-}"; then cat "${log:-$work/check.log}"; fail "the checker passed a changed file"; fi
    cat "${log:-$work/check.log}"
    for name in "$@"; do
        grep -qE "^$name: (DIFFERS|a symbolic link, NOT a file)" "${log:-$work/check.log}" ||
            fail "the checker did not name $name"
    done
    # Every other file is the same as its rebuild; a changed file's bill of
    # materials, which names the file's hash, may differ with it.
    for listed in $(awk '{ print $2 }' "$release/SHA256SUMS"); do
        for name in "$@"; do
            [ "$listed" != "$name" ] && [ "$listed" != "$name.cdx.json" ] || continue 2
        done
        grep -qxF "$listed: same as its rebuild" "${log:-$work/check.log}" ||
            fail "the checker did not pass $listed"
    done
}
u32() { od -An -tu4 -j "$2" -N4 "$1" | tr -d ' '; } # FILE OFFSET: a little-endian word
flip() { # FILE OFFSET: the byte there inverted
    byte=$(od -An -tu1 -j "$2" -N1 "$1" | tr -d ' ')
    printf "\\$(printf %03o $((255 - byte)))" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}

# One byte changed inside the zip's compressed exe: the zip's own CRC fails,
# and the zip is named without being opened. One byte changed near the end
# of a package, far past its first bytes: every byte is compared.
# The apt repository as a hostile mirror could serve it: an index changed,
# one replaced by a link to a true copy elsewhere, one missing, the
# packages' folder a link to a copy elsewhere with one more package in it, a
# file whose name holds a newline, InRelease followed by 4 GiB of zeros (a
# sparse file), and the key beside it another one. A package of the release
# is a link to a true copy elsewhere too. Each is named, and fails.
echo "== check-release.sh on a copy with one byte changed in $zip, and one near the end of $deb"
echo "   and in the apt repository's amd64 index, with links, a missing index and another key"
copy changed
flip "$work/changed/$zip" 100
flip "$work/changed/$deb" $(($(wc -c <"$release/$deb") - 200))
armel=morvatel_${version}_armel.deb
mkdir -p "$work/elsewhere"
mv "$work/changed/$armel" "$work/elsewhere/"
ln -s "$work/elsewhere/$armel" "$work/changed/$armel"
indexes=$work/changed/apt/dists/stable/main
flip "$indexes/binary-amd64/Packages" 10
mv "$indexes/binary-armhf/Packages.gz" "$work/elsewhere/"
ln -s "$work/elsewhere/Packages.gz" "$indexes/binary-armhf/Packages.gz"
rm "$indexes/binary-arm64/Packages.xz"
mv "$work/changed/apt/pool/main/m/morvatel" "$work/elsewhere/pool"
cp "$work/elsewhere/pool/$deb" "$work/elsewhere/pool/morvatel_${version}.1_amd64.deb"
ln -s "$work/elsewhere/pool" "$work/changed/apt/pool/main/m/morvatel"
printf 'x\n' >"$work/changed/apt/dists/stable/Release
InRelease"
truncate -s +4G "$work/changed/apt/dists/stable/InRelease"
cp "$keys/other.asc" "$work/changed/apt/morvatel.asc"
sign_again "$work/changed"
# An exe whose attribute certificate table says its first entry is 0 bytes
# long, in a zip that is sound; an installer cut short.
copy hostile
mkdir -p "$work/hostile-exe"
exe=$work/hostile-exe/morvatel.exe
cp "$work/zip/morvatel.exe" "$exe"
table=$(u32 "$exe" $(($(u32 "$exe" 60) + 24 + 128))) # PE32's security directory: a file offset
[ "$table" -gt 0 ] || fail "the signed exe has no certificate table"
printf '\0\0\0\0' | dd of="$exe" bs=1 seek="$table" conv=notrunc status=none
rm "$work/hostile/$zip"
(cd "$work/hostile-exe" && zip -X -q "$work/hostile/$zip" morvatel.exe)
head -c 65536 "$release/$msi" >"$work/hostile/$msi"
sign_again "$work/hostile"
# An msiextract that never ends, whatever this machine's does, and ignores
# SIGTERM: its run is bounded all the same (timeout -k), and the installer
# named for it.
mkdir -p "$work/never"
printf '#!/bin/sh\ntrap "" TERM\nwhile :; do sleep 1; done\n' >"$work/never/msiextract"
chmod +x "$work/never/msiextract"
# The tools that never end are cut short sooner than the checker's own
# bound, which a sound file never comes near. This copy is checked beside
# the one above: each check rebuilds the release, and they wait little on
# each other.
echo "== beside it, check-release.sh on a copy with a corrupt certificate table in the exe, the installer cut short"
(
    log=$work/hostile.log limit=15 tools="$work/never:$PATH" expect_changed "$work/hostile" "$zip" "$msi"
    grep "^$zip: DIFFERS" "$work/hostile.log" | grep -q osslsigncode ||
        fail "the checker did not say what osslsigncode made of the exe"
    grep -q "^$msi: DIFFERS: msiextract did not end within" "$work/hostile.log" ||
        fail "the checker did not bound msiextract's run"
) >"$work/hostile.out" 2>&1 &
hostile_run=$!
expect_changed "$work/changed" "$zip" "$deb" "$armel"
for line in "apt/dists/stable/main/binary-amd64/Packages: DIFFERS from its rebuild" \
    "apt/dists/stable/main/binary-armhf/Packages.gz: a symbolic link, NOT a file" \
    "apt/dists/stable/main/binary-arm64/Packages.xz: MISSING from the download" \
    "apt/pool/main/m/morvatel: a symbolic link, NOT a file" \
    "apt/pool/main/m/morvatel/$deb: MISSING from the download" \
    "apt/dists/stable/Release?InRelease: unexpected name" \
    "apt/dists/stable/InRelease: NOT a good signature by the key of the rebuild's Release (more than 1048576 bytes)" \
    "apt/morvatel.asc: NOT the key in $keys/gnupg.asc" \
    "apt/dists/stable/Release.gpg: a good signature of Release by the key" \
    "$armel: a symbolic link, NOT a file"; do
    grep -qxF "$line" "$work/check.log" || fail "the checker did not say: $line"
done
grep -q "morvatel_${version}.1_amd64.deb" "$work/check.log" &&
    fail "the checker read the packages' folder through its link"
grep -q "^$zip: DIFFERS: its own integrity check fails" "$work/check.log" ||
    fail "the checker did not say that the zip's own check fails"
wait "$hostile_run" || { cat "$work/hostile.out"; fail "the copy checked beside it"; }
cat "$work/hostile.out"

# A source archive changed near its end: its own check fails, and it is
# named for that without being unpacked.
source_archive=morvatel-$version.tar.gz
echo "== check-release.sh on a copy with one byte changed near the end of $source_archive"
copy broken
flip "$work/broken/$source_archive" $(($(wc -c <"$release/$source_archive") - 20))
sign_again "$work/broken"
if check "$work/broken"; then cat "$work/check.log"; fail "the checker passed a changed source archive"; fi
cat "$work/check.log"
grep -q "^$source_archive: DIFFERS: its own integrity check fails (gzip -t" "$work/check.log" ||
    fail "the checker did not say that the source archive's own check fails"
grep -q "rebuilding" "$work/check.log" && fail "the checker unpacked a source archive that fails its check"

# One fault alone in each copy, every other file sound, so that the status
# shows the checker counts it: a file the signed list names that the source
# does not make; the apt repository a link to a true copy elsewhere. And a
# release made with an armel C library this machine lacks: its bill says
# so, the package and its apt repository differ, and the checker says that
# it cannot check them here (status 3), neither that they hold nor that they
# were changed.
echo "== check-release.sh on a copy that lists one file more, on one whose apt is a link,"
echo "   and on two made with a C library this machine lacks (one file of one, several of the other)"
copy extra
printf 'not made by any build\n' >"$work/extra/morvatel-$version-extra.txt"
(cd "$work/extra" && sha256sum -- "morvatel-$version-extra.txt" >>SHA256SUMS)
GNUPGHOME="$keys/gnupg" gpg --batch --no-tty --yes --local-user "$key" --armor \
    --detach-sign --output "$work/extra/SHA256SUMS.asc" "$work/extra/SHA256SUMS"
copy aptlink
mv "$work/aptlink/apt" "$work/elsewhere/apt"
ln -s "$work/elsewhere/apt" "$work/aptlink/apt"
# older DIR: DIR's armel bill of materials says its program was made with a
# libc6-dev:armel older than this machine's; what it says is printed.
older() {
    python3 - "$1/$armel.cdx.json" <<'PYTHON'
import json, sys
path = sys.argv[1]
with open(path, encoding="utf-8") as file:
    bom = json.load(file)
for component in bom["components"]:
    for prop in component["properties"]:
        package, _, version = prop["value"].partition("=")
        if package == "libc6-dev:armel":
            prop["value"] = f"{package}={version}~old"
            component["version"] += "~old"
            print(f"{package} {version}~old (it has {version})")
with open(path, "w", encoding="utf-8") as file:
    json.dump(bom, file, indent=2, sort_keys=True)
PYTHON
}
# One file that cannot be checked, alone: the bill, its program the same.
copy onelacking
older "$work/onelacking" >/dev/null
sign_again "$work/onelacking"
copy lacking
lacked=$(older "$work/lacking")
[ -n "$lacked" ] || fail "$armel.cdx.json records no libc6-dev:armel"
flip "$work/lacking/$armel" $(($(wc -c <"$release/$armel") - 200))
sign_again "$work/lacking"
# A source file of the C library at the version lacked, which no rebuild
# here can make: it follows the library, whatever the downloads are named.
glibc_source=glibc_${lacked#* }
glibc_source=${glibc_source% (*}.dsc
printf 'Source: glibc\n' >"$work/lacking/$glibc_source"
(cd "$work/lacking" && sha256sum -- "$glibc_source" >>SHA256SUMS)
GNUPGHOME="$keys/gnupg" gpg --batch --no-tty --yes --local-user "$key" --armor \
    --detach-sign --output "$work/lacking/SHA256SUMS.asc" "$work/lacking/SHA256SUMS"
rm -r "$work/lacking/apt"
GNUPGHOME="$keys/gnupg" sh "$source/cmake/apt-repository.sh" "$work/lacking/apt" "$epoch" "$key" \
    "$work/lacking"/*.deb >/dev/null 2>&1 || fail "the apt repository of the copy lacking"
# Side by side: each rebuilds the release, and they wait on each other
# little.
alone() { # DIR: the checker on it, its output in DIR.log; its status returned
    TMPDIR=$long_tmp timeout -k 10 1500 sh "$source/cmake/check-release.sh" "$1" "$keys/gnupg.asc" \
        >"$1.log" 2>&1
}
alone "$work/extra" &
extra_run=$!
alone "$work/lacking" &
lacking_run=$!
alone "$work/onelacking" &
onelacking_run=$!
alone "$work/aptlink" && aptlink=0 || aptlink=$?
wait "$extra_run" && extra=0 || extra=$?
wait "$lacking_run" && lacking=0 || lacking=$?
wait "$onelacking_run" && onelacking=0 || onelacking=$?
for case in "extra:$extra:morvatel-$version-extra.txt: NOT made by the rebuild" \
    "aptlink:$aptlink:apt: a symbolic link, NOT a folder" \
    "lacking:$lacking:$armel: cannot be checked here: made with ${lacked% (*}, which this machine lacks"; do
    copy=${case%%:*} rest=${case#*:}
    status=${rest%%:*} said=${rest#*:}
    case $status in
    0) cat "$work/$copy.log" && fail "the checker passed the copy $copy" ;;
    124 | 137) cat "$work/$copy.log" && fail "the checker did not end on the copy $copy" ;;
    esac
    grep -qxF "$said" "$work/$copy.log" || { cat "$work/$copy.log"; fail "the checker did not say: $said"; }
done
# The copy lacking: the version named once, before the rebuild; what
# follows the package cannot be checked; every other file holds.
lacklog=$work/lacking.log
[ "$lacking" = 3 ] || { cat "$lacklog"; fail "the checker ended with $lacking on the copy lacking, not 3"; }
[ "$(grep -c '^this machine lacks ' "$lacklog")" = 1 ] &&
    grep -qxF "this machine lacks $lacked, which these embed: $armel" "$lacklog" ||
    { cat "$lacklog"; fail "the checker did not name, alone, the version lacking: $lacked"; }
named=$(grep -n '^this machine lacks' "$lacklog" | cut -d: -f1)
[ "$named" -lt "$(grep -n '^rebuilding' "$lacklog" | head -n 1 | cut -d: -f1)" ] ||
    fail "the checker named the version lacking after the rebuild"
follow="$armel.cdx.json apt/pool/main/m/morvatel/$armel apt/dists/stable/main/binary-armel/Packages
    apt/dists/stable/Release apt/dists/stable/InRelease $glibc_source"
for name in $follow; do
    grep -qxF "$name: cannot be checked here: made with ${lacked% (*}, which this machine lacks" "$lacklog" ||
        { cat "$lacklog"; fail "the checker did not say that $name cannot be checked here"; }
done
for listed in $(awk '{ print $2 }' "$release/SHA256SUMS"); do
    case $listed in "$armel" | "$armel.cdx.json") continue ;; esac
    grep -qxF "$listed: same as its rebuild" "$lacklog" ||
        { cat "$lacklog"; fail "the checker did not pass $listed beside the package it cannot check"; }
done
grep -q "DIFFERS\|NOT" "$lacklog" && { cat "$lacklog"; fail "the checker took the copy lacking as changed"; }
# One file that cannot be checked is enough for status 3.
onelog=$work/onelacking.log
[ "$onelacking" = 3 ] || { cat "$onelog"; fail "the checker ended with $onelacking on the copy with one file lacking, not 3"; }
[ "$(grep -c ': cannot be checked here: ' "$onelog")" = 1 ] &&
    grep -qxF "$armel.cdx.json: cannot be checked here: made with ${lacked% (*}, which this machine lacks" "$onelog" ||
    { cat "$onelog"; fail "the checker did not name the one file it cannot check, alone"; }
grep -qx "every file checked holds; 1 could not be checked here, .*" "$onelog" ||
    { cat "$onelog"; fail "the checker did not say that one file could not be checked"; }
echo "each refused alone; the copies lacking named as such"

# SHA256SUMS.asc made by another key: refused before anything else.
echo "== check-release.sh on a copy signed by another key"
cp -r "$release" "$work/other"
GNUPGHOME="$keys/other" gpg --batch --no-tty --yes --local-user "$other" --armor \
    --detach-sign --output "$work/other/SHA256SUMS.asc" "$work/other/SHA256SUMS"
if check "$work/other"; then cat "$work/check.log"; fail "the checker passed another key's signature"; fi
cat "$work/check.log"
grep -q "^SHA256SUMS.asc: NOT a good signature" "$work/check.log" || fail "the checker did not say why"
grep -q "rebuild" "$work/check.log" && fail "the checker went on after a bad signature"
echo "signing and checking: all as expected"
