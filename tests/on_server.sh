#!/bin/sh
# Runs one test executable against a PostgreSQL server: the one scripts/test.sh started with pg_virtualenv
# (KORVELLA_TEST_SERVER_URI, a libpq connection string of a database the tests may create databases from).
# Without one the test is skipped with a line saying so, and fails on CI (CI=true), where a server must run.
if [ -z "${KORVELLA_TEST_SERVER_URI:-}" ]; then
  if [ "${CI:-}" = true ]; then
    echo "FAIL: no PostgreSQL test server (KORVELLA_TEST_SERVER_URI is not set; scripts/test.sh starts one)"
    exit 1
  fi
  echo "SKIPPED: no PostgreSQL test server; scripts/test.sh starts one with pg_virtualenv"
  exit 77
fi
KORVELLA_TEST_SERVER="$KORVELLA_TEST_SERVER_URI"
export KORVELLA_TEST_SERVER
exec "$@"
