#!/bin/sh
# Installs the Debian packages that building, running and testing need,
# when they are missing (with sudo when not root). Debian's qt6-speech-dev
# needs qt6-declarative-dev for its CMake files without depending on it.
set -e
packages="cmake ninja-build g++ qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite qt6-image-formats-plugins qt6-translations-l10n
qt6-charts-dev qt6-svg-dev qt6-speech-dev qt6-declarative-dev qt6-speech-speechd-plugin speech-dispatcher speech-dispatcher-espeak-ng libqt6opengl6-dev libsqlite3-dev libjpeg-dev zlib1g-dev poppler-utils desktop-file-utils appstream shared-mime-info libglib2.0-bin lintian groff-base dpkg-dev debhelper fakeroot file postgresql libqt6sql6-psql libpq-dev pkg-config libgl1-mesa-dev fonts-liberation2 fonts-dejavu-core xvfb xauth openbox at-spi2-core dbus-daemon dbus-bin clang-format git libcpp-httplib-dev chromium nginx openssl curl $*"
missing=""
for p in $packages; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
# Node's package manager for the browser tests' driver; a Node from
# elsewhere brings its own.
command -v npm >/dev/null 2>&1 || missing="$missing nodejs npm"
if [ -n "$missing" ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    echo "Installing:$missing"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing
fi
# The browser tests' driver, as the lockfile pins it; without the registry
# those tests skip.
web=$(cd "$(dirname "$0")/../tests/web" && pwd)
if [ ! -f "$web/node_modules/playwright-core/package.json" ]; then
    (cd "$web" && timeout 300 npm ci --no-audit --no-fund --loglevel=error) ||
        echo "npm could not install the browser tests' driver: those tests skip" >&2
fi
