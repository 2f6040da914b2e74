#!/usr/bin/env bash
# Configures and builds build/ (Release with debug info, Ninja). Extra arguments go to the configure step,
# e.g. -DKORVELLA_SANITIZE=ON (with BUILD_DIR=build-sanitize).
set -euo pipefail
cd "$(dirname "$0")/.."
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "${BUILD_DIR:-build}" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "$@"
cmake --build "${BUILD_DIR:-build}" --parallel "$(nproc)"
