#!/bin/sh
# install-deps.sh [--tests] [--release]: installs with apt-get, when they are
# missing, the Debian or Ubuntu packages that building morvatel needs.
# --tests adds those that its whole test suite needs, and the formatter a
# change is checked with (clang-format) and git: GoogleTest, tmux,
# apt-utils, GnuPG, Python and curl for the apt repository's test, strace
# (a program whose writes return late), Python's jsonschema and npm (the
# bills of materials' schema) and libvterm; the Windows cross compiler with the tools of the exe's icon
# and installer, and wine with its 32-bit part and the French locale's
# sources where this machine can run it (x86-64); the ARM cross compilers
# with the ARM builds' own libraries; and qemu's user-mode emulators, which
# run the ARM builds here and the 32-bit x86 ones on kernels that cannot.
# --release adds what a release needs: every cross compiler, the targets'
# libraries, the icon's and installer's tools, zip, Python (the bills of
# materials), the tools that sign a release and check one (GnuPG,
# osslsigncode, openssl, unzip), and apt-utils for the apt repository; and it
# brings the libraries a release embeds up to the newest apt offers.
# Only what this machine's kind can have is asked for: the rest is left out,
# and the tests that need it say why they are skipped. As root, or through
# sudo; it asks no question. Runs at once (two release checks side by
# side) take turns: they would race for apt's locks and armel's root.
set -eu
if [ -z "${MORVATEL_INSTALL_DEPS_TURN:-}" ] && command -v flock >/dev/null; then
    export MORVATEL_INSTALL_DEPS_TURN=1
    exec flock /tmp/morvatel-install-deps.lock sh "$0" "$@"
fi

host=$(dpkg --print-architecture)
# make too: CMake's default generator, which a build without a preset takes.
packages="cmake ninja-build make g++"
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
# Debian's multiarch packages: the C and C++ libraries too, which Debian
# keeps current, not the older copies that come with a cross compiler
# (cmake/linux-cross.cmake). Both 32-bit ARM builds link armel's (ARMv5),
# which every 32-bit ARM runs. Ubuntu keeps ARM packages on another server,
# which its default sources do not name.
# The C++ library's package is named for the compiler's version, which is
# the version of the g++ that apt offers.
gcc_major=$(apt-cache depends g++ 2>/dev/null | sed -n 's/.*Depends: g++-\([0-9][0-9]*\)$/\1/p' | head -n 1)
[ -n "$gcc_major" ] || gcc_major=$(g++ -dumpversion 2>/dev/null || echo 12)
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
            packages="$packages libc6-dev:$arch libstdc++-$gcc_major-dev:$arch"
        fi
    done
}

# armel's libraries cannot be installed beside an up-to-date system of
# another architecture: multiarch wants libc6:armel at the very version of
# the system's libc6, and Debian 12's security archive does not carry armel
# (its point releases do). So the packages the armel build takes its headers,
# start files and libraries from are unpacked from Debian's newest into a
# folder of their own, a root where cmake/linux-armel.cmake looks, with a
# list of which package gave each file (.packages, which embedded.sh reads);
# they are unpacked again whenever apt offers another version of one.
armel_root=/usr/local/lib/morvatel-armel
armel_packages="libc6 libc6-dev linux-libc-dev libstdc++-$gcc_major-dev libgcc-$gcc_major-dev gcc-$gcc_major-base"
armel_libraries() {
    $armel && command -v arm-linux-gnueabi-g++ >/dev/null || return 0
    dpkg --print-foreign-architectures | grep -qx armel || {
        $sudo dpkg --add-architecture armel && $sudo apt-get update -qq
    }
    wanted=""
    for package in $armel_packages; do
        # armel's own, or the one of every architecture (Debian 13's kernel headers).
        for qualified in "$package:armel" "$package:all"; do
            version=$(apt-cache policy "$qualified" 2>/dev/null | sed -n 's/^ *Candidate: //p')
            case "$version" in "" | "(none)") ;; *) break ;; esac
        done
        case "$version" in "" | "(none)")
            echo "not available on this machine, left out: armel's libraries ($package: apt has no candidate)"
            return 0
            ;;
        esac
        wanted="$wanted$qualified $version
