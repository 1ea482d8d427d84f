#!/usr/bin/env bash
# Builds the Windows OVRA.vst3, ovra-host.exe and ovra-replace-check.exe (tools/windows/build.sh) and runs
# them under wine64 against the Linux build: headless, the same identity, parameters and texts, the same
# rendered levels, a state round trip and states exchanged both ways between the two builds, and a
# preset's file put in place by the Windows build's own code; then on a private Xvfb, the editor's five
# pages at 100 % and 150 % display scale, pictured as on Linux.
# OVRA_LINUX_BUILD (default build) and OVRA_WINDOWS_BUILD (default build-windows) name the build folders.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cd "$root"

linux_build="${OVRA_LINUX_BUILD:-build}"
windows_build="${OVRA_WINDOWS_BUILD:-build-windows}"
export OVRA_WINDOWS_BUILD="$windows_build"
start_time=$SECONDS

bash tools/install-deps.sh wine64 xvfb
bash tools/windows/build.sh

source tools/common.sh
if [ ! -f "$linux_build/CMakeCache.txt" ]; then
    configure_build "$linux_build"
fi
cmake --build "$linux_build" -j"${OVRA_JOBS:-$(nproc)}" --target OVRA_VST3 ovra-host >/dev/null

linux_host=("$linux_build/tools/ovra-host")
linux_module="$linux_build/OVRA_artefacts/Release/VST3/OVRA.vst3"
# JUCE 7.0.5's Windows VST3 hosting loads the DLL inside the bundle, not the bundle folder.
windows_module="$windows_build/OVRA_artefacts/Release/VST3/OVRA.vst3/Contents/x86_64-win/OVRA.vst3"
out="$windows_build/check"
rm -rf "$out"
mkdir -p "$out"

# A private wine prefix with the null graphics driver: no display is needed or touched.
wine64=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64
export WINEPREFIX="$(realpath -m "$windows_build/wine-prefix")"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" # no Mono or Gecko installer prompts
unset DISPLAY WAYLAND_DISPLAY
if [ ! -f "$WINEPREFIX/.ovra-ready" ]; then
    rm -rf "$WINEPREFIX"
    echo "windows: creating the wine prefix $WINEPREFIX"
    timeout 300 "$wine64" wineboot -i >"$out/wineboot.log" 2>&1
    timeout 60 "$wine64" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >>"$out/wineboot.log" 2>&1
    timeout 60 "$wineserver" -w
    touch "$WINEPREFIX/.ovra-ready"
fi
# One wine server for all the runs below rather than a start-up per run; ended with this script.
"$wineserver" -p
trap '"$wineserver" -k 2>/dev/null || true' EXIT

windows_host() { # stdout: the host's output with DOS line endings undone; stderr goes to a log
    local status=0
    timeout 300 "$wine64" "$windows_build/tools/ovra-host.exe" "$@" 2>>"$out/wine-stderr.log" | tr -d '\r' || status=$?
    return "$status"
}

passed=0
failed=0
pass() {
    echo "windows: PASS $1"
    passed=$((passed + 1))
}
fail() {
    echo "windows: FAIL $1"
    failed=$((failed + 1))
    if [ -n "${2:-}" ] && [ -s "$2" ]; then sed 's/^/    /' "$2" | head -40; fi
    if [ -s "$out/wine-stderr.log" ]; then
        echo "    wine's stderr (last lines, without fixme noise):"
        grep -v -i 'fixme' "$out/wine-stderr.log" | tail -10 | sed 's/^/    /'
    fi
}

# 1. Identity, buses, layouts, programs, tail, latency and all parameters with their texts.
if "${linux_host[@]}" info "$linux_module" >"$out/info-linux.txt" \
    && windows_host info "$windows_module" >"$out/info-windows.txt"; then
    if diff "$out/info-linux.txt" "$out/info-windows.txt" >"$out/info.diff"; then
        pass "info: identity and $(sed -n 's/^parameters: //p' "$out/info-windows.txt") parameters as on Linux"
    else
        fail "info differs between the Linux and the Windows build (< Linux, > Windows)" "$out/info.diff"
    fi
