#!/bin/sh
# debian-size.sh DEB...: sets each Debian package's Installed-Size as
# Debian's own tools compute it, from what the package installs: the bytes
# of its files and symbolic links, and 1 KiB for each directory, rounded up
# to KiB once at the end. CPack adds up the sizes that the build's file
# system gives its directories (4 KiB each on ext4, far less on tmpfs), so
# the same files would make another package on another disk.
#
# Only the control file changes: the control archive is made again with its
# members' own names, order, modes and time, and put back in its place.
set -eu
for deb in "$@"; do
    deb=$(realpath "$deb")
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    (
        cd "$work"
        mkdir data control
        dpkg-deb --fsys-tarfile "$deb" | tar -xf - -C data
        size=$(cd data && find . -printf '%y %s\n' |
            awk '$1 == "f" || $1 == "l" { bytes += $2; next } { bytes += 1024 }
                 END { printf "%d\n", (bytes + 1023) / 1024 }')
        member=$(ar t "$deb" | grep '^control\.tar')
        [ "$member" = control.tar.gz ] || { echo "debian-size.sh: $deb: $member is not gzip" >&2; exit 1; }
        ar p "$deb" "$member" | gzip -dc >control.tar
        tar -tf control.tar >members
        tar -xpf control.tar -C control
        time=$(stat -c %Y control/control)
        sed -i "s/^Installed-Size: .*/Installed-Size: $size/" control/control
        touch -d "@$time" control/control
        tar -C control --format=gnu --owner=0 --group=0 --numeric-owner --no-recursion \
            -cf - -T members | gzip -9n >"$member"
        ar rD "$deb" "$member"
    )
    rm -rf "$work"
    trap - EXIT
done
