# Sourced by the web tests: a database of their own on the test server with
# the demonstration bank and the service's role ($tool: the bank tool);
# $owner and $service are its connection strings as the tables' owner and as
# the service. Dropped on exit, with the roles of its users.
tag=$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')
db=ruvex_web$tag
admin=$(echo "$RUVEX_TEST_PG" | sed "s/dbname=[^ ]*/dbname=ruvex/")
owner=$(echo "$RUVEX_TEST_PG" | sed "s/dbname=[^ ]*/dbname=$db/")
service=$(echo "$owner" | sed "s/user=[^ ]*/user=ruvex_web/")
err=""
cleanup_database() {
    roles=$(psql -Atq "$owner" -c "SELECT Rol FROM Users WHERE Rol IS NOT NULL" 2>/dev/null || true)
    psql -q "$admin" -c "DROP DATABASE IF EXISTS $db WITH (FORCE)" >/dev/null 2>&1 || true
    for r in $roles; do psql -q "$admin" -c "DROP ROLE IF EXISTS $r" >/dev/null 2>&1 || true; done
    rm -f "$err"
}
trap cleanup_database EXIT
trap 'exit 130' INT TERM
psql -q "$admin" -c "CREATE DATABASE $db" >/dev/null
err=$(mktemp "${TMPDIR:-/tmp}/ruvex-webdb.XXXXXX")
"$tool" create --demo "$owner" >/dev/null 2>"$err" || { cat "$err" >&2; exit 1; }
# Role names are the server's: this run's far from the other tests'.
psql -q "$owner" -c "ALTER TABLE Users ALTER COLUMN ID RESTART WITH $((tag % 100000000 * 10 + 7))" >/dev/null
echo 'ruvex-test' | "$tool" web-service "$owner" >/dev/null 2>"$err" || { cat "$err" >&2; exit 1; }
