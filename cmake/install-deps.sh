#!/bin/sh
# install-deps.sh [--tests] [--release]: installs with apt-get, when they are
# missing, the Debian or Ubuntu packages that building morvatel needs.
# --tests adds those that its whole test suite needs: GoogleTest, tmux,
# libvterm and the terminfo entries of old terminals (ncurses-term); the Windows cross compiler with the tools of the exe's icon and
# installer, and wine with its 32-bit part and the French locale's sources
# where this machine can run it (x86-64); the ARM cross compilers with the ARM builds'
# own libraries; and qemu's user-mode emulators, which run the ARM builds
# here and the 32-bit x86 ones on kernels that cannot. --release adds what a
# release needs: every cross compiler, the targets' libraries, the icon's
# and installer's tools, zip, and the tools that sign a release and check
# one (GnuPG, osslsigncode, openssl, unzip).
# Only what this machine's kind can have is asked for: the rest is left out,
# and the tests that need it say why they are skipped. As root, or through
# sudo; it asks no question.
set -eu

host=$(dpkg --print-architecture)
packages="cmake ninja-build g++ libedit-dev"
foreign=""
tests=false release=false
for option in "$@"; do
    case "$option" in
    --tests) tests=true ;;
    --release) release=true ;;
    *) echo "usage: install-deps.sh [--tests] [--release]" >&2 && exit 2 ;;
    esac
done

# Each Linux build links its target's own static libraries, which come from
# Debian's multiarch packages. Ubuntu keeps ARM packages on another server,
# which its default sources do not name.
linux_targets() { # debian-arch:triplet...
    grep -qx 'ID=debian' /etc/os-release 2>/dev/null || return 0
    for target in "$@"; do
        arch=${target%%:*}
        [ "$arch" = "$host" ] && continue # the native compiler and libraries serve
        packages="$packages g++-$(echo "${target#*:}" | tr _ -) libedit-dev:$arch"
        foreign="$foreign $arch"
    done
}

# The Windows exe's icon is rendered from its SVG; its installer is built
# with msitools, under a stopped clock.
windows="g++-mingw-w64-i686 librsvg2-bin icoutils wixl msitools faketime"
if $tests; then
    packages="$packages libgtest-dev libvterm-dev tmux ncurses-term qemu-user-static $windows"
    if [ "$host" = amd64 ]; then
        # wine; and the signed release's test, which makes releases, as a PC does.
        packages="$packages wine wine64 wine32:i386 locales zip unzip gpg gpg-agent gpgv osslsigncode openssl"
        foreign="$foreign i386"
    fi
    linux_targets arm64:aarch64-linux-gnu armhf:arm-linux-gnueabihf
fi
if $release; then
    packages="$packages $windows zip unzip gpg gpg-agent gpgv osslsigncode openssl"
    linux_targets amd64:x86_64-linux-gnu arm64:aarch64-linux-gnu armhf:arm-linux-gnueabihf
fi

missing=""
for package in $packages; do
    dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -q "ok installed" ||
        missing="$missing $package"
done
[ -n "$missing" ] || exit 0

sudo=""
[ "$(id -u)" = 0 ] || sudo="sudo"
for arch in $foreign; do
    case "$missing" in
    *:"$arch"*)
        dpkg --print-foreign-architectures | grep -qx "$arch" || $sudo dpkg --add-architecture "$arch"
        ;;
    esac
done
$sudo apt-get update -qq
available=""
for package in $missing; do
    if apt-cache policy "$package" 2>/dev/null | grep -q 'Candidate: [^(]'; then
        available="$available $package"
    else
        echo "not available on this machine, left out: $package"
    fi
done
[ -n "$available" ] || exit 0
echo "installing:$available"
# shellcheck disable=SC2086 # one word a package
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $available >/dev/null
