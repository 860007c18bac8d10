#!/bin/sh
# The sources keep the style of .clang-format (Debian's clang-format 14).
top=${1:-$(dirname "$0")/..}
cd "$top" || exit 2
command -v clang-format >/dev/null 2>&1 || { echo "clang-format missing: skipped"; exit 77; }
if git rev-parse --git-dir >/dev/null 2>&1; then
    files=$(git ls-files '*.cpp' '*.h')
else
    files=$(find . -name '*.cpp' -o -name '*.h' | grep -v '^./build')
fi
# shellcheck disable=SC2086
out=$(clang-format --dry-run $files 2>&1 | grep 'warning:' | cut -d: -f1 | sort -u)
if [ -n "$out" ]; then
    echo "not in the style of .clang-format (clang-format -i FILE):"
    echo "$out"
    exit 1
fi
