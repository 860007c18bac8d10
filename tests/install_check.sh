#!/bin/sh
# The install: exactly the files expected, each where a desktop expects it,
# and the menu entry and the metadata as their validators want them.
# Usage: install_check.sh BUILD_DIR
set -e
build=$1
dest=$(mktemp -d "${TMPDIR:-/tmp}/ruvex-install.XXXXXX")
trap 'rm -rf "$dest"' EXIT INT TERM
DESTDIR="$dest" cmake --install "$build" --prefix /usr >/dev/null
found=$(cd "$dest" && find . -type f | sort)
expected=$(sort <<'LIST'
./usr/bin/ruvex
./usr/bin/ruvex-bank
./usr/bin/ruvex-web
./usr/share/applications/ru.kestrov.ruvex.desktop
./usr/share/icons/hicolor/scalable/apps/ru.kestrov.ruvex.svg
./usr/share/man/man1/ruvex-bank.1.gz
./usr/share/man/man1/ruvex-web.1.gz
./usr/share/man/man1/ruvex.1.gz
./usr/share/man/ru/man1/ruvex-bank.1.gz
./usr/share/man/ru/man1/ruvex-web.1.gz
./usr/share/man/ru/man1/ruvex.1.gz
./usr/share/metainfo/ru.kestrov.ruvex.metainfo.xml
./usr/share/mime/packages/ru.kestrov.ruvex.xml
./usr/share/ruvex/A_B/ruvex.mdb
LIST
)
if [ "$found" != "$expected" ]; then
    printf 'installed files differ from the expected ones:\nexpected:\n%s\nfound:\n%s\n' "$expected" "$found"
    exit 1
fi
# The bank is read-only; the programs run.
[ ! -w "$dest/usr/share/ruvex/A_B/ruvex.mdb" ] || [ "$(id -u)" -eq 0 ] || { echo "the bank is writable"; exit 1; }
"$dest/usr/bin/ruvex-bank" check "$dest/usr/share/ruvex/A_B/ruvex.mdb" | grep -q '^OK: '
"$dest/usr/bin/ruvex-bank" --version | grep -q '^ruvex-bank '
desktop-file-validate "$dest/usr/share/applications/ru.kestrov.ruvex.desktop"
appstreamcli validate --no-net "$dest/usr/share/metainfo/ru.kestrov.ruvex.metainfo.xml"
grep -q '<id>ru.kestrov.ruvex</id>' "$dest/usr/share/metainfo/ru.kestrov.ruvex.metainfo.xml"
# The ".ruvex" type: known by its extension and, without one, by its first line;
# the menu entry opens it.
grep -q '^MimeType=application/x-ruvex;$' "$dest/usr/share/applications/ru.kestrov.ruvex.desktop"
mime="$dest/mime"
mkdir -p "$mime/data" "$mime/files"
cp -r "$dest/usr/share/mime" "$mime/data/"
update-mime-database -V "$mime/data/mime" >"$mime/update.log" 2>&1 || { cat "$mime/update.log"; exit 1; }
! grep -qi 'warning\|error' "$mime/update.log" || { cat "$mime/update.log"; exit 1; }
printf 'Version=Kestrov Ruvex 1\r\nUser=Вера\r\n' >"$mime/files/Вера.ruvex"
printf 'Version=Kestrov Ruvex 1\r\nUser=Вера\r\n' >"$mime/files/renamed"
printf 'Version=1\r\nUser=Вера\r\n' >"$mime/files/other"
for pair in "Вера.ruvex application/x-ruvex" "renamed application/x-ruvex" "other text/plain"; do
    set -- $pair
    type=$(XDG_DATA_HOME="$mime/none" XDG_DATA_DIRS="$mime/data:/usr/share" gio info -a standard::content-type \
        "$mime/files/$1" | sed -n 's/^ *standard::content-type: //p')
    [ "$type" = "$2" ] || { echo "$1 is of type '$type', not $2"; exit 1; }
done
# The manual pages format without a warning, in both languages.
for page in "$dest"/usr/share/man/man1/*.1.gz "$dest"/usr/share/man/ru/man1/*.1.gz; do
    warnings=$(zcat "$page" | LC_ALL=C.UTF-8 groff -k -man -Tutf8 -ww -z 2>&1)
    [ -z "$warnings" ] || { printf '%s:\n%s\n' "$page" "$warnings"; exit 1; }
done
# Started from the installed tree with an empty home, as from the menu: the
# per-user folder is made with a copy of the bank, and the user list runs.
home="$dest/home"
mkdir -p "$home"
status=0
(cd "$home" && env -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME="$home" QT_QPA_PLATFORM=offscreen timeout 5 "$dest/usr/bin/ruvex" >/dev/null 2>&1) || status=$?
[ "$status" -eq 124 ] || { echo "ruvex did not keep its user list open (exit $status)"; exit 1; }
copy="$home/.local/share/ruvex/A_B/ruvex.mdb"
[ -s "$copy" ] || { echo "no bank in the per-user folder"; exit 1; }
"$dest/usr/bin/ruvex-bank" check "$copy" | grep -q '^OK: '
echo "install: every file where expected, validators content, the per-user folder made"
