#!/bin/sh
# release.sh SOURCE WORK OUT VERSION EPOCH [KIND]: makes every release artifact of
# the source tree SOURCE into OUT, building in WORK, with SHA256SUMS beside
# them. Called by the release preset (cmake/release.cmake), which reads
# VERSION from the project and EPOCH from the CHANGELOG's latest entry, and
# KIND from that entry too: trial while it is UNRELEASED, release once not.
#
# Signing is turned on by the environment: MORVATEL_OPENPGP_KEY (the
# fingerprint of a key in the caller's GnuPG keyring, GNUPGHOME honoured)
# adds SHA256SUMS.asc and the apt repository; MORVATEL_CODESIGN_PKCS12 and
# MORVATEL_CODESIGN_PASSWORD_FILE sign the exe and the installer
# (codesign.sh). Without them nothing is signed.
#
# The artifacts are the same bytes wherever and whenever the same source is
# released: every time stamp is EPOCH (SOURCE_DATE_EPOCH for the compilers,
# the linker's PE header and CPack; --mtime for tar; touch for zip), owners
# and modes are fixed, names are sorted, and the caller's umask, time zone
# and locale are set aside here. No build path reaches an artifact: the
# binaries are stripped and the compilers record no directory.
set -eu
source=$1 work=$2 out=$3 version=$4 epoch=$5 kind=${6:-release}

umask 022
export SOURCE_DATE_EPOCH="$epoch" TZ=UTC LC_ALL=C
unset LANG LANGUAGE

rm -rf "$work" "$out"
mkdir -p "$work" "$out"

# tarball DIR NAME: DIR/NAME, as NAME.tar.gz in OUT.
tarball() {
    tar -C "$1" --sort=name --format=gnu --owner=0 --group=0 --numeric-owner \
        --mtime="@$epoch" --mode=u+w,go-w,a+rX -cf - "$2" | gzip -9n >"$out/$2.tar.gz"
}

