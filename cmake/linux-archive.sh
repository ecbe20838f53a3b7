#!/bin/sh
# linux-archive.sh BUILD SOURCE DIR [CONFIG]: the files of the archive for any Linux,
# installed from the build BUILD of the source tree SOURCE into DIR, as a
# user unpacks them into ~/.local: the program, its manual pages, desktop
# entry, icon and metadata, and, beside the changelog and the copyright
# file, the licence, so that nothing lies loose at the top of the folder;
# and the few terminal descriptions the program falls back on where the
# system has no terminfo database (terminfo.sh).
set -eu
build=$1 source=$2 dir=$3
cmake --install "$build" --prefix "$dir" --strip --component Unspecified ${4:+--config "$4"} >/dev/null
cp "$source/LICENSE" "$dir/share/doc/morvatel/"
sh "$source/cmake/terminfo.sh" "$dir/share/morvatel/terminfo"
