#!/usr/bin/env bash
# Builds static MinGW-w64 libraries of the codecs and image libraries Debian's JUCE links to (Ogg,
# Vorbis, FLAC, libpng, libjpeg-turbo) from Debian's own source packages, at the versions the Linux
# build uses. zlib comes ready-made from libz-mingw-w64-dev. The result is cached under
# ~/.cache/ovra-mingw-deps, keyed by the package versions, the compiler and this script.
# Prints the install prefix on stdout (the last line); progress goes to stderr.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
toolchain="$here/mingw-w64.cmake"
cache="${OVRA_MINGW_DEPS_CACHE:-${XDG_CACHE_HOME:-${HOME:-/root}/.cache}/ovra-mingw-deps}"
jobs="${OVRA_JOBS:-$(nproc)}"

log() { echo "deps: $*" >&2; }
as_root() { if [ "$(id -u)" -ne 0 ]; then sudo "$@"; else "$@"; fi; }

# apt-get source needs deb-src entries; mirror the Debian entries the machine already uses.
if ! apt-get indextargets --format '$(IDENTIFIER)' 2>/dev/null | grep -qx Sources; then
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
        sed 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
            | as_root tee /etc/apt/sources.list.d/ovra-deb-src.sources >/dev/null
    elif [ -f /etc/apt/sources.list ]; then
        grep -E '^deb\s' /etc/apt/sources.list | sed 's/^deb\s/deb-src /' \
            | as_root tee /etc/apt/sources.list.d/ovra-deb-src.list >/dev/null
    else
        log "no Debian apt source found to add source entries for"
        exit 1
    fi
    log "enabled Debian source packages; updating the package lists"
    as_root apt-get update -qq
fi

# Source package and version of each library, taken from the Linux -dev package so both builds agree.
declare -A sources=()
for dev in libogg-dev libvorbis-dev libflac-dev libpng-dev libjpeg62-turbo-dev; do
    read -r name version < <(dpkg-query -W -f='${source:Package} ${source:Version}\n' "$dev")
    sources[$name]="$version"
done
order=(libogg libvorbis flac libpng1.6 libjpeg-turbo)

compiler="$(x86_64-w64-mingw32-gcc-posix -dumpfullversion) $(dpkg-query -W -f='${Version}' gcc-mingw-w64-x86-64-posix)"
key="$( {
    for name in "${order[@]}"; do echo "$name=${sources[$name]}"; done
    echo "$compiler"
    sha256sum "$0" "$toolchain" | cut -d' ' -f1
} | sha256sum | cut -c1-16)"
prefix="$cache/prefix-$key"

# Builds see the libraries through one fixed path, so a new key does not change every compile command
# and ccache still serves the objects whose headers stayed the same.
current="$cache/current"
if [ -f "$prefix/.complete" ]; then
    ln -sfn "prefix-$key" "$current"
    log "cached in $prefix"
    echo "$current"
    exit 0
fi

work="$cache/work-$key"
rm -rf "$work" "$prefix"
mkdir -p "$work" "$prefix"

export CCACHE_SLOPPINESS=time_macros
export OVRA_MINGW_DEPS="$prefix"
configure_and_install() { # source-dir, extra cmake args...
    local src="$1"
    shift
    cmake -S "$src" -B "$src/build-mingw" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DOVRA_MINGW_DEPS="$prefix" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" \
        -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
        -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF "$@" >"$src.configure.log" 2>&1 \
        || { tail -40 "$src.configure.log" >&2; return 1; }
    cmake --build "$src/build-mingw" -j"$jobs" --target install >"$src.build.log" 2>&1 \
        || { tail -40 "$src.build.log" >&2; return 1; }
}

for name in "${order[@]}"; do
    version="${sources[$name]}"
    log "building $name $version"
    # The archive may no longer hold the installed revision (security updates replace each other), and a
    # mirror may lack one suite's sources: then take the nearest revision it does serve, newest first.
    fetched=""
    for candidate in "$version" $(apt-cache showsrc "$name" | sed -n 's/^Version: //p' | sort -u -r -V); do
        if (cd "$work" && apt-get source -qq "$name=$candidate" >>"$work/$name.source.log" 2>&1); then
            fetched="$candidate"
            break
        fi
        rm -rf "$work/${name}-"* "$work/${name}_"*
    done
    if [ -z "$fetched" ]; then
        tail -20 "$work/$name.source.log" >&2
        exit 1
    fi
    [ "$fetched" = "$version" ] || log "  $version is not served; using $fetched"
    src="$(find "$work" -mindepth 1 -maxdepth 1 -type d -name "${name}-*" | head -1)"
    case "$name" in
        libogg) configure_and_install "$src" -DINSTALL_DOCS=OFF ;;
        libvorbis) configure_and_install "$src" ;;
        flac) configure_and_install "$src" -DWITH_OGG=ON -DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF \
            -DBUILD_DOCS=OFF -DINSTALL_MANPAGES=OFF -DWITH_STACK_PROTECTOR=OFF -DWITH_FORTIFY_SOURCE=OFF ;;
        libpng1.6) configure_and_install "$src" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
            -DZLIB_ROOT=/usr/x86_64-w64-mingw32 ;;
        libjpeg-turbo) configure_and_install "$src" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF \
            -DWITH_SIMD=OFF
            # JUCE reads the library's internal declarations, which Debian's libjpeg-dev installs too.
            install -m 644 "$src/jpegint.h" "$prefix/include/"
            # The Windows jconfig.h leaves `boolean` to rpcndr.h's global one when windows.h came first, but
            # JUCE wraps the library in a namespace and names jpeglibNamespace::boolean: declare it always
            # (the same unsigned char).
            sed -i '/^#ifndef __RPCNDR_H__/,/^#endif/{/^#ifndef __RPCNDR_H__/d;/^#endif/d}' "$prefix/include/jconfig.h"
            grep -q '^typedef unsigned char boolean;' "$prefix/include/jconfig.h" ;;
    esac
    rm -rf "$src"
done

rm -rf "$work"
touch "$prefix/.complete"
find "$cache" -mindepth 1 -maxdepth 1 \( -name 'prefix-*' -o -name 'work-*' \) ! -name "prefix-$key" -exec rm -rf {} +
ln -sfn "prefix-$key" "$current"
log "installed in $prefix"
echo "$current"
