#!/usr/bin/env bash
# Builds everything (plug-in, test host, tests, benchmarks) and runs every test, then runs them again
# under AddressSanitizer and UndefinedBehaviorSanitizer, and the threading tests under
# ThreadSanitizer (OVRA_SANITIZERS=0 skips those two passes), and checks the 64-bit Windows build
# under wine (OVRA_WINDOWS=0 skips that).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

bash tools/install-deps.sh

source tools/common.sh
configure_build build
cmake --build build -j"$(nproc)"

(
    cd build
    ctest --output-on-failure -j"$(nproc)" --timeout 600
)

if [ "${OVRA_SANITIZERS:-1}" != "0" ]; then
    bash tools/sanitize.sh
fi

# The Windows build under wine, against the Linux build above (OVRA_WINDOWS=0 skips it).
if [ "${OVRA_WINDOWS:-1}" != "0" ]; then
    bash tools/windows/check.sh
fi
