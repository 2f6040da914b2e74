#!/usr/bin/env bash
# Installs the dependencies, builds the program into build/ and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh
exec ./build/bin/korvella "$@"
