#!/bin/sh
# Builds everything and runs every test: once as built, once under
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -e
src=$(cd "$(dirname "$0")/.." && pwd)
"$src/scripts/deps.sh"
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S "$src" -B "$src/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$src/build"
ctest --test-dir "$src/build" --output-on-failure -j "$jobs"
"$src/scripts/sanitize.sh"
