#!/bin/sh
# linux-archive.sh BUILD SOURCE DIR [CONFIG]: the files of the archive for any Linux,
# installed from the build BUILD of the source tree SOURCE into DIR, as a
# user unpacks them into ~/.local: the program, its manual pages, desktop
# entry, icon and metadata, and, beside the changelog, the licence and the
# copyright file, so that nothing lies loose at the top of the folder. The
# notices are the package's, with the licence texts that a system other
# than Debian lacks (notices.sh); their table is left in DIR.embedded.tsv,
# beside the archive's folder, for its bill of materials.
set -eu
build=$1 source=$2 dir=$3 config=${4:-}
cmake --build "$build" --target notices ${config:+--config "$config"} >/dev/null
cmake --install "$build" --prefix "$dir" --strip --component Unspecified ${config:+--config "$config"} >/dev/null
cp "$source/LICENSE" "$dir/share/doc/morvatel/"
# The program's table, from its build.
[ -n "$config" ] || config=$(ls "$build/notices")
[ -f "$build/notices/$config/embedded.tsv" ] || { echo "linux-archive.sh: $build has no notices for $config" >&2 && exit 1; }
sort -u "$build/notices/$config/embedded.tsv" >"$dir.embedded.tsv"
sh "$source/cmake/notices.sh" "$dir.embedded.tsv" "$source/packaging/copyright" "$dir/share/doc/morvatel" archive
