#!/bin/sh
# Builds one libFuzzer target (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, in build-fuzz) and runs it:
#
#     scripts/fuzz.sh TARGET [SECONDS]     (default 300 seconds)
#
# TARGET: ruvexformat  the ".ruvex" reader
#         userfile     the ".ruvex" import into a database, in its transaction
#         jpeg         the question picture's JPEG decoding
#         ticketfile   the bank importer's ticket files
#
# The corpus grows in build-fuzz/corpus/TARGET, seeded from fuzz/corpus/TARGET;
# a failing input lands in build-fuzz/findings/TARGET/. Replay one with
#     build-fuzz/fuzz/fuzz_TARGET FILE
# and keep it as a regression input under tests/data/fuzz/TARGET/.
# Further libFuzzer options may follow the seconds.
set -e
src=$(cd "$(dirname "$0")/.." && pwd)
target=$1
seconds=${2:-300}
[ $# -ge 2 ] && shift 2 || shift $#
case "$target" in
ruvexformat | userfile | jpeg | ticketfile) ;;
*)
    echo "usage: scripts/fuzz.sh ruvexformat|userfile|jpeg|ticketfile [SECONDS] [libFuzzer options]" >&2
    exit 2
    ;;
esac
"$src/scripts/deps.sh" clang libclang-rt-14-dev
build=${RUVEX_FUZZ_BUILD:-$src/build-fuzz}
jobs=${RUVEX_JOBS:-$(nproc 2>/dev/null || echo 2)}
CC=clang CXX=clang++ cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DRUVEX_FUZZ=ON -DRUVEX_SANITIZE=ON \
    -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
cmake --build "$build" --parallel "$jobs" --target "fuzz_$target"

corpus=$build/corpus/$target
findings=$build/findings/$target
mkdir -p "$corpus" "$findings"
# Scratch databases on a memory file system where there is one.
[ -d /dev/shm ] && [ -w /dev/shm ] && export TMPDIR=/dev/shm

options="-max_total_time=$seconds -print_final_stats=1 -artifact_prefix=$findings/"
leaks=1
case "$target" in
ruvexformat) options="$options -max_len=4096 -dict=$src/fuzz/ruvex.dict" ;;
userfile)
    # Errors unwind through Qt's signal frames, which leave small Qt
    # bookkeeping behind: leak checking would only report that.
    options="$options -max_len=4096 -dict=$src/fuzz/ruvex.dict"
    leaks=0
    ;;
jpeg) options="$options -max_len=8192 -dict=$src/fuzz/jpeg.dict" ;;
ticketfile) options="$options -max_len=20000 -dict=$src/fuzz/ticketfile.dict" ;;
esac
ASAN_OPTIONS="detect_leaks=$leaks:abort_on_error=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}" \
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    "$build/fuzz/fuzz_$target" $options "$@" "$corpus" "$src/fuzz/corpus/$target"
