#!/bin/bash
# apt.sh SOURCE BUILD: the apt repository of a release (cmake/apt-repository.sh),
# served on the loopback and used as INSTALL.md tells a user to use it, by an
# apt and a dpkg that work in a root of their own: this machine's apt and dpkg
# (their state, cache, sources and keys) are never read or written.
#
# The package is this build's own, and a later version of it (the same files,
# its version raised). In order: INSTALL.md's key check, which refuses a
# key file of another key or of two keys and installs the project's; its
# sources and pin lines; a package named curl, standing for Debian's,
# installed beside; install (the program answers 16 with 4); the later
# version's repository at the same address, taken by apt-get upgrade; then
# three repositories that apt must refuse, each leaving the installed
# program as it was and working: an InRelease changed by one byte, a
# repository signed by another key, and a package changed by one byte; then
# the same version unchanged, which apt takes, with a curl of a far higher
# version beside it, which the pin keeps out (and which apt would take
# without it), and the project's package of another architecture, which the
# pin lets through; INSTALL.md's line that shows the repository's date; last,
# apt-get remove leaves none of its files.
# Exit 77 (skipped) when a tool it needs is missing or it does not run as
# root (dpkg installs as root only), saying why.
set -euo pipefail
source=$1 build=$2
skip() { echo "skipped: $*" && exit 77; }
fail() { echo "FAILED: $*" >&2 && exit 1; }

[ "$(id -u)" = 0 ] || skip "dpkg installs packages as root only, even into a root of its own"
for tool in apt-ftparchive:apt-utils gpg:gpg gpg-agent:gpg-agent python3:python3 curl:curl \
    faketime:faketime cpack:cmake xz:xz-utils; do
    command -v "${tool%%:*}" >/dev/null || skip "${tool%%:*} (Debian: ${tool#*:}) is not installed"
done

work=$(mktemp -d)
source "$source/tests/openpgp.sh"
keys=$(mktemp -d /tmp/morvatel-apt-keys.XXXXXX)
server=""
cleanup() {
    [ -z "$server" ] || kill "$server" 2>/dev/null || true
    stop_agents "$keys/own" "$keys/other" "$keys/user"
    rm -rf "$work" "$keys"
}
trap cleanup EXIT

# Two OpenPGP keys, older than the packages' dates.
own=$(openpgp_key "$keys/own")
other=$(openpgp_key "$keys/other")
[ -n "$own" ] && [ -n "$other" ] || fail "no OpenPGP keys were made"

# This build's package, and the same with its version raised.
(cd "$build" && cpack -G DEB -B "$work/packages" >/dev/null) || fail "cpack"
first=$(ls "$work"/packages/morvatel_*.deb)
arch=$(dpkg-deb -f "$first" Architecture)
version=$(dpkg-deb -f "$first" Version)
raised() { # VERSION: the package of that version, on standard output its path
    dpkg-deb -R "$first" "$work/raise-$1"
    sed -i "s/^Version: .*/Version: $1/" "$work/raise-$1/DEBIAN/control"
    dpkg-deb --root-owner-group -b "$work/raise-$1" "$work/morvatel_$1_$arch.deb" >/dev/null
    echo "$work/morvatel_$1_$arch.deb"
}
next=$(raised "$version.1")
later=$(raised "$version.2")
# A package named curl: Debian's stand-in, installed first, and one of a far
# higher version in the project's repository.
curl_package() { # VERSION: its path on standard output
    mkdir -p "$work/curl-$1/DEBIAN"
    printf 'Package: curl\nVersion: %s\nArchitecture: %s\nMaintainer: Test <test@morvatel.invalid>\nDescription: stand-in\n' \
        "$1" "$arch" >"$work/curl-$1/DEBIAN/control"
    dpkg-deb --root-owner-group -b "$work/curl-$1" "$work/curl_${1/:/%3a}_$arch.deb" >/dev/null
    echo "$work/curl_${1/:/%3a}_$arch.deb"
}
debian_curl=$(curl_package 1.0)
project_curl=$(curl_package 99:1.0)
# The project's package of another architecture, which a multiarch system
# (armhf added on a 64-bit Pi) installs by name: the same files, relabelled.
foreign=armhf
[ "$arch" != armhf ] || foreign=arm64
dpkg-deb -R "$later" "$work/foreign"
sed -i "s/^Architecture: .*/Architecture: $foreign/" "$work/foreign/DEBIAN/control"
dpkg-deb --root-owner-group -b "$work/foreign" "$work/morvatel_${version}.2_$foreign.deb" >/dev/null
foreign_deb=$work/morvatel_${version}.2_$foreign.deb