else
    fail "info: a host could not load its module" "$out/info-windows.txt"
fi

# 2. The demo riff through the lead channel with delay and reverb: the same levels on both builds.
render_settings=(--set channel=LEAD --set gain=7.5 --set delayOn=On --set roomOn=On)
if "${linux_host[@]}" demo "$linux_module" "$out/demo-linux.wav" "${render_settings[@]}" >"$out/demo-linux.txt" \
    && windows_host demo "$windows_module" "$out/demo-windows.wav" "${render_settings[@]}" >"$out/demo-windows.txt"; then
    if "${linux_host[@]}" compare "$out/demo-linux.wav" "$out/demo-windows.wav" >"$out/demo-compare.txt"; then
        pass "render: $(sed -n 's/^the renders agree: //p' "$out/demo-compare.txt")"
        sed -n 's/^A - B: /    Linux - Windows: /p' "$out/demo-compare.txt"
        sed -n 's/^output: \(peak [^(]*\).*/    Windows output: \1/p' "$out/demo-windows.txt"
    else
        fail "render: the levels differ (A Linux, B Windows)" "$out/demo-compare.txt"
    fi
else
    fail "render: a host could not render the demo" "$out/demo-windows.txt"
fi

# 3. Save one instance's state and restore it into another, inside the Windows build.
if windows_host state "$windows_module" >"$out/state-windows.txt"; then
    pass "state round trip: $(head -1 "$out/state-windows.txt" | sed 's/^state: //')"
else
    fail "state round trip in the Windows build" "$out/state-windows.txt"
fi

# 4. States exchanged between the builds restore the same texts as in the build that saved them.
state_settings=(--set gain=8.2 --set channel=CLEAN --set bass=3.4 --set delayOn=On --set delayDiv=1/8 --set eqOn=On
    --set eqLow=4.5 --set cabBOn=On --set "Cab B Speaker=CREAMBACK" --set gateThresh=-40)
exchange() { # saving side, loading side
    local from="$1" to="$2" file="$out/state-$1.bin"
    local -a save_host load_host
    local save_module load_module
    if [ "$from" = linux ]; then save_host=("${linux_host[@]}") save_module="$linux_module"; else save_host=(windows_host) save_module="$windows_module"; fi
    if [ "$to" = linux ]; then load_host=("${linux_host[@]}") load_module="$linux_module"; else load_host=(windows_host) load_module="$windows_module"; fi
    if [ ! -s "$file" ] && ! "${save_host[@]}" state-save "$save_module" "$file" "${state_settings[@]}" >"$out/save-$from.txt"; then
        fail "state: the $from build could not save its state" "$out/save-$from.txt"
        return
    fi
    if ! "${load_host[@]}" state-load "$load_module" "$file" >"$out/load-$from-in-$to.txt"; then
        fail "state: the $to build could not load the $from build's state" "$out/load-$from-in-$to.txt"
    fi
}
exchange linux linux
exchange linux windows
exchange windows windows
exchange windows linux
compare_loads() { # description, expected file, actual file
    if [ -s "$2" ] && [ -s "$3" ]; then
        if diff "$2" "$3" >"$out/load.diff"; then
            pass "$1 ($(wc -l <"$3") parameters)"
        else
            fail "$1 (< expected, > got)" "$out/load.diff"
        fi
    fi
}
# Guards against a restore that silently keeps the defaults, which would look the same on both sides.
if grep -qx $'0\tGain\t8.2' "$out/load-linux-in-linux.txt" && grep -qx $'6\tChannel\tCLEAN' "$out/load-linux-in-linux.txt"; then
    pass "state carries the settings (Gain 8.2, Channel CLEAN after a restore)"
else
    fail "state: a restored Linux state does not show the saved settings" "$out/load-linux-in-linux.txt"
