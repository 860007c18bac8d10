#!/bin/sh
# The Debian packages as a distribution takes them: scripts/package.sh builds
# the programs' source package (ruvex, ruvex-bank and their debug symbols)
# and the banks' (ruvex-data) twice, in two folders of different paths, and
# both builds give the same bytes; lintian finds no error in any source or
# binary package (its warnings are in docs/packaging.md); the banks are in
# the data package only, its version the data set's release, and the
# programs ask for any bank from the oldest they read; no maintainer script
# touches a learner's files on removal.
# Usage: package_check.sh SOURCE_DIR [DATASET_DIR]   (RUVEX_REAL_BANK, when set, names the data set)
set -e
export LC_ALL=C.UTF-8
src=$(cd "$1" && pwd)
dataset=${RUVEX_REAL_BANK:-$2}
out=$(mktemp -d "${TMPDIR:-/tmp}/ruvex-package.XXXXXX")
trap 'rm -rf "$out"' EXIT INT TERM
arch=$(dpkg --print-architecture)
build() { # folder, then package.sh's arguments
    name=$1
    shift
    mkdir -p "$out/$name"
    (cd "$out/$name" && RUVEX_PACKAGE_DIR="$out/work/$name" "$src/scripts/package.sh" "$@" >"$out/$name.log" 2>&1) ||
        { tail -40 "$out/$name.log"; exit 1; }
}
build one
build "another/two"
for file in "$out"/one/*.deb; do
    cmp -s "$file" "$out/another/two/$(basename "$file")" || { echo "two builds differ: $(basename "$file")"; exit 1; }
done
cd "$out/one"
version=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)
grep -q "^project(Ruvex VERSION $version " "$src/CMakeLists.txt" || { echo "debian/changelog is not at $version"; exit 1; }
floor=$(sed -n 's/.*ruvex-data (>= \([^)]*\)).*/\1/p' "$src/debian/control")
oldest=${floor%\~}
# The demonstration bank sorts below the real release it stands for, so apt
# upgrades a school from it, and still meets the programs' floor.
dpkg --compare-versions "$oldest~demo" lt "$oldest" && dpkg --compare-versions "$oldest~demo" ge "$floor"
expected="ruvex-bank-dbgsym_${version}_$arch.deb ruvex-bank_${version}_$arch.deb ruvex-data_$oldest~demo_all.deb \
ruvex-dbgsym_${version}_$arch.deb ruvex-web-dbgsym_${version}_$arch.deb ruvex-web_${version}_$arch.deb \
ruvex_${version}_$arch.deb "
[ "$(ls ./*.deb | sed 's#^\./##' | tr '\n' ' ')" = "$expected" ] ||
    { echo "unexpected packages: $(ls ./*.deb)"; exit 1; }
deb=ruvex_${version}_$arch.deb
tool=ruvex-bank_${version}_$arch.deb
web=ruvex-web_${version}_$arch.deb
data=ruvex-data_$oldest~demo_all.deb
dpkg-deb -f "$deb" Section | grep -q '^education$'
dpkg-deb -f "$tool" Section | grep -q '^admin$'
dpkg-deb -f "$deb" Depends | grep -qF "ruvex-data (>= $floor)"
dpkg-deb -f "$deb" Depends | grep -q "qt6-translations-l10n"
dpkg-deb -f "$deb" Homepage | grep -q '^https://'
grep -q "set(RUVEX_HOMEPAGE \"$(dpkg-deb -f "$deb" Homepage)\")" "$src/CMakeLists.txt" ||
    { echo "the metadata's home page is not the package's"; exit 1; }
