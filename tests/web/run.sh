#!/bin/sh
# The browser tests of ruvex-web: a database of their own on the test server
# (RUVEX_TEST_PG) with the demonstration bank and the service's role, then
# each *.mjs under node (each starts the services it needs, lib.mjs).
# Skips (77) without a server, a browser or the driver npm installs.
# Usage: run.sh RUVEX_WEB RUVEX_BANK [TEST.mjs ...]
set -e
web=$1
tool=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
[ -n "$RUVEX_TEST_PG" ] || { echo "skipped: no PostgreSQL server for the tests (RUVEX_TEST_PG)"; exit 77; }
[ -f "$here/node_modules/playwright-core/package.json" ] ||
    { echo "skipped: playwright-core not installed (npm could not reach the registry; scripts/deps.sh)"; exit 77; }
browser=${RUVEX_CHROMIUM:-/usr/bin/chromium}
[ -x "$browser" ] || { echo "skipped: no browser at $browser (Debian's chromium)"; exit 77; }
tag=$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')
db=ruvex_web$tag
admin=$(echo "$RUVEX_TEST_PG" | sed "s/dbname=[^ ]*/dbname=ruvex/")
owner=$(echo "$RUVEX_TEST_PG" | sed "s/dbname=[^ ]*/dbname=$db/")
cleanup() {
    roles=$(psql -Atq "$owner" -c "SELECT Rol FROM Users WHERE Rol IS NOT NULL" 2>/dev/null || true)
    psql -q "$admin" -c "DROP DATABASE IF EXISTS $db WITH (FORCE)" >/dev/null 2>&1 || true
    for r in $roles; do psql -q "$admin" -c "DROP ROLE IF EXISTS $r" >/dev/null 2>&1 || true; done
}
trap cleanup EXIT
trap 'exit 130' INT TERM
psql -q "$admin" -c "CREATE DATABASE $db" >/dev/null
"$tool" create --demo "$owner" >/dev/null 2>&1
# Role names are the server's: this run's far from the other tests'.
psql -q "$owner" -c "ALTER TABLE Users ALTER COLUMN ID RESTART WITH $((tag % 100000000 * 10 + 7))" >/dev/null
echo 'ruvex-test' | "$tool" web-service "$owner" >/dev/null 2>&1
export RUVEX_WEB="$web" RUVEX_BANK="$tool" RUVEX_OWNER="$owner" RUVEX_CHROMIUM="$browser"
export RUVEX_SERVICE=$(echo "$owner" | sed "s/user=[^ ]*/user=ruvex_web/")
[ $# -gt 0 ] || set -- "$here"/*.mjs
status=0
for t in "$@"; do
    case "$t" in */lib.mjs) continue ;; esac
    echo "== $(basename "$t")"
    node --test "$t" || status=1
done
exit $status
