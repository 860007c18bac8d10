#!/bin/sh
# The commands of docs/server.md on the test server (RUVEX_TEST_PG): a bank,
# the lobby and the people, a learner signing in, a backup of the roles and
# the database restored into another one with every table's count equal.
# Skips (77) without a server. $1: the ruvex-bank executable.
set -e
[ -n "$RUVEX_TEST_PG" ] || { echo "skipped: no PostgreSQL server for the tests (RUVEX_TEST_PG)"; exit 77; }
tool=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/ruvex-doc.XXXXXX")
tag=$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')
db=ruvex_doc$tag
copy=ruvex_doccopy$tag
admin=$(echo "$RUVEX_TEST_PG" | sed "s/dbname=[^ ]*/dbname=ruvex/")
C=$(echo "$RUVEX_TEST_PG" | sed "s/dbname=[^ ]*/dbname=$db/")
R=$(echo "$RUVEX_TEST_PG" | sed "s/dbname=[^ ]*/dbname=$copy/")
as() { echo "$1" | sed "s/user=[^ ]*/user=$2/"; }
roles=""
cleanup() {
    psql -q "$admin" -c "DROP DATABASE IF EXISTS $db WITH (FORCE)" -c "DROP DATABASE IF EXISTS $copy WITH (FORCE)" >/dev/null 2>&1 || true
    for r in $roles; do psql -q "$admin" -c "DROP ROLE IF EXISTS $r" >/dev/null 2>&1 || true; done
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

psql -q "$admin" -c "CREATE DATABASE $db" >/dev/null
"$tool" create --demo "$C" >/dev/null 2>&1
# Role names are the server's: this run's far from the other tests'.
psql -q "$C" -c "ALTER TABLE Users ALTER COLUMN ID RESTART WITH $((tag % 100000000 * 10 + 5))" >/dev/null

# As in the docs, the passwords from standard input (the test server's one).
echo 'ruvex-test' | "$tool" lobby add "$C" "ruvex_pc$tag" >/dev/null 2>&1
roles="ruvex_pc$tag"
vera=$(echo 'ruvex-test' | "$tool" learner add "$C" 'Вера Петрова' 2>/dev/null | tail -n 1 | awk '{print $NF}')
ivan=$(echo 'ruvex-test' | "$tool" instructor add "$C" 'Иван Сергеевич' 2>/dev/null | tail -n 1 | awk '{print $NF}')
roles="$roles $vera $ivan"
case "$vera" in ruvex_u*) ;; *) fail "learner add printed no role: $vera" ;; esac

# The lobby reads names; a learner her own row; an instructor the audit.
[ "$(psql -Atq "$(as "$C" "ruvex_pc$tag")" -c "SELECT count(*) FROM Spisok")" = 2 ] || fail "the lobby's list"
psql -Atq "$(as "$C" "ruvex_pc$tag")" -c "SELECT Masshtab FROM Users" >/dev/null 2>&1 && fail "the lobby read Users"
[ "$(psql -Atq "$(as "$C" "$vera")" -c "SELECT Name FROM Users")" = 'Вера Петрова' ] || fail "her own row"
psql -Atq "$(as "$C" "$ivan")" -c "SELECT Kto, Kogda, Chto FROM Zhurnal ORDER BY ID" >/dev/null || fail "the audit"
psql -q "$(as "$C" "$vera")" -c "INSERT INTO Otvety (User_ID, Vopros_ID, Error) VALUES (${vera#ruvex_u}, 1, 0)" >/dev/null

# Backup: the roles first, then the database; restored into another one.
pg_dumpall --roles-only -d "$admin" >"$work/roles.sql"
grep -q "CREATE ROLE $vera" "$work/roles.sql" || fail "the roles' dump misses $vera"
pg_dump -Fc -f "$work/ruvex.dump" "$C"
psql -q "$admin" -c "CREATE DATABASE $copy" >/dev/null
pg_restore -d "$R" "$work/ruvex.dump"
psql -q "$R" -c "REVOKE TEMPORARY ON DATABASE $copy FROM PUBLIC" >/dev/null
[ "$(psql -Atq "$R" -c "SELECT has_database_privilege('$vera', '$copy', 'TEMP')")" = f ] || fail "TEMP after the restore"
tables=$(psql -Atq "$C" -c "SELECT tablename FROM pg_tables WHERE schemaname = 'public' ORDER BY 1")
for t in $tables; do
    a=$(psql -Atq "$C" -c "SELECT count(*) FROM $t")
    b=$(psql -Atq "$R" -c "SELECT count(*) FROM $t")
    [ "$a" = "$b" ] || fail "table $t: $a rows, $b after the restore"
done
# The people go on as they were on the restored one, and only to their own.
[ "$(psql -Atq "$(as "$R" "$vera")" -c "SELECT count(*) FROM Otvety")" = 1 ] || fail "her answers after the restore"
[ "$(psql -Atq "$(as "$R" "$ivan")" -c "SELECT count(*) FROM Users")" = 2 ] || fail "the instructor after the restore"
echo "OK: $(echo "$tables" | wc -w) tables restored with equal counts"
