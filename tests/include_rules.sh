#!/bin/sh
# Which folder may include which: data/ knows no window, the kit of window
# helpers knows nothing above it, and only start-up reaches the windows.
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
refuse "kit/*.h kit/*.cpp" "app|users|practice" "the kit includes what uses it:"
refuse "users/*.h users/*.cpp practice/*.h practice/*.cpp" "app" "a window includes the entry point:"
refuse "practice/*.h practice/*.cpp" "users" "practice includes the user list's windows:"
refuse "tools/*.h tools/*.cpp" "app|kit|users|practice" "the bank tool includes a window:"
refuse "app/main.cpp app/application.h app/application.cpp app/splash.h app/splash.cpp" "users|practice" \
    "an entry-point file other than start-up includes a window:"
exit $failed
