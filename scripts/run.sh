#!/usr/bin/env bash
# Installs the dependencies, builds the program into build/ (the program and its plug-in modules only, not
# the tests) and starts it. Needs a display; the script returns when the program's window is closed.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
BUILD_TARGET=korvella ./scripts/build.sh
exec ./build/bin/korvella "$@"
