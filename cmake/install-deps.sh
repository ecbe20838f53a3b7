#!/bin/sh
# install-deps.sh [--tests] [--release]: installs with apt-get, when they are
# missing, the Debian or Ubuntu packages that building morvatel needs.
# --tests adds those that its whole test suite needs, and the formatter a
# change is checked with (clang-format): GoogleTest, tmux,
# apt-utils, GnuPG, Python and curl for the apt repository's test, strace
# (a program whose writes return late),
# libvterm and the terminfo entries of old terminals (ncurses-term); the Windows cross compiler with the tools of the exe's icon and
# installer, and wine with its 32-bit part and the French locale's sources
# where this machine can run it (x86-64); the ARM cross compilers with the ARM builds'
# own libraries; and qemu's user-mode emulators, which run the ARM builds
# here and the 32-bit x86 ones on kernels that cannot. --release adds what a
# release needs: every cross compiler, the targets' libraries, the icon's
# and installer's tools, zip, and the tools that sign a release and check
# one (GnuPG, osslsigncode, openssl, unzip), and apt-utils for the apt
# repository.
# Only what this machine's kind can have is asked for: the rest is left out,
# and the tests that need it say why they are skipped. As root, or through
# sudo; it asks no question.
set -eu

host=$(dpkg --print-architecture)
# make too: CMake's default generator, which a build without a preset takes.
packages="cmake ninja-build make g++ libedit-dev"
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
# Debian's multiarch packages; both 32-bit ARM builds link armel's (ARMv5),
# which every 32-bit ARM runs. Ubuntu keeps ARM packages on another server,
# which its default sources do not name.
armel=false
linux_targets() { # debian-arch:triplet...
    grep -qx 'ID=debian' /etc/os-release 2>/dev/null || return 0
    for target in "$@"; do
        arch=${target%%:*}
        [ "$arch" = "$host" ] && continue # the native compiler and libraries serve
        packages="$packages g++-$(echo "${target#*:}" | tr _ -)"
        foreign="$foreign $arch"
        if [ "$arch" = armel ]; then
            armel=true
        else
            packages="$packages libedit-dev:$arch"
        fi
    done
}

# armel's libraries cannot be installed beside an up-to-date system of
# another architecture: multiarch wants libc6:armel at the very version of
# the system's libc6, and Debian 12's security updates no longer cover armel.
# Their static archives, all that the static link takes of them, are
# unpacked from Debian's packages into /usr/local/lib/arm-linux-gnueabi,
# where cmake/linux-armel.cmake looks.
armel_dir=/usr/local/lib/arm-linux-gnueabi
armel_libraries() {
    $armel && command -v arm-linux-gnueabi-g++ >/dev/null || return 0
    for library in edit tinfo bsd md; do
        [ -f "$armel_dir/lib$library.a" ] || break
        [ "$library" = md ] && return 0
    done
    dpkg --print-foreign-architectures | grep -qx armel || {
        $sudo dpkg --add-architecture armel && $sudo apt-get update -qq
    }
    work=$(mktemp -d)
    chmod 755 "$work" # apt downloads as its own user
    if ! (cd "$work" && apt-get download -qq libedit-dev:armel libncurses-dev:armel \
        libbsd-dev:armel libmd-dev:armel); then
        echo "not available on this machine, left out: armel's libraries"
        rm -rf "$work"
        return 0
    fi
    for deb in "$work"/*.deb; do
        dpkg-deb -x "$deb" "$work/root"
    done
    $sudo mkdir -p "$armel_dir"
    for library in edit tinfo bsd md; do
        $sudo cp "$work/root/usr/lib/arm-linux-gnueabi/lib$library.a" "$armel_dir/"
    done
    rm -rf "$work"
    echo "unpacked armel's libedit, libtinfo, libbsd and libmd into $armel_dir"
}

# The Windows exe's icon is rendered from its SVG; its installer is built
# with msitools, under a stopped clock.
windows="g++-mingw-w64-i686 librsvg2-bin icoutils wixl msitools faketime"
if $tests; then
    # The apt repository's test: Debian's index maker, GnuPG, a loopback web
    # server (Python's) and curl, as the README's lines use it.
    packages="$packages libgtest-dev libvterm-dev tmux ncurses-term qemu-user-static clang-format $windows"
    packages="$packages apt-utils gpg gpg-agent python3 curl xz-utils strace"
    if [ "$host" = amd64 ]; then
        # wine; and the signed release's test, which makes releases, as a PC does.
        packages="$packages wine wine64 wine32:i386 locales zip unzip gpg gpg-agent gpgv osslsigncode openssl"
        foreign="$foreign i386"
    fi
    linux_targets arm64:aarch64-linux-gnu armel:arm-linux-gnueabi
fi
if $release; then
    packages="$packages $windows zip unzip gpg gpg-agent gpgv osslsigncode openssl apt-utils xz-utils"
    linux_targets amd64:x86_64-linux-gnu arm64:aarch64-linux-gnu armel:arm-linux-gnueabi
fi

sudo=""
[ "$(id -u)" = 0 ] || sudo="sudo"
missing=""
for package in $packages; do
    dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -q "ok installed" ||
        missing="$missing $package"
done
if [ -z "$missing" ]; then
    armel_libraries
    exit 0
fi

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
if [ -n "$available" ]; then
    echo "installing:$available"
    # shellcheck disable=SC2086 # one word a package
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $available >/dev/null
fi
armel_libraries
