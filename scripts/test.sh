#!/usr/bin/env bash
# Installs the dependencies, builds build/ and runs the whole test suite. Options (before any ctest
# arguments):
#   --sanitize   the same suite built with AddressSanitizer and UndefinedBehaviorSanitizer, in build-sanitize/
#   --fuzz       the libFuzzer targets (clang) in build-fuzz/, FUZZ_SECONDS each (default 5), under ctest -L fuzz
set -euo pipefail
cd "$(dirname "$0")/.."
mode=suite
case "${1:-}" in
  --sanitize) mode=sanitize; shift ;;
  --fuzz) mode=fuzz; shift ;;
esac
./scripts/install-deps.sh
export QT_QPA_PLATFORM=offscreen
case "$mode" in
  suite)
    ./scripts/build.sh
    ctest --test-dir "${BUILD_DIR:-build}" --output-on-failure "$@"
    ;;
  sanitize)
    BUILD_DIR=build-sanitize ./scripts/build.sh -DKORVELLA_SANITIZE=ON
    ctest --test-dir build-sanitize --output-on-failure "$@"
    ;;
  fuzz)
    BUILD_DIR=build-fuzz ./scripts/build.sh -DKORVELLA_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DKORVELLA_FUZZ_SECONDS="${FUZZ_SECONDS:-5}"
    rm -f build-fuzz/fuzz_summary.txt
    status=0
    ctest --test-dir build-fuzz --output-on-failure -L fuzz "$@" || status=$?
    echo "Fuzz targets (runs reached, seconds, inputs kept):"
    sort build-fuzz/fuzz_summary.txt
    exit $status
    ;;
esac