# The Linux builds: the Debian package, and an archive for any distribution
# (linux-archive.sh). armhf and armel are the same program (cmake/linux-armhf.cmake).
for platform in linux-x86_64:x86_64 linux-arm64:aarch64 linux-armhf:armhf linux-armel:armel; do
    preset=${platform%:*} machine=${platform#*:}
    build="$work/$preset"
    cmake -S "$source" --preset "$preset" -B "$build" >/dev/null
    cmake --build "$build" --target all notices
    (cd "$build" && cpack -G DEB -B "$build/packages" >/dev/null)
    cp "$build"/packages/morvatel_"$version"_*.deb "$out/" # named for its architecture

    name="morvatel-$version-linux-$machine"
    sh "$source/cmake/linux-archive.sh" "$build" "$source" "$work/archives/$name"
    tarball "$work/archives" "$name"
done

# The Windows exe as it ships (stripped, and signed when the release is:
# codesign.sh), in its zip with the licence (Windows' line ends, for
# Notepad) and the notices of what it embeds (notices.sh), with no extra fields (they would carry the builder's user) and
# its time in UTC.
build="$work/windows-x86"
cmake -S "$source" --preset windows-x86 -B "$build" >/dev/null
cmake --build "$build" --target all notices msi
mkdir -p "$work/zip"
cp "$build/msi/morvatel.exe" "$work/zip/morvatel.exe"
sed 's/$/\r/' "$source/LICENSE" >"$work/zip/LICENSE.txt"
cp "$build/notices/Release/NOTICES.txt" "$work/zip/NOTICES.txt"
touch -d "@$epoch" "$work/zip/morvatel.exe" "$work/zip/LICENSE.txt" "$work/zip/NOTICES.txt"
(cd "$work/zip" && zip -X -q "$out/morvatel-$version-win32.zip" LICENSE.txt NOTICES.txt morvatel.exe)
# The installer, built with the exe (cmake/msi.sh), from the same stripped exe.
cp "$build/morvatel-$version-win32.msi" "$out/"

# The source: the files git tracks, or, in a tree unpacked from a source
# archive, every file but the builds, so that the archive made from either
# is the same.
name="morvatel-$version"
mkdir -p "$work/source/$name"
# A source archive unpacked inside another checkout is no checkout itself:
# the source is one only when it is the top of its work tree.
if [ "$(git -C "$source" rev-parse --show-toplevel 2>/dev/null)" = "$(cd "$source" && pwd -P)" ]; then
    if [ -n "$(git -C "$source" status --porcelain)" ]; then
        echo "warning: the tree has changes that are not committed; this release is of no commit" >&2
    fi
    git -C "$source" ls-files -z
else
    (cd "$source" && find . \( -path ./build -o -path ./.git \) -prune -o -type f -print0)
fi | (cd "$source" && xargs -0 cp --parents -t "$work/source/$name")
tarball "$work/source" "$name"

# Each download's bill of materials (bom.py): what it embeds of other
# people's code, from its program's link, beside it and listed with it.
bom() { # TABLE DOWNLOAD
    python3 "$source/cmake/bom.py" make "$1" "$source/packaging/licences.tsv" "$out/$2" "$version" \
        "$epoch" "$out/$2.cdx.json"
}
for platform in linux-x86_64:x86_64:amd64 linux-arm64:aarch64:arm64 linux-armhf:armhf:armhf \
    linux-armel:armel:armel; do
    preset=${platform%%:*} machine=${platform#*:} arch=${platform##*:}
    machine=${machine%:*}
    bom "$work/$preset/notices/Release/embedded.tsv" "morvatel_${version}_$arch.deb"
    bom "$work/archives/morvatel-$version-linux-$machine.embedded.tsv" "morvatel-$version-linux-$machine.tar.gz"
done
for file in "morvatel-$version-win32.zip" "morvatel-$version-win32.msi"; do
    bom "$work/windows-x86/notices/Release/embedded.tsv" "$file"
done

# The source of what the LGPL covers in the programs (the GNU C Library),
# beside them, as Debian publishes it (sources.sh).
trial=""
[ "$kind" != trial ] || trial=--trial
sh "$source/cmake/sources.sh" $trial "$source/packaging/licences.tsv" "$out" \
    "$work"/linux-*/notices/Release/embedded.tsv

(cd "$out" && sha256sum -- *.deb *.tar.gz *.msi *.zip *.cdx.json $(ls ./*.dsc ./*.tar.xz 2>/dev/null | sed 's|^\./||') >SHA256SUMS)
# The list signed with the project's OpenPGP key, when one is given, at the
# release's own time, so that the same key gives the same signature: the key
# must be older than the release.
# With the key, the apt repository of the packages too (apt-repository.sh),
# in OUT/apt, which SHA256SUMS does not list: it is published as it is.
# Without it, none: apt refuses a repository that is not signed. Its
# unsigned part is always made, in WORK/apt, for check-release.sh.
sh "$source/cmake/apt-repository.sh" "$work/apt" "$epoch" "" "$out"/*.deb
if [ -n "${MORVATEL_OPENPGP_KEY:-}" ]; then
    gpg --batch --no-tty --yes --faked-system-time "$epoch!" --local-user "$MORVATEL_OPENPGP_KEY" \
        --armor --detach-sign --output "$out/SHA256SUMS.asc" "$out/SHA256SUMS"
    # The public key, which users check the list with, published beside it.
    gpg --batch --no-tty --armor --export "$MORVATEL_OPENPGP_KEY" >"$out/morvatel-release-key.asc"
    sh "$source/cmake/apt-repository.sh" "$out/apt" "$epoch" "$MORVATEL_OPENPGP_KEY" "$out"/*.deb
    echo "apt repository written to $out/apt"
else
    echo "no OpenPGP key (MORVATEL_OPENPGP_KEY): no apt repository written, as apt refuses an unsigned one"
fi
echo "release $version written to $out:"
cat "$out/SHA256SUMS"
