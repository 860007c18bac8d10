#!/bin/sh
# The Debian package: CPack writes ruvex_<version>_<arch>.deb from the build,
# lintian finds no error in it (its warnings are in docs/packaging.md), the
# programs land in /usr/bin, and no maintainer script touches a learner's
# files on removal.
# Usage: package_check.sh BUILD_DIR
set -e
build=$1
out=$(mktemp -d "${TMPDIR:-/tmp}/ruvex-package.XXXXXX")
trap 'rm -rf "$out"' EXIT INT TERM
cpack --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 || { cat "$out/cpack.log"; exit 1; }
deb=$(ls "$out"/ruvex_*_*.deb)
case "$(basename "$deb")" in
ruvex_[0-9]*_$(dpkg --print-architecture).deb) ;;
*) echo "unexpected package name: $deb"; exit 1 ;;
esac
dpkg-deb -f "$deb" Package Section Maintainer Depends | grep -q '^Section: education$'
dpkg-deb -c "$deb" | grep -q ' \./usr/bin/ruvex$'
dpkg-deb -c "$deb" | grep -q ' \./usr/share/applications/ru.kestrov.ruvex.desktop$'
# The control files are the package's description and checksums only.
controls=$(dpkg-deb -I "$deb" | awk '/^ +[0-9]+ bytes, +[0-9]+ lines/ {print $NF}' | sort | tr '\n' ' ')
[ "$controls" = "control md5sums " ] || { echo "unexpected control files: $controls"; exit 1; }
lintian --tag-display-limit 0 "$deb" >"$out/lintian.log" 2>&1 || true
if grep -q '^E: ' "$out/lintian.log"; then
    cat "$out/lintian.log"
    exit 1
fi
grep '^W: ' "$out/lintian.log" || true
echo "package: $(basename "$deb"), lintian without errors"