epoch=1765843200 # 2025-12-16: any date after the keys'
repository() { # NAME KEY DEB...: a repository signed with KEY
    GNUPGHOME=$keys/${2} sh "$source/cmake/apt-repository.sh" "$work/$1" "$epoch" \
        "$([ "$2" = own ] && echo "$own" || echo "$other")" "${@:3}" 2>/dev/null
}
repository first own "$first"
repository next own "$next"
repository badsig own "$later"
repository otherkey other "$later"
repository badpackage own "$later"
repository later own "$later" "$project_curl" "$foreign_deb"
# One byte changed in the signed text of InRelease, and in the package.
sed -i 's/^Origin: morvatel$/Origin: morvatem/' "$work/badsig/dists/stable/InRelease"
grep -q '^Origin: morvatem$' "$work/badsig/dists/stable/InRelease" || fail "InRelease was not changed"
# (Its bits flipped: a byte written over it could be the one it was, as the
# raised packages differ at each run.)
deb=$(ls "$work"/badpackage/pool/main/m/morvatel/*.deb)
cp "$deb" "$work/sound.deb"
python3 -c '
import sys
with open(sys.argv[1], "r+b") as deb:
    deb.seek(-300, 2)
    byte = deb.read(1)[0]
    deb.seek(-300, 2)
    deb.write(bytes([byte ^ 0xFF]))' "$deb"
! cmp -s "$deb" "$work/sound.deb" || fail "the package was not changed"

# The repository served on the loopback, at one address whatever it holds;
# the server ends with this script, or on its own after ten minutes.
mkdir "$work/site"
timeout 600 python3 -c '
import functools, http.server, sys
class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass
handler = functools.partial(Quiet, directory=sys.argv[1])
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
print(server.server_address[1], flush=True)
server.serve_forever()' "$work/site" >"$work/port" &
server=$!
for _ in $(seq 100); do
    [ -s "$work/port" ] && break
    sleep 0.1
done
port=$(cat "$work/port")
[ -n "$port" ] || fail "the loopback server did not start"
address=http://127.0.0.1:$port
# Each repository served is dated a minute after the one before, as a web
# host dates a new upload, so that no answer is "not modified".
served=0
serve() { # NAME: the repository NAME at the address
    rm -rf "$work/site"/*
    cp -r "$work/$1"/. "$work/site/"
    served=$((served + 1))
    find "$work/site" -exec touch -d "@$((epoch + 60 * served))" {} +
}

# apt and dpkg in a root of their own; no proxy for the loopback.
root=$work/root
mkdir -p "$root"/etc/apt/apt.conf.d "$root"/etc/apt/preferences.d "$root"/etc/apt/sources.list.d \
    "$root"/var/lib/dpkg/updates "$root"/var/lib/apt/lists/partial \
    "$root"/var/cache/apt/archives/partial "$root"/var/log/apt
touch "$root/var/lib/dpkg/status"
cat >"$work/apt.conf" <<CONF
Dir "$root/";
Dir::State::status "$root/var/lib/dpkg/status";
APT::Architecture "$arch";
APT::Architectures { "$arch"; "$foreign"; };
DPkg::Options { "--root=$root"; };
Acquire::http::Proxy "DIRECT";
APT::Sandbox::User "root";
CONF
export APT_CONFIG=$work/apt.conf
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY
apt() { apt-get -q -y "$@" >"$work/apt.log" 2>&1; }
installed() { dpkg-query --admindir="$root/var/lib/dpkg" -W -f '${Status} ${Version}' morvatel 2>/dev/null; }
answers() { # VERSION: the installed program is that version, and answers 16 with 4
    [ "$(installed)" = "install ok installed $1" ] || fail "installed: '$(installed)', not $1"
    said=$(printf '16\n' | "$root/usr/bin/morvatel") || fail "the installed program failed"
    grep -qxF 'La morvatel de 16 est 4.' <<<"$said" ||
        fail "the installed program does not answer 16 with 4: $said"
}

# INSTALL.md's lines, with the repository's address, host and key, and this
# root for /etc and /var, run in a home of their own whose path holds a
# blank, and a GnuPG home of their own.
serve first
readme() { # START: INSTALL.md's line that starts so, made to run here
    grep -m1 "^ *$1" "$source/INSTALL.md" | sed "s/^ *//; s|sudo ||g; s|/etc/apt/|$root/etc/apt/|g;
        s|/var/lib/apt/|$root/var/lib/apt/|g; s|ADDRESS|$address|g; s|HOST|127.0.0.1|g; s|FINGERPRINT|$own|g"
}
mkdir -p "$work/a home" "$keys/user"
chmod 700 "$keys/user"
run_readme() { # START: that line run; its output in $work/said, its status returned
    line=$(readme "$1")
    [ -n "$line" ] || fail "INSTALL.md has no line starting with $1"
    echo "+ $line"
    (cd "$work/a home" && HOME="$work/a home" GNUPGHOME=$keys/user bash -c "$line") >"$work/said" 2>&1
}
# The key check refuses a file of another key, and one of the project's key
# with another beside it, and installs neither.
keyring=$root/etc/apt/keyrings/morvatel.asc
cat "$keys/own.asc" "$keys/other.asc" >"$keys/both.asc" # the project's key first
for wrong in both other; do
    cp "$keys/$wrong.asc" "$work/site/morvatel.asc"
    run_readme 'curl -fsSLo morvatel.asc' || fail "INSTALL.md's curl line: $(cat "$work/said")"
    if run_readme 'gpg --show-keys --with-colons morvatel.asc'; then fail "INSTALL.md's key check passed $wrong.asc"; fi
    grep -qx 'NOT the published key' "$work/said" || fail "INSTALL.md's key check said: $(cat "$work/said")"
    [ ! -e "$keyring" ] || fail "INSTALL.md's key check installed $wrong.asc"
