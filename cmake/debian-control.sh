#!/bin/sh
# debian-control.sh TABLE DEB...: sets two things CPack cannot in each
# Debian package's control file.
# - Installed-Size, as Debian's own tools compute it, from what the package
#   installs: the bytes of its files and symbolic links, and 1 KiB for each
#   directory, rounded up to KiB once at the end. CPack adds up the sizes
#   that the build's file system gives its directories (4 KiB each on ext4,
#   far less on tmpfs), so the same files would make another package on
#   another disk.
# - Static-Built-Using, every source package the static program was built
#   from, and Built-Using, those of them whose licences ask that their
#   source be kept with it (the GNU C Library's LGPL, GCC's runtime): from
#   TABLE, embedded.sh's table of the program's link, with the sources a
#   cross package was itself made from. So a security team sees which
#   packages need making again when one of those sources is fixed.
#
# Only the control file changes: the control archive is made again with its
# members' own names, order, modes and time, and put back in its place.
set -eu
table=$1
shift
[ -s "$table" ] || { echo "debian-control.sh: $table is empty" >&2 && exit 1; }
# field PATTERN: the sources of the table whose name matches PATTERN, as a
# relation list: "name (= version), ...".
field() {
    awk -F '\t' -v pattern="$1" '
        { print $3 "\t" $4; n = split($5, made, ", "); for (i = 1; i <= n; i++) {
              name = made[i]; version = made[i]; sub(/ .*/, "", name)
              sub(/.*\(= /, "", version); sub(/\).*/, "", version); print name "\t" version } }
    ' "$table" | LC_ALL=C sort -u | awk -F '\t' -v pattern="$1" '
        $1 ~ pattern { printf "%s%s (= %s)", (n++ ? ", " : ""), $1, $2 } END { if (n) print "" }'
}
static=$(field '.')
built=$(field '^(glibc|gcc-[0-9]+)$')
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
        [ "$member" = control.tar.gz ] || { echo "debian-control.sh: $deb: $member is not gzip" >&2; exit 1; }
        ar p "$deb" "$member" | gzip -dc >control.tar
        tar -tf control.tar >members
        tar -xpf control.tar -C control
        time=$(stat -c %Y control/control)
        sed -i "s/^Installed-Size: .*/Installed-Size: $size/" control/control
        grep -v '^Built-Using: \|^Static-Built-Using: ' control/control |
            awk -v built="$built" -v static="$static" '
                /^(Section|Description): / && !done {
                    if (built != "") print "Built-Using: " built
                    print "Static-Built-Using: " static
                    done = 1
                }
                { print }' >control/new
        mv control/new control/control
        touch -d "@$time" control/control
        tar -C control --format=gnu --owner=0 --group=0 --numeric-owner --no-recursion \
            -cf - -T members | gzip -9n >"$member"
        ar rD "$deb" "$member"
    )
    rm -rf "$work"
    trap - EXIT
done
