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
. "$here/database.sh"
export RUVEX_WEB="$web" RUVEX_BANK="$tool" RUVEX_OWNER="$owner" RUVEX_SERVICE="$service" RUVEX_CHROMIUM="$browser"
[ $# -gt 0 ] || set -- "$here"/*.mjs
status=0
for t in "$@"; do
    case "$t" in */lib.mjs) continue ;; esac
    echo "== $(basename "$t")"
    node --test "$t" || status=1
done
exit $status