"
    done
    if [ -f "$armel_root/.versions" ] && printf '%s' "$wanted" | cmp -s - "$armel_root/.versions"; then
        return 0
    fi
    work=$(mktemp -d)
    chmod 755 "$work" # apt downloads as its own user
    # Each at the version apt offers, or, where the archive does not serve
    # that one (a mirror that lacks the security archive's armel files), the
    # newest it does serve, said so: bom.py status then names it as behind.
    # apt-get download takes a package of every architecture by its name alone.
    printf '%s' "$wanted" | while read -r qualified version; do
        name=${qualified%:all}
        said=""
        for candidate in $version $(apt-cache madison "$name" 2>/dev/null |
            awk -F ' *[|] *' -v arch="${qualified#*:}" 'arch == "all" || $3 ~ (" " arch " ") { print $2 }'); do
            if said=$(cd "$work" && apt-get download -qq "$name=$candidate" 2>&1 >/dev/null); then
                [ "$candidate" = "$version" ] ||
                    echo "armel's $qualified $version cannot be downloaded here: took $candidate"
                continue 2
            fi
        done
        # apt's own reason, its last line (a 404 from the mirror, say).
        echo "not available on this machine, left out: armel's libraries ($qualified): $(printf '%s\n' "$said" | grep . | tail -n 1)"
        exit 1
    done || {
        rm -rf "$work"
        return 0
    }
    mkdir "$work/root"
    : >"$work/root/.packages"
    for deb in "$work"/*.deb; do
        dpkg-deb -x "$deb" "$work/root"
        fields=$(dpkg-deb -f "$deb" Package Architecture Version Source Built-Using |
            awk -F ': ' '{ v[$1] = $2 } END {
                source = v["Source"]; sversion = v["Version"]
                sub(/\+b[0-9]+$/, "", sversion)
                if (source == "") source = v["Package"]
                if (source ~ / \(/) { sversion = source; sub(/.*\(/, "", sversion); sub(/\).*/, "", sversion); sub(/ .*/, "", source) }
                printf "%s:%s\t%s\t%s\t%s\t%s\n", v["Package"], v["Architecture"], v["Version"], source, sversion, v["Built-Using"] }')
        dpkg-deb --fsys-tarfile "$deb" | tar -tvf - | awk '$1 ~ /^-/ { print $NF }' | sed 's|^\.||' |
            while read -r path; do printf '%s\t%s\n' "$path" "$fields"; done >>"$work/root/.packages"
    done
    printf '%s' "$wanted" >"$work/root/.versions"
    $sudo rm -rf "$armel_root"
    $sudo mkdir -p "$(dirname "$armel_root")"
    $sudo cp -a "$work/root" "$armel_root"
    rm -rf "$work"
    echo "unpacked armel's C and C++ libraries into $armel_root"
}

# The Windows exe's icon is rendered from its SVG; its installer is built
# with msitools, under a stopped clock.
windows="g++-mingw-w64-i686 librsvg2-bin icoutils wixl msitools faketime"
if $tests; then
    # The apt repository's test: Debian's index maker, GnuPG, a loopback web
    # server (Python's) and curl, as the README's lines use it.
    packages="$packages libgtest-dev libvterm-dev tmux qemu-user-static clang-format $windows"
    packages="$packages apt-utils gpg gpg-agent gpgv python3 python3-jsonschema curl xz-utils strace"
    # git: CONTRIBUTING's clone and patches, and tests/mutate.py.
    packages="$packages git"
    # npm fetches CycloneDX's schemas (tests/bom-schema.sh); an npm that is
    # here already, Debian's or another's, serves.
    command -v npm >/dev/null || packages="$packages npm"
    if [ "$host" = amd64 ]; then
        # wine; and the signed release's test, which makes releases, as a PC does.
        packages="$packages wine wine64 wine32:i386 locales zip unzip gpg gpg-agent gpgv osslsigncode openssl"
        foreign="$foreign i386"
    fi
    linux_targets arm64:aarch64-linux-gnu armel:arm-linux-gnueabi
fi
if $release; then
    packages="$packages $windows zip unzip gpg gpg-agent gpgv osslsigncode openssl apt-utils xz-utils python3"
    linux_targets amd64:x86_64-linux-gnu arm64:aarch64-linux-gnu armel:arm-linux-gnueabi
fi

sudo=""
[ "$(id -u)" = 0 ] || sudo="sudo"
missing=""
for package in $packages; do
    dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -q "ok installed" ||
        missing="$missing $package"
done
# A release embeds the C and C++ libraries (and the rest of what it links):
# it is made with the newest that apt offers, so that none ships what Debian
# has since fixed (cmake/bom.py status says how current a release is). Only
# these packages are brought up to date, and only for --release.
embedded=""
if $release; then
    embedded="libc6-dev libstdc++-$gcc_major-dev libgcc-$gcc_major-dev g++-mingw-w64-i686-win32
        gcc-mingw-w64-i686-win32 mingw-w64-i686-dev"
    for package in $packages; do
        case "$package" in *-dev:*) embedded="$embedded $package" ;; esac
    done
fi
if [ -z "$missing" ] && [ -z "$embedded" ]; then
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
        echo "not available on this machine, left out: $package (apt has no candidate)"
    fi
done
for package in $embedded; do
    # A package of several architectures is this machine's own, unless named.
    case "$package" in *:*) ;; *) dpkg-query -W "$package:$host" >/dev/null 2>&1 && package=$package:$host ;; esac
    installed=$(dpkg-query -W -f='${Status} ${Version}\n' "$package" 2>/dev/null |
        sed -n 's/^install ok installed //p')
    [ -n "$installed" ] || continue
    offered=$(apt-cache policy "$package" 2>/dev/null | sed -n 's/^ *Candidate: //p')
    case "$offered" in "" | "(none)") continue ;; esac
    if dpkg --compare-versions "$offered" gt "$installed"; then
        echo "$package: $installed installed, $offered offered"
        available="$available $package"
    fi
done
if [ -n "$available" ]; then
    echo "installing:$available"
    # shellcheck disable=SC2086 # one word a package
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $available >/dev/null
fi
armel_libraries