done
serve first
for start in 'curl -fsSLo morvatel.asc' 'gpg --show-keys --with-colons morvatel.asc' "printf 'Types: deb" "printf 'Package: morvatel"; do
    run_readme "$start" || fail "INSTALL.md's line failed: $(cat "$work/said")"
done
grep -qx 'NOT the published key' "$work/said" && fail "INSTALL.md's key check refused the project's key"
cmp -s "$keyring" "$work/first/morvatel.asc" || fail "INSTALL.md's lines did not install the key"
grep -q "^Signed-By: $root/etc/apt/keyrings/morvatel.asc$" "$root/etc/apt/sources.list.d/morvatel.sources" ||
    fail "INSTALL.md's sources entry names no key under /etc/apt/keyrings"

# What this machine's own apt and dpkg hold, which nothing here may change.
host_state() {
    cat /var/lib/dpkg/status
    ls -l /var/lib/apt/lists /var/cache/apt/archives /etc/apt/sources.list.d /etc/apt/keyrings 2>/dev/null
}
before=$(host_state | sha256sum)

echo "== install, beside a package named curl"
apt install "$debian_curl" || { cat "$work/apt.log"; fail "apt-get install of the stand-in curl"; }
apt update || { cat "$work/apt.log"; fail "apt-get update"; }
apt install morvatel || { cat "$work/apt.log"; fail "apt-get install morvatel"; }
answers "$version"

echo "== upgrade to the next version at the same address"
serve next
apt update || { cat "$work/apt.log"; fail "apt-get update"; }
apt upgrade || { cat "$work/apt.log"; fail "apt-get upgrade"; }
answers "$version.1"

# apt refuses the repository NAME: the installed version stays, and works.
# (apt-get update keeps the indexes it had when a signature fails, with a
# warning and status 0; the download of a changed package fails.)
refused() { # NAME
    serve "$1"
    apt update && cp "$work/apt.log" "$work/update.log" || cp "$work/apt.log" "$work/update.log"
    apt upgrade || true
    answers "$version.1"
    echo "refused: $1 ($(grep -h -m1 -e '^W: ' -e '^E: ' "$work/update.log" "$work/apt.log" | head -1))"
}
echo "== repositories apt must refuse"
refused badsig
refused otherkey
refused badpackage
# The same version, sound, is taken at the same address: the refusals were
# the changes'.
echo "== the same version, unchanged, with a curl of a far higher version beside it"
serve later
apt update || { cat "$work/apt.log"; fail "apt-get update"; }
pin=$root/etc/apt/preferences.d/morvatel.pref
mv "$pin" "$work/pin"
apt -s upgrade || { cat "$work/apt.log"; fail "apt-get -s upgrade"; }
grep -q "^Inst curl " "$work/apt.log" || { cat "$work/apt.log"; fail "without the pin, apt would not take the other curl: the test shows nothing"; }
mv "$work/pin" "$pin"
apt upgrade || { cat "$work/apt.log"; fail "apt-get upgrade"; }
answers "$version.2"
apt install curl || { cat "$work/apt.log"; fail "apt-get install curl"; }
curl_version=$(dpkg-query --admindir="$root/var/lib/dpkg" -W -f '${Version}' curl)
[ "$curl_version" = 1.0 ] || fail "with INSTALL.md's pin, apt replaced curl 1.0 by $curl_version from the project's repository"
echo "the pin kept the project's curl 99:1.0 out"
apt-cache policy "morvatel:$foreign" >"$work/policy" 2>&1
grep -q "Candidate: $version.2\$" "$work/policy" ||
    { cat "$work/policy"; fail "with INSTALL.md's pin, apt offers no morvatel:$foreign"; }
echo "and let morvatel:$foreign through"

# INSTALL.md's line that shows the date of the repository apt has.
run_readme "grep -l '^Origin: morvatel" || fail "INSTALL.md's date line failed: $(cat "$work/said")"
grep -qxF "$(grep '^Date:' "$work/later/dists/stable/Release")" "$work/said" ||
    fail "INSTALL.md's date line said: $(cat "$work/said")"

echo "== remove"
apt remove morvatel curl || { cat "$work/apt.log"; fail "apt-get remove morvatel"; }
case "$(installed || true)" in *" installed "*) fail "still installed: $(installed)" ;; esac
left=$(find "$root" -path "$root/var" -prune -o -path "$root/etc" -prune -o -print | sed 1d)
[ -z "$left" ] || fail "files left after removal: $left"
echo "installed, upgraded, refused three changed repositories and another curl, removed"
[ "$(host_state | sha256sum)" = "$before" ] || fail "this machine's apt or dpkg state changed"
