#!/bin/sh
# Builds the Debian source and binary packages into the current folder:
# - ruvex (debian/): the programs' source package ruvex_<version>.dsc and its
#   packages ruvex, ruvex-bank, ruvex-web and their debug symbols (-dbgsym);
# - ruvex-data (packaging/ruvex-data/): the banks' source package, its version
#   the data set's release, and ruvex-data_<release>_all.deb: each category of
#   the data set folder given (a checkout of the public ticket data set), or
#   without one the demonstration bank.
# Each is built by dpkg-buildpackage in a folder of its own (RUVEX_PACKAGE_DIR,
# else build-package/); two builds give the same bytes.
# Usage: scripts/package.sh [DATASET_DIR]
#        scripts/package.sh --data BANK_TOOL [DATASET_DIR]   (the banks only)
set -e
src=$(cd "$(dirname "$0")/.." && pwd)
out=$(pwd)
"$src/scripts/deps.sh"
tool=""
if [ "$1" = "--data" ]; then
    tool=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
    shift 2
fi
dataset=""
if [ -n "$1" ]; then
    [ -d "$1/questions" ] || { echo "$1: no questions/ folder: not the data set" >&2; exit 2; }
    dataset=$(cd "$1" && pwd)
fi
work=${RUVEX_PACKAGE_DIR:-$src/build-package}
rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
export DEB_BUILD_OPTIONS="parallel=$(nproc 2>/dev/null || echo 2) ${DEB_BUILD_OPTIONS:-}"
# The build's own environment: no translation or locale of the person's.
export LC_ALL=C.UTF-8 TZ=UTC

if [ -z "$tool" ]; then
    version=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)
    tree="$work/ruvex-$version"
    mkdir "$tree"
    # The sources as they stand, without the build folders.
    (cd "$src" && git ls-files -z --cached --others --exclude-standard |
        xargs -0 sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh | tar --null -T - -cf -) |
        tar -xf - -C "$tree"
    (cd "$tree" && dpkg-buildpackage -us -uc >"$work/ruvex.log" 2>&1) || { tail -40 "$work/ruvex.log" >&2; exit 1; }
    tool=$(ls "$tree"/obj-*/tools/ruvex-bank)
    cp "$work"/ruvex_"$version"* "$work"/ruvex-bank_"$version"* "$work"/ruvex-dbgsym_"$version"* \
        "$work"/ruvex-bank-dbgsym_"$version"* "$work"/ruvex-web_"$version"* "$work"/ruvex-web-dbgsym_"$version"* "$out/"
fi

# The banks' version: the data set's release as Debian orders it ("v2026.Q2.0"
# and "2026_q2.0" are 2026.q2.0); the demonstration bank stands for the oldest
# release the program reads.
oldest=$(sed -n 's/.*ruvex-data (>= \([^)]*\)).*/\1/p' "$src/debian/control")
oldest=${oldest%\~}
if [ -n "$dataset" ]; then
    probe="$work/probe"
    mkdir -p "$probe"
    for c in A_B C_D; do
        [ -d "$dataset/questions/$c/tickets" ] || continue
        "$tool" import "$dataset" "$probe/ruvex.mdb" --category "$c" --force >/dev/null
        break
    done
    release=$("$tool" check "$probe/ruvex.mdb" | sed -n 's/^Bank: category [^,]*, release \(.*\), imported .*/\1/p')
    [ -n "$release" ] || { echo "no release recorded in the bank of $dataset" >&2; exit 1; }
    data_version=$(printf '%s' "$release" | sed 's/^[vV]//; s/[_-]/./g' | tr 'A-Z' 'a-z')
    # The data set's own time: its last commit, else its newest file.
    if [ -e "$dataset/.git" ]; then
        epoch=$(git -c safe.directory="$dataset" -C "$dataset" log -1 --format=%ct)
    else
        epoch=$(find "$dataset/questions" "$dataset/images" -type f -printf '%T@\n' | sort -n | tail -1 | cut -d. -f1)
    fi
else
    release=""
    data_version="$oldest~demo"
    epoch=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Timestamp)
fi
case "$data_version" in
[0-9]*) ;;
*) echo "the release \"$release\" is no Debian version" >&2; exit 1 ;;
esac
tree="$work/ruvex-data-$data_version"
mkdir -p "$tree/debian"
cp -r "$src/packaging/ruvex-data/." "$tree/debian/"
if [ -n "$dataset" ]; then
    mkdir "$tree/dataset"
    for part in questions images signs markup README.md README LICENSE; do
        [ ! -e "$dataset/$part" ] || cp -r "$dataset/$part" "$tree/dataset/"
    done
    # The words for the pictures of each category, where the tree has them.
    for words in "$src"/data/descriptions/*.tsv; do
        [ ! -f "$words" ] || { mkdir -p "$tree/descriptions"; cp "$words" "$tree/descriptions/"; }
    done
    # A release named by the checkout's tag is stated in the copy, which has no git.
    grep -qs "release $release" "$tree/dataset/README.md" ||
        printf '\nrelease %s\n' "$release" >>"$tree/dataset/README.md"
fi
{
    printf 'ruvex-data (%s) stable; urgency=medium\n\n' "$data_version"
    if [ -n "$dataset" ]; then
        printf '  * The question banks of the data set release %s.\n\n' "$release"
    else
        printf '  * The demonstration bank of generated questions.\n\n'
    fi
    printf ' -- Kestrov <ruvex@kestrov.invalid>  %s\n' "$(LC_ALL=C date -u -R -d "@$epoch")"
} >"$tree/debian/changelog"
find "$tree" -exec touch -h -d "@$epoch" {} +
(cd "$tree" && RUVEX_BANK="$tool" dpkg-buildpackage -us -uc -d >"$work/ruvex-data.log" 2>&1) ||
    { tail -40 "$work/ruvex-data.log" >&2; exit 1; }
cp "$work"/ruvex-data_"$data_version"* "$out/"
ls "$out"/*.deb "$out"/*.dsc
