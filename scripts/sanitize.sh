#!/bin/sh
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer
# (build-asan, -O1) and runs every test there. Any report fails the run.
# Leak checking is off here: see docs/robustness.md; what is suppressed and
# why: scripts/asan-suppressions.txt.
set -e
src=$(cd "$(dirname "$0")/.." && pwd)
build=${RUVEX_ASAN_BUILD:-$src/build-asan}
jobs=${RUVEX_JOBS:-$(nproc 2>/dev/null || echo 2)}
cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
    -DRUVEX_SANITIZE=ON "$@" >/dev/null
cmake --build "$build" --parallel "$jobs"
ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:strict_string_checks=1:detect_invalid_pointer_pairs=0:suppressions=$src/scripts/asan-suppressions.txt" \
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    ctest --test-dir "$build" --output-on-failure -j "$jobs"
