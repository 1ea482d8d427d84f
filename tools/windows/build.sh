#!/usr/bin/env bash
# Cross-builds the 64-bit Windows OVRA.vst3, the test host ovra-host.exe and the check ovra-replace-check.exe
# with MinGW-w64, with the GCC runtime linked in statically. Output: build-windows/ (OVRA_WINDOWS_BUILD overrides).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cd "$root"

bash tools/install-deps.sh g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 libz-mingw-w64-dev dpkg-dev

build="${OVRA_WINDOWS_BUILD:-build-windows}"
jobs="${OVRA_JOBS:-$(nproc)}"
export OVRA_JOBS="$jobs"
prefix="$(bash tools/windows/deps.sh | tail -1)"

source tools/common.sh
export OVRA_MINGW_DEPS="$prefix"
# Debian's JUCE CMake package is a host package, outside the MinGW root the toolchain searches.
juce_dir="$(dirname "$(ls /usr/lib/*/cmake/JUCE-7.0.5/JUCEConfig.cmake | head -1)")"
mkdir -p "$build"
cmake -S . -B "$build" -DJUCE_DIR="$juce_dir" -DCMAKE_TOOLCHAIN_FILE="$root/tools/windows/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DOVRA_MINGW_DEPS="$prefix" -DOVRA_BUILD_TESTS=OFF -DOVRA_BUILD_BENCH=OFF \
    -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >"$build/configure.log" 2>&1 \
    || { cat "$build/configure.log" >&2; exit 1; }
cmake --build "$build" -j"$jobs" --target OVRA_VST3 ovra-host ovra-replace-check

module="$build/OVRA_artefacts/Release/VST3/OVRA.vst3/Contents/x86_64-win/OVRA.vst3"
host="$build/tools/ovra-host.exe"

# Only DLLs every Windows has may be imported: a MinGW runtime DLL (libstdc++, libgcc, winpthread) or a
# codec DLL would have to ship beside the module, and a host would not find it there.
system_dlls='^(kernel32|user32|gdi32|advapi32|shell32|ole32|oleaut32|comdlg32|shlwapi|version|winmm|wininet|ws2_32|wsock32|imm32|rpcrt4|dxgi|msvcrt|comctl32|crypt32|setupapi|uxtheme|dwmapi|usp10|opengl32|d2d1|dwrite|api-ms-win-[a-z0-9-]+)\.dll$'
for binary in "$module" "$host"; do
    [ -f "$binary" ] || { echo "windows build: missing $binary" >&2; exit 1; }
    imports="$(x86_64-w64-mingw32-objdump -p "$binary" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)"
    foreign="$(grep -vE "$system_dlls" <<<"$imports" || true)"
    if [ -n "$foreign" ]; then
        echo "windows build: $binary imports DLLs that are not part of Windows: $(echo $foreign)" >&2
        exit 1
    fi
    echo "$binary imports only Windows DLLs: $(echo $imports)"
done
