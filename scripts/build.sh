#!/usr/bin/env bash
# Configures and builds build/ (Release with debug info, Ninja). Extra arguments go to the configure step,
# e.g. -DKORVELLA_SANITIZE=ON (with BUILD_DIR=build-sanitize). BUILD_TARGET=korvella builds only the program
# with what it loads (its plug-in modules and report fonts), without the tests and benchmarks.
set -euo pipefail
cd "$(dirname "$0")/.."
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "${BUILD_DIR:-build}" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "$@"
target=()
if [ -n "${BUILD_TARGET:-}" ]; then
  target=(--target "$BUILD_TARGET")
fi
cmake --build "${BUILD_DIR:-build}" --parallel "$(nproc)" "${target[@]}"
