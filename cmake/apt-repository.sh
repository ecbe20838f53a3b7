#!/bin/sh
# apt-repository.sh DIR EPOCH KEY DEB...: an apt repository of the packages
# DEB, signed with the OpenPGP key KEY (a fingerprint in the caller's GnuPG
# keyring, GNUPGHOME honoured), written into DIR, ready to be published as it
# is on any static web host; with KEY empty, the same without the three
# files that the key makes (what check-release.sh compares a download with):
#   DIR/morvatel.asc                          the public key, for users' keyrings
#   DIR/pool/main/m/morvatel/*.deb            the packages
#   DIR/dists/stable/main/binary-ARCH/Packages{,.gz,.xz}
#   DIR/dists/stable/Release, InRelease, Release.gpg
# The indexes are made by Debian's own apt-ftparchive (apt-utils), dated
# EPOCH, and signed at EPOCH, so the same packages and key give the same
# bytes. The Release file has no Valid-Until: a repository that is only
# rewritten at each release must not expire between two.
set -eu
dir=$1 epoch=$2 key=$3
shift 3
export TZ=UTC LC_ALL=C
umask 022

rm -rf "$dir"
pool=pool/main/m/morvatel
mkdir -p "$dir/$pool"
architectures=""
for deb in "$@"; do
    cp "$deb" "$dir/$pool/"
    architectures="$architectures $(dpkg-deb -f "$deb" Architecture)"
done
architectures=$(echo $architectures | tr ' ' '\n' | sort -u | tr '\n' ' ')
architectures=${architectures% }

cd "$dir"
for arch in $architectures; do
    index=dists/stable/main/binary-$arch
    mkdir -p "$index"
    apt-ftparchive --arch "$arch" packages "$pool" >"$index/Packages"
    gzip -9n <"$index/Packages" >"$index/Packages.gz"
    xz -9 <"$index/Packages" >"$index/Packages.xz"
done
apt-ftparchive \
    -o APT::FTPArchive::Release::Origin=morvatel \
    -o APT::FTPArchive::Release::Label=morvatel \
    -o APT::FTPArchive::Release::Suite=stable \
    -o APT::FTPArchive::Release::Codename=stable \
    -o "APT::FTPArchive::Release::Architectures=$architectures" \
    -o APT::FTPArchive::Release::Components=main \
    -o "APT::FTPArchive::Release::Description=morvatel, square root of a number, asked for in French" \
    -o "APT::FTPArchive::Release::Date=$(date -u -d "@$epoch" '+%a, %d %b %Y %H:%M:%S UTC')" \
    release dists/stable >Release.new
mv Release.new dists/stable/Release

[ -n "$key" ] || exit 0
sign() {
    gpg --batch --no-tty --yes --faked-system-time "$epoch!" --local-user "$key" "$@"
}
sign --clearsign --output dists/stable/InRelease dists/stable/Release
sign --armor --detach-sign --output dists/stable/Release.gpg dists/stable/Release
gpg --batch --armor --export "$key" >morvatel.asc
