#!/bin/sh
# Runs a test program against the test server; skips (77) without one.
if [ -z "$RUVEX_TEST_PG" ]; then
    echo "skipped: no PostgreSQL server for the tests (RUVEX_TEST_PG); scripts/test.sh starts one"
    exit 77
fi
exec "$@"
