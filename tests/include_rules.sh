#!/bin/sh
# Which folder may include which: data/ knows no window, the core of rules
# (the ruvexcore target's files) knows only data/ and itself, the kit of
# window helpers knows nothing above it, and only start-up reaches the windows
# and the global data module.
top=${1:-$(dirname "$0")/..}
cd "$top" || exit 2
failed=0
refuse() { # folder-or-files, forbidden include prefixes (a regex), reason
    hits=$(grep -n -E "^[[:space:]]*#[[:space:]]*include[[:space:]]+\"($2)/" $1 2>/dev/null)
    if [ -n "$hits" ]; then
        printf '%s\n%s\n' "$3" "$hits"
        failed=1
    fi
}
refuse "data/*.h data/*.cpp" "app|kit|users|practice" "data/ includes a window or the kit:"
# The core's files, as the build lists them.
core=$(sed -n '/^add_library(ruvexcore /,/)/p' CMakeLists.txt | grep -o -E '[a-z]+/[a-z]+\.(h|cpp)')
if [ -z "$core" ]; then
    echo "the core's file list is not found in CMakeLists.txt"
    failed=1
fi
outside=$(for file in $core; do
    grep -o -E '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[^"]+"' "$file" | sed 's/.*"\(.*\)"/\1/' |
        while read -r included; do
            case $included in
            data/*) ;;
            *) echo "$core" | grep -q -x -F "$included" || echo "$file: $included" ;;
            esac
        done
done)
if [ -n "$outside" ]; then
    printf '%s\n%s\n' "the core includes what is neither data/ nor the core:" "$outside"
    failed=1
fi
refuse "kit/*.h kit/*.cpp" "app|users|practice" "the kit includes what uses it:"
refuse "users/*.h users/*.cpp practice/*.h practice/*.cpp" "app" "a window includes the entry point:"
refuse "practice/*.h practice/*.cpp" "users" "practice includes the user list's windows:"
refuse "tools/*.h tools/*.cpp" "app|kit|users|practice" "the bank tool includes a window:"
refuse "app/main.cpp app/application.h app/application.cpp app/splash.h app/splash.cpp" "users|practice" \
    "an entry-point file other than start-up includes a window:"
# The data module reaches a window through its constructor: the global is
# start-up's alone (and its test's, which sees it cleared).
named=$(grep -n -w -r --include='*.h' --include='*.cpp' dmMain data kit users practice tools web tests bench fuzz \
    2>/dev/null | grep -v -e '^tests/tst_startup\.cpp:' -e '"dmMain"')
if [ -n "$named" ]; then
    printf '%s\n%s\n' "a file outside app/ names the global data module:" "$named"
    failed=1
fi
exit $failed
