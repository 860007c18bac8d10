#!/bin/sh
# Builds the program, writes the demonstration bank into a working folder
# outside the source tree and starts the program there.
# Usage: scripts/demo.sh [working folder]   (default: ~/ruvex-demo)
set -e
src=$(cd "$(dirname "$0")/.." && pwd)
work=${1:-$HOME/ruvex-demo}
"$src/scripts/deps.sh"
cmake -S "$src" -B "$src/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$src/build" --target ruvex ruvex-bank
mkdir -p "$work"
[ -f "$work/ruvex.mdb" ] || "$src/build/tools/ruvex-bank" create --demo "$work/ruvex.mdb"
cd "$work"
if [ -z "$DISPLAY" ] && [ -z "$WAYLAND_DISPLAY" ]; then
    echo "No display: starting the program under Xvfb" >&2
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$src/build/ruvex"
fi
exec "$src/build/ruvex"
