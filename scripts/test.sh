#!/bin/sh
# Builds everything and runs every test: once as built, once under
# AddressSanitizer and UndefinedBehaviorSanitizer. A throw-away PostgreSQL
# server runs for the tests that need one (RUVEX_TEST_PG), stopped at the
# end whatever the outcome.
set -e
src=$(cd "$(dirname "$0")/.." && pwd)
"$src/scripts/deps.sh"
jobs=$(nproc 2>/dev/null || echo 2)
pg=$(mktemp -d "${TMPDIR:-/tmp}/ruvex-pg.XXXXXX")
trap '"$src/scripts/pgserver.sh" stop "$pg"' EXIT
trap 'exit 130' INT TERM
if RUVEX_TEST_PG=$("$src/scripts/pgserver.sh" start "$pg"); then
    export RUVEX_TEST_PG
else
    echo "no PostgreSQL server for the tests: those that need one skip" >&2
fi
cmake -S "$src" -B "$src/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRUVEX_WERROR=ON >/dev/null
cmake --build "$src/build"
ctest --test-dir "$src/build" --output-on-failure -j "$jobs"
# The cases that did not run here and why (a real data set absent, no server):
# ctest names only whole programs skipped.
grep -h '^SKIP   : ' "$src/build/Testing/Temporary/LastTest.log" | sed 's/^SKIP   : /skipped: /' | sort -u || true
"$src/scripts/sanitize.sh"
