#!/bin/sh
# Runs a test program on a real X server with a window manager (Xvfb and
# openbox, each on a display of its own); skips (77) without them.
for tool in Xvfb openbox; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "skipped: no $tool (scripts/deps.sh installs it)"
        exit 77
    fi
done
tmp=$(mktemp -d "${TMPDIR:-/tmp}/ruvex-x.XXXXXX")
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
xvfb=$!
wm=""
trap 'kill $wm $xvfb 2>/dev/null; wait 2>/dev/null; rm -rf "$tmp"' EXIT
trap 'exit 130' INT TERM
i=0
while [ ! -s "$tmp/display" ] && [ $i -lt 100 ]; do
    sleep 0.1
    i=$((i + 1))
done
if [ ! -s "$tmp/display" ]; then
    echo "skipped: Xvfb did not start"
    cat "$tmp/xvfb.log"
    exit 77
fi
DISPLAY=:$(head -n 1 "$tmp/display")
export DISPLAY
# Windows mapped before the manager runs would go unframed.
openbox --sm-disable --startup "touch $tmp/wm-ready" >"$tmp/wm.log" 2>&1 &
wm=$!
i=0
while [ ! -e "$tmp/wm-ready" ] && [ $i -lt 100 ]; do
    sleep 0.1
    i=$((i + 1))
done
QT_QPA_PLATFORM=xcb "$@"
