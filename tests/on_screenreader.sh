#!/bin/sh
# Runs a test program as a screen reader would meet it: its own session bus
# with the accessibility bus on it, and a real X server (tests/on_wm.sh);
# skips (77) without them.
for tool in dbus-run-session /usr/libexec/at-spi-bus-launcher; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "skipped: no $tool (scripts/deps.sh installs it)"
        exit 77
    fi
done
here=$(dirname "$0")
exec dbus-run-session -- sh -c '
    /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
    launcher=$!
    trap "kill $launcher 2>/dev/null" EXIT
    i=0
    while ! dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
            string:org.a11y.Bus 2>/dev/null | grep -q true && [ $i -lt 50 ]; do
        sleep 0.1
        i=$((i + 1))
    done
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 sh "$0" "$@"
' "$here/on_wm.sh" "$@"
