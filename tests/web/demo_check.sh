#!/bin/sh
# scripts/web-demo.sh as a person runs it: three lines (the address, the
# learner, her code), the code signs her in, and Ctrl+C (SIGINT) stops the
# service and the server it started. Skips (77) without PostgreSQL's binaries.
# Usage: demo_check.sh SOURCE_DIR BUILD_DIR
set -e
src=$1
build=$2
ls /usr/lib/postgresql/*/bin/initdb >/dev/null 2>&1 || { echo "skipped: no PostgreSQL server binaries"; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/ruvex-webdemo.XXXXXX")
demo=""
fail() { echo "FAIL: $*" >&2; [ ! -f "$work/err" ] || tail -20 "$work/err" >&2; exit 1; }
finish() {
    [ -z "$demo" ] || { kill "$demo" 2>/dev/null || true; wait "$demo" 2>/dev/null || true; }
    rm -rf "$work"
}
trap finish EXIT
# As from a terminal: SIGINT not ignored, as it would be for a job started with &.
RUVEX_BUILD_DIR="$build" python3 -c 'import os, signal, sys
signal.signal(signal.SIGINT, signal.SIG_DFL)
os.execv(sys.argv[1], sys.argv[1:])' "$src/scripts/web-demo.sh" "$work/demo" >"$work/out" 2>"$work/err" &
demo=$!
for _ in $(seq 600); do
    [ "$(wc -l <"$work/out")" -ge 3 ] && break
    kill -0 "$demo" 2>/dev/null || fail "the demo ended before its three lines"
    sleep 0.2
done
[ "$(wc -l <"$work/out")" -eq 3 ] || fail "not three lines: $(cat "$work/out")"
url=$(sed -n 1p "$work/out")
# The demo's server, from the service's own command line.
pg=$(ps -o args= --ppid "$demo" | sed -n 's#.*host=\([^ ]*ruvex-web-demo[^ ]*\) .*#\1#p' | head -n 1)
[ -n "$pg" ] || fail "no server of the demo's found"
echo "$url" | grep -Eq '^http://127\.0\.0\.1:[0-9]+/$' || fail "the address line: $url"
sed -n 2p "$work/out" | grep -Eq '^Ученик: .+$' || fail "the learner line: $(sed -n 2p "$work/out")"
code=$(sed -n 's/^Код: //p' "$work/out")
[ -n "$code" ] || fail "the code line: $(sed -n 3p "$work/out")"
curl -s -c "$work/jar" -o "$work/form.html" "${url}vhod/kod"
token=$(sed -n 's/.*name="csrf" value="\([^"]*\)".*/\1/p' "$work/form.html")
[ "$(curl -s -b "$work/jar" -o /dev/null -w '%{http_code} %{redirect_url}' --data "kod=$code&csrf=$token" "${url}vhod/kod")" = \
    "303 ${url}vhod/parol" ] || fail "the code did not sign her in"
kill -INT "$demo"
for _ in $(seq 100); do kill -0 "$demo" 2>/dev/null || break; sleep 0.1; done
! kill -0 "$demo" 2>/dev/null || fail "the demo goes on after Ctrl+C"
wait "$demo" 2>/dev/null || true
demo=""
! curl -s -o /dev/null "$url" || fail "the service goes on after Ctrl+C"
[ -z "$(ls -d "${TMPDIR:-/tmp}"/ruvex-web-demo.* 2>/dev/null | grep -F "$pg")" ] || fail "the server's folder is left after Ctrl+C"
echo "the demo: three lines, the code signs in, Ctrl+C stops it all"
