#!/usr/bin/env bash
# Runs the tests again under AddressSanitizer with UndefinedBehaviorSanitizer (everything, the built
# plug-in included), and the threading tests under ThreadSanitizer.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

source tools/common.sh
jobs="$(nproc)"

# -O1, as the sanitizers advise: their reports stay readable, and on a small machine the two sanitized
# builds of JUCE compile in far less time than at -O3. Not the Release configuration, to which JUCE's
# recommended flags add -O3 after ours.
configure() { # dir flags
    configure_build "$1" -DOVRA_BUILD_BENCH=OFF -DCMAKE_C_FLAGS="$2" -DCMAKE_CXX_FLAGS="$2" \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -DNDEBUG" \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -DNDEBUG" \
        -DCMAKE_EXE_LINKER_FLAGS="$2" -DCMAKE_SHARED_LINKER_FLAGS="$2" -DCMAKE_MODULE_LINKER_FLAGS="$2"
}

# vptr checks are off: the plug-in and the host each hold their own hidden copy of JUCE's classes.
# Shift checks stay recoverable so the framework's one known case can be suppressed by name; every
# other report still stops the test (halt_on_error).
asan_flags="-fsanitize=address,undefined -fno-sanitize=vptr -fno-sanitize-recover=undefined -fsanitize-recover=shift-base -fno-omit-frame-pointer -g1"
configure build-asan "$asan_flags"
cmake --build build-asan -j"$jobs"
(
    cd build-asan
    ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 \
        UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$root/tools/ubsan.supp" \
        ctest --output-on-failure -j"$jobs" --timeout 900
)

threading_tests=(CabThreadingTest ProcessorShellTest ThreadingTest)
configure build-tsan "-fsanitize=thread -g1"
cmake --build build-tsan -j"$jobs" --target "${threading_tests[@]}"
for test in "${threading_tests[@]}"; do
    TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 "build-tsan/tests/$test"
done