dpkg-deb -f "$data" Architecture | grep -q '^all$'
dpkg-deb -f "ruvex-dbgsym_${version}_$arch.deb" Depends | grep -q "^ruvex (= $version)"
dpkg-deb -c "$deb" >"$out/programs.list"
dpkg-deb -c "$tool" >"$out/tool.list"
dpkg-deb -c "$data" >"$out/data.list"
grep -q ' \./usr/bin/ruvex$' "$out/programs.list"
grep -q ' \./usr/share/applications/ru.kestrov.ruvex.desktop$' "$out/programs.list"
grep -q ' \./usr/share/mime/packages/ru.kestrov.ruvex.xml$' "$out/programs.list"
grep -q ' \./usr/share/doc/ruvex/copyright$' "$out/programs.list"
# The bank tool is the administrators' package alone, the banks the data package's.
grep -q ' \./usr/bin/ruvex-bank$' "$out/tool.list"
# The web service's package: the program and its systemd unit, not enabled
# until it is configured.
dpkg-deb -c "$web" >"$out/web.list"
grep -q ' \./usr/bin/ruvex-web$' "$out/web.list"
grep -q ' \./lib/systemd/system/ruvex-web.service$' "$out/web.list"
! grep -q 'usr/bin/ruvex-web' "$out/programs.list" "$out/tool.list" || { echo "the web service in another package"; exit 1; }
dpkg-deb -f "$web" Depends | grep -q "libqt6sql6-psql"
! grep -q 'ruvex-bank' "$out/programs.list" || { echo "the bank tool in the programs' package"; exit 1; }
grep -q '^-r--r--r-- .* \./usr/share/ruvex/A_B/ruvex.mdb$' "$out/data.list"
! grep -q '/usr/share/ruvex/' "$out/programs.list" "$out/tool.list" || { echo "a bank in a programs' package"; exit 1; }
# The banks' version is the data set's release; its import time the data set's own.
if [ -n "$dataset" ] && [ -d "$dataset/questions" ]; then
    bank_tool=$(ls "$out"/work/one/ruvex-"$version"/obj-*/tools/ruvex-bank)
    build real --data "$bank_tool" "$dataset"
    build "another/real" --data "$bank_tool" "$dataset"
    real=$(ls "$out"/real/ruvex-data_*_all.deb)
    cmp -s "$real" "$out/another/real/$(basename "$real")" || { echo "two builds of the real banks differ"; exit 1; }
    release=$(dpkg-deb -f "$real" Version)
    dpkg --compare-versions "$release" ge "$oldest" || { echo "the real banks $release are older than $oldest"; exit 1; }
    dpkg-deb -x "$real" "$out/real/tree"
    "$bank_tool" check "$out/real/tree/usr/share/ruvex/A_B/ruvex.mdb" >"$out/real/check.log"
    imported=$(sed -n 's/^Bank: .*, release \(.*\), imported .*/\1/p' "$out/real/check.log" |
        sed 's/^[vV]//; s/[_-]/./g' | tr 'A-Z' 'a-z')
    [ "$imported" = "$release" ] || { echo "package $release holds the bank of release $imported"; exit 1; }
    cp "$out"/real/ruvex-data_* .
    data="$data $(basename "$real")"
fi
for package in "$deb" "$tool" "$web" $data; do
    # The control files are the package's description and checksums only.
    controls=$(dpkg-deb --ctrl-tarfile "$package" | tar -t | sed 's#^\./##' | grep -v '^$' | sort | tr '\n' ' ')
    expected_controls="control md5sums "
    # The service's unit: debhelper's scripts tell systemd of it, nothing else.
    if [ "$package" = "$web" ]; then
        expected_controls="control md5sums postinst postrm preinst "
        dpkg-deb --ctrl-tarfile "$web" | tar -xO ./postrm ./postinst ./preinst | grep -v '^#' |
            grep -Eq 'rm -|/home|/var/lib' && { echo "the service's scripts touch files"; exit 1; }
    fi
    [ "$controls" = "$expected_controls" ] || { echo "unexpected control files in $package: $controls"; exit 1; }
done
lintian --tag-display-limit 0 ./*.dsc ./*.deb >"$out/lintian.log" 2>&1 || true
if grep -q '^E: ' "$out/lintian.log"; then
    cat "$out/lintian.log"
    exit 1
fi
grep '^W: ' "$out/lintian.log" || true
echo "packages: $(ls ./*.dsc ./*.deb | tr '\n' ' '): the same twice, lintian without errors"
