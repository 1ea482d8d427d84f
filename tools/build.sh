#!/usr/bin/env bash
# Builds OVRA.vst3, installs it into ~/.vst3, and renders a guitar DI made in code through it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

bash tools/install-deps.sh

source tools/common.sh
configure_build build
cmake --build build -j"$(nproc)" --target OVRA_VST3 ovra-host

bundle="build/OVRA_artefacts/Release/VST3/OVRA.vst3"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/OVRA.vst3"
cp -r "$bundle" "$HOME/.vst3/"
echo "installed $HOME/.vst3/OVRA.vst3"

build/tools/ovra-host demo "$HOME/.vst3/OVRA.vst3" build/ovra-demo.wav "$@"
