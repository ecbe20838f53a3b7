#!/bin/sh
# install-deps.sh [--tests]: installs with apt-get, when they are missing,
# the Debian or Ubuntu packages that building morvatel needs, and with
# --tests those that its whole test suite needs: GoogleTest, the Windows
# cross compiler, wine with its 32-bit part, and qemu-i386 for kernels that
# run no 32-bit programs. As root, or through sudo; it asks no question.
set -eu

packages="cmake ninja-build g++ libedit-dev"
if [ "${1:-}" = --tests ]; then
    packages="$packages libgtest-dev g++-mingw-w64-i686 wine wine64 wine32:i386 qemu-user-static"
fi

missing=""
for package in $packages; do
    dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -q "ok installed" ||
        missing="$missing $package"
done
[ -n "$missing" ] || exit 0

sudo=""
[ "$(id -u)" = 0 ] || sudo="sudo"
case "$missing" in
*:i386*)
    dpkg --print-foreign-architectures | grep -qx i386 || $sudo dpkg --add-architecture i386
    ;;
esac
echo "installing:$missing"
$sudo apt-get update -qq
# shellcheck disable=SC2086 # one word a package
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing >/dev/null
