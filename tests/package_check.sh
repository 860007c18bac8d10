#!/bin/sh
# The Debian packages: CPack writes ruvex_<version>_<arch>.deb and
# ruvex-data_<version>_all.deb from the build in one run, lintian finds no
# error in either (its warnings are in docs/packaging.md), the
# programs land in /usr/bin, and no maintainer script touches a learner's
# files on removal.
# Usage: package_check.sh BUILD_DIR
set -e
build=$1
out=$(mktemp -d "${TMPDIR:-/tmp}/ruvex-package.XXXXXX")
trap 'rm -rf "$out"' EXIT INT TERM
cpack --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 || { cat "$out/cpack.log"; exit 1; }
deb=$(ls "$out"/ruvex_*_*.deb)
data=$(ls "$out"/ruvex-data_*_*.deb)
case "$(basename "$deb") $(basename "$data")" in
"ruvex_"[0-9]*"_$(dpkg --print-architecture).deb ruvex-data_"[0-9]*"_all.deb") ;;
*) echo "unexpected package names: $deb $data"; exit 1 ;;
esac
version=$(dpkg-deb -f "$deb" Version)
dpkg-deb -f "$deb" Section | grep -q '^education$'
dpkg-deb -f "$deb" Depends | grep -q "ruvex-data (= $version)"
dpkg-deb -f "$data" Architecture | grep -q '^all$'
dpkg-deb -c "$deb" >"$out/programs.list"
dpkg-deb -c "$data" >"$out/data.list"
grep -q ' \./usr/bin/ruvex$' "$out/programs.list"
grep -q ' \./usr/share/applications/ru.kestrov.ruvex.desktop$' "$out/programs.list"
# The banks are in the data package only.
grep -q ' \./usr/share/ruvex/A_B/ruvex.mdb$' "$out/data.list"
! grep -q '/usr/share/ruvex/' "$out/programs.list" || { echo "a bank in the programs' package"; exit 1; }
for package in "$deb" "$data"; do
    # The control files are the package's description and checksums only.
    controls=$(dpkg-deb -I "$package" | awk '/^ +[0-9]+ bytes, +[0-9]+ lines/ {print $NF}' | sort | tr '\n' ' ')
    [ "$controls" = "control md5sums " ] || { echo "unexpected control files in $package: $controls"; exit 1; }
    lintian --tag-display-limit 0 "$package" >"$out/lintian.log" 2>&1 || true
    if grep -q '^E: ' "$out/lintian.log"; then
        cat "$out/lintian.log"
        exit 1
    fi
    grep '^W: ' "$out/lintian.log" || true
done
echo "packages: $(basename "$deb") and $(basename "$data"), lintian without errors"
