#!/bin/sh
# The web service on the demonstration bank: builds what is missing, starts a
# throw-away PostgreSQL (in a temporary folder, which the server's own user
# can reach) with the bank and a learner without a password, starts
# ruvex-web (its messages in FOLDER/web.log), and prints its address, the
# learner and her one-time sign-in code, one a line. Ctrl+C stops everything
# it started.
# Usage: scripts/web-demo.sh [FOLDER]   (default: ~/ruvex-web-demo; RUVEX_BUILD_DIR: the build folder)
set -e
src=$(cd "$(dirname "$0")/.." && pwd)
work=${1:-$HOME/ruvex-web-demo}
build=${RUVEX_BUILD_DIR:-$src/build}
learner='Вера'
"$src/scripts/deps.sh" >&2
[ -f "$build/build.ninja" ] || cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >&2
cmake --build "$build" --target ruvex-web ruvex-bank >&2
mkdir -p "$work"
work=$(cd "$work" && pwd)
pg=$(mktemp -d "${TMPDIR:-/tmp}/ruvex-web-demo.XXXXXX")
web=""
stop() {
    [ -z "$web" ] || { kill "$web" 2>/dev/null || true; wait "$web" 2>/dev/null || true; }
    "$src/scripts/pgserver.sh" stop "$pg"
}
trap stop EXIT
trap 'exit 130' INT TERM
owner=$("$src/scripts/pgserver.sh" start "$pg")
tool="$build/tools/ruvex-bank"
"$tool" create --demo "$owner" >&2
# The throw-away server's password file gives every role but the owner this one.
echo 'ruvex-test' | "$tool" web-service "$owner" >&2
echo | "$tool" learner add "$owner" "$learner" >&2
code=$("$tool" learner code "$owner" "$learner")
out="$work/web.out"
: >"$out"
"$build/web/ruvex-web" --port 0 --server "$(echo "$owner" | sed 's/user=[^ ]*/user=ruvex_web/')" >"$out" 2>"$work/web.log" &
web=$!
while [ ! -s "$out" ]; do
    kill -0 "$web" 2>/dev/null || { echo "ruvex-web did not start" >&2; exit 1; }
    sleep 0.1
done
head -n 1 "$out"
echo "Ученик: $learner"
echo "Код: $code"
wait "$web"
