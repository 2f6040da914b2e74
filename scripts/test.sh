#!/usr/bin/env bash
# Installs the dependencies, builds build/ and runs the whole test suite. Options (before any ctest
# arguments):
#   --sanitize   the same suite built with AddressSanitizer and UndefinedBehaviorSanitizer, in build-sanitize/
#   --fuzz       the libFuzzer targets (clang) in build-fuzz/, FUZZ_SECONDS each (default 5), under ctest -L fuzz
# The suite and the sanitizer suite run inside a throw-away PostgreSQL cluster started by Debian's pg_virtualenv
# (it works as root too), so the store's and the screens' suites run against the file and against a server
# (ctest label "server"), TLS turned on with a test authority (tests/server_tls.sh). When no server can be started
# the server suites are skipped with a line saying so; on CI (CI=true) that is a failure.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=suite
case "${1:-}" in
  --sanitize) mode=sanitize; shift ;;
  --fuzz) mode=fuzz; shift ;;
esac
./scripts/install-deps.sh
export QT_QPA_PLATFORM=offscreen

# ctest with a throw-away server: a cluster in a temporary folder on a free port (several runs on one machine
# do not meet), fsync off (it is thrown away). The cluster is gone when ctest ends.
ctest_with_server() {
  local started
  started=$(mktemp)
  rm -f "$started"
  local port
  for _ in $(seq 1 50); do
    port=$((20000 + RANDOM % 30000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then break; fi
  done
  local status=0
  if command -v pg_virtualenv >/dev/null 2>&1; then
    pg_virtualenv -t -c "-p $port" -o fsync=off -o synchronous_commit=off -o full_page_writes=off -o max_connections=200 \
      sh -c 'touch "$0"; KORVELLA_TEST_SERVER_TLS=$(tests/server_tls.sh || true); export KORVELLA_TEST_SERVER_TLS
             status=0; KORVELLA_TEST_SERVER_URI="dbname=postgres sslmode=disable gssencmode=disable" ctest "$@" || status=$?
             [ -z "$KORVELLA_TEST_SERVER_TLS" ] || rm -rf "$KORVELLA_TEST_SERVER_TLS"; exit $status' "$started" "$@" || status=$?
  fi
  if [ -e "$started" ]; then
    rm -f "$started"
    return $status
  fi
  echo "No PostgreSQL test server could be started (pg_virtualenv from postgresql-common)."
  if [ "${CI:-}" = true ]; then
    return 1
  fi
  echo "The server suites (label \"server\") are skipped."
  ctest "$@"
}

case "$mode" in
  suite)
    ./scripts/build.sh
    ctest_with_server --test-dir "${BUILD_DIR:-build}" --output-on-failure "$@"
    ;;
  sanitize)
    BUILD_DIR=build-sanitize ./scripts/build.sh -DKORVELLA_SANITIZE=ON
    ctest_with_server --test-dir build-sanitize --output-on-failure "$@"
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
