#!/bin/sh
# Builds the Debian packages ruvex_<version>_<arch>.deb (the programs) and
# ruvex-data_<version>_all.deb (the banks) in the current folder. With a data
# set folder (a checkout of the public ticket data set) the banks are its
# categories A_B and C_D; without one, the demonstration bank only.
# Usage: scripts/package.sh [DATASET_DIR]
set -e
src=$(cd "$(dirname "$0")/.." && pwd)
build="$src/build-package"
"$src/scripts/deps.sh"
dataset=""
if [ -n "$1" ]; then
    [ -d "$1/questions" ] || { echo "$1: no questions/ folder: not the data set" >&2; exit 2; }
    dataset=$(cd "$1" && pwd)
fi
# Debian's hardening flags, all of them, as a package built by dpkg-buildpackage gets them.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
export CFLAGS="$(dpkg-buildflags --get CFLAGS)" CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
export LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DRUVEX_DATASET="$dataset" >/dev/null
cmake --build "$build" --parallel "$(nproc 2>/dev/null || echo 2)" --target ruvex ruvex-bank banks compressed
(cd "$build" && cpack -G DEB -B "$build/package" >/dev/null)
cp "$build"/package/ruvex_*.deb "$build"/package/ruvex-data_*.deb .
ls ruvex_*.deb ruvex-data_*.deb
