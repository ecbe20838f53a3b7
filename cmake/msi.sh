#!/bin/sh
# msi.sh WXS EXE ICON NOTICES VERSION PRODUCT PACKAGE OUT: builds the Windows
# installer OUT from the WiX source WXS with msitools' wixl, for the exe EXE
# and the icon ICON, with the project's LICENSE and the notices of what the
# exe embeds (NOTICES.txt, notices.sh), with the product and package codes
# PRODUCT and PACKAGE.
#
# The same inputs give the same bytes: wixl alone would not, so
# - the product and package codes are name-based UUIDs of the version,
#   which the caller derives (the package code is written again with
#   msibuild, as wixl draws a random one);
# - every time is SOURCE_DATE_EPOCH (default 1980-01-02, the cabinet's
#   format starting in 1980): the files' in the cabinet from their
#   modification times, the summary's from a clock stopped there
#   (faketime);
# - the code page is the source's own (1252) and the locale fixed;
# - a warning from wixl (it passes over attributes it does not know) is an
#   error.
# The exe comes signed when the release is, and the installer is signed too.
set -eu
wxs=$1 exe=$2 icon=$3 notices=$4 version=$5 product=$6 package=$7 out=$8
epoch=${SOURCE_DATE_EPOCH:-315619200}
export LC_ALL=C.UTF-8 TZ=UTC
unset LANG LANGUAGE

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# wixl takes the files by names relative to where it runs.
cp "$wxs" "$work/morvatel.wxs"
cp "$exe" "$work/morvatel.exe"
cp "$icon" "$work/morvatel.ico"
# The licence beside the exe, with Windows' line ends, as Notepad wants them.
sed 's/$/\r/' "$(dirname "$0")/../LICENSE" >"$work/LICENSE.txt"
cp "$notices" "$work/NOTICES.txt"
touch -d "@$epoch" "$work/morvatel.exe" "$work/morvatel.ico" "$work/LICENSE.txt" "$work/NOTICES.txt"
clock=$(date -u -d "@$epoch" '+%Y-%m-%d %H:%M:%S') # for faketime, stopped
(
    cd "$work"
    faketime -f "$clock" wixl --arch x86 -D Version="$version" -D ProductCode="$product" \
        -D PackageCode="$package" -D Exe=morvatel.exe -D Icon=morvatel.ico -D Licence=LICENSE.txt -D Notices=NOTICES.txt -o morvatel.msi morvatel.wxs 2>warnings ||
        { cat warnings >&2; exit 1; }
    if [ -s warnings ]; then
        cat warnings >&2
        echo "msi.sh: wixl warned; every attribute must be one it knows" >&2
        exit 1
    fi
    faketime -f "$clock" msibuild morvatel.msi -s Morvatel "The morvatel developers" "Intel;1036" "{$package}"
)
# Ninja makes an output's folder itself, Make does not.
mkdir -p "$(dirname "$out")"
# Signed when the release is (codesign.sh).
sh "$(dirname "$0")/codesign.sh" msi "$work/morvatel.msi" "$out"
