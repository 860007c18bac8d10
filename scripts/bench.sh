#!/bin/sh
# Builds the benchmarks (Release, build-bench), builds the real question bank
# from ../shared/data/pdd-ab into a temporary folder, starts a throw-away
# PostgreSQL server for the classroom case, runs every benchmark and prints
# one table: figure, floor measured in the same run, ratio, goal.
# Usage: scripts/bench.sh [ruvex-bench options, e.g. --repetitions 15]
set -e
src=$(cd "$(dirname "$0")/.." && pwd)
build="$src/build-bench"
dataset="$src/../shared/data/pdd-ab"
"$src/scripts/deps.sh" libbenchmark-dev
launcher=""
command -v ccache >/dev/null 2>&1 && launcher="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRUVEX_BENCH=ON $launcher >/dev/null
cmake --build "$build" --parallel "${BENCH_JOBS:-4}" --target ruvex-bench ruvex-calibration ruvex-bank ruvex-storechild \
    ruvex-web ruvex-webload >&2

work=$(mktemp -d "${TMPDIR:-/tmp}/ruvex-bench.XXXXXX")
pg=$(mktemp -d "${TMPDIR:-/tmp}/ruvex-bench-pg.XXXXXX")
trap '"$src/scripts/pgserver.sh" stop "$pg"; rm -rf "$work"' EXIT
trap 'exit 130' INT TERM
# A throw-away PostgreSQL server for the classroom case, when the binaries are there.
if server=$("$src/scripts/pgserver.sh" start "$pg" 2>/dev/null); then
    set -- --server "$server" "$@"
    webserver=$server
else
    echo "SKIPPED: no PostgreSQL server binaries; the classroom case runs on the file only." >&2
fi
export QT_QPA_PLATFORM=offscreen
if [ -d "$dataset/questions/A_B/tickets" ] && [ -d "$dataset/images/A_B" ]; then
    dataset=$(cd "$dataset" && pwd)
    mkdir -p "$work/bank"
    echo "Building the real bank from $dataset ..." >&2
    # The signs and markings, a data set of their own beside it, go into the
    # same bank (the signs' search is timed on it): both copied into one
    # folder (the import takes no link out of its data set).
    signs="$dataset/../pdd-signs"
    banked="$dataset"
    if [ -d "$signs/signs" ]; then
        banked="$work/dataset"
        mkdir -p "$banked/images"
        for part in "$dataset"/*; do [ "${part##*/}" = images ] || cp -r "$part" "$banked/"; done
        cp -r "$dataset"/images/* "$signs"/images/* "$banked/images/"
        for part in signs markup; do [ ! -d "$signs/$part" ] || cp -r "$signs/$part" "$banked/$part"; done
    fi
    if ! "$build/tools/ruvex-bank" import "$banked" "$work/bank/ruvex.mdb" >"$work/import.log" 2>&1; then
        cat "$work/import.log" >&2
        exit 1
    fi
    set -- --bank "$work/bank/ruvex.mdb" --dataset "$dataset" "$@"
else
    echo "SKIPPED: the data set $dataset is absent, so start-up, question display," >&2
    echo "bank import and memory do not run; the rest run on a generated bank." >&2
fi
"$build/bench/ruvex-bench" --work "$work/run" "$@"
# How far the chance of passing can be trusted: a measure, not a timing.
"$build/bench/ruvex-calibration" --learners "${CALIBRATION_LEARNERS:-3000}"
# The web service under load: learners answering at once in browsers (WEBLOAD_LEARNERS, WEBLOAD_SECONDS).
if [ -n "$webserver" ]; then
    "$build/bench/ruvex-webload" --server "$webserver" --web "$build/web/ruvex-web" --tool "$build/tools/ruvex-bank" \
        --learners "${WEBLOAD_LEARNERS:-300}" --seconds "${WEBLOAD_SECONDS:-60}"
else
    echo "SKIPPED: no PostgreSQL server binaries; the web service's load does not run." >&2
fi