fi
compare_loads "state saved on Linux restores in Windows" "$out/load-linux-in-linux.txt" "$out/load-linux-in-windows.txt"
compare_loads "state saved on Windows restores in Linux" "$out/load-windows-in-windows.txt" "$out/load-windows-in-linux.txt"
compare_loads "both builds save the same settings" "$out/load-linux-in-linux.txt" "$out/load-windows-in-windows.txt"

# 5. A preset's file put in place by the Windows build's own code: over an existing file, and under a new name.
if timeout 300 "$wine64" "$windows_build/tools/ovra-replace-check.exe" 2>>"$out/wine-stderr.log" | tr -d '\r' >"$out/replace.txt"; then
    pass "$(sed -n 's/^replace: //p' "$out/replace.txt")"
else
    fail "a preset's file put in place by the Windows build" "$out/replace.txt"
fi

# 6. The editor in a window on an X display (wine's X11 driver), at 100 % and 150 % display scale (wine's
# LogPixels 96 and 144): each of the five pages, its tab clicked, against the Linux build's picture at
# the same size in pixels, text included. Only the Windows test host's DXGI vertical-blank wait is
# replaced (wine's stub would leave the editor showing its first paint); the module is the one shipped.
editor_start=$SECONDS
xvfb_pid=""
restore_null_driver() {
    "$wineserver" -k 2>/dev/null || true
    "$wineserver" -w 2>/dev/null || true
    DISPLAY= timeout 60 "$wine64" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >>"$out/wineboot.log" 2>&1 || true
    "$wineserver" -k 2>/dev/null || true
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
}
trap restore_null_driver EXIT
exec {xvfb_fd}< <(Xvfb -displayfd 1 -screen 0 2560x1600x24 -nolisten tcp 2>"$out/xvfb.log" & echo "pid $!")
read -r _ xvfb_pid <&"$xvfb_fd"
read -r -t 60 display_number <&"$xvfb_fd" || display_number=""
if [ -z "$display_number" ]; then
    fail "editor: Xvfb did not start" "$out/xvfb.log"
else
    export DISPLAY=":$display_number"
    for scale in 100 150; do
        "$wineserver" -k 2>/dev/null || true
        "$wineserver" -w
        timeout 60 "$wine64" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d x11 /f >>"$out/wineboot.log" 2>&1
        timeout 60 "$wine64" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d $((96 * scale / 100)) /f >>"$out/wineboot.log" 2>&1
        # The desktop and every process read the driver and the scale when the server starts them.
        "$wineserver" -k
        "$wineserver" -w
        "$wineserver" -p
        width=$((1600 * scale / 100))
        # One start of the Windows host pictures all five pages, its tabs clicked in turn.
        if ! windows_host screenshot "$windows_module" "$out/editor-$scale-windows.png" --each-page >"$out/editor-$scale-windows.txt"; then
            fail "editor at $scale %: the Windows host did not picture every page" "$out/editor-$scale-windows.txt"
        fi
        for page in 0 1 2 3 4; do
            name="editor-$scale-page$page"
            windows_picture="$out/editor-$scale-windows-page$page.png"
            [ -s "$windows_picture" ] || continue
            if ! "${linux_host[@]}" screenshot "$linux_module" "$out/$name-linux.png" --size "$width" --page "$page" \
                >"$out/$name-linux.txt" 2>&1; then
                fail "editor at $scale %, page $page: the Linux host took no picture" "$out/$name-linux.txt"
                continue
            fi
            if "${linux_host[@]}" compare-pictures "$out/$name-linux.png" "$windows_picture" "$out/$name-diff.png" \
                >"$out/$name-compare.txt" 2>&1; then
                pass "editor at $scale %, page $page as on Linux: $(sed -n 's/^pictures //p' "$out/$name-compare.txt")"
            else
                fail "editor at $scale %, page $page differs from Linux (red in $out/$name-diff.png)" "$out/$name-compare.txt"
            fi
        done
    done
fi
restore_null_driver
trap '"$wineserver" -k 2>/dev/null || true' EXIT
echo "windows: the editor pictures took $((SECONDS - editor_start)) s"

echo "windows: checked in $((SECONDS - start_time)) s; files in $out"
echo "windows: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
