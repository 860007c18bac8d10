#!/bin/sh
# A throw-away PostgreSQL server for the tests: a cluster in a temporary
# folder, listening on a Unix socket in that folder only, run as an
# unprivileged user when started by root. The owner "ruvex" signs in without
# a password; every other role with its SCRAM password, which the tests give
# as "ruvex-test" (the password file the connection string names).
#   scripts/pgserver.sh start DIR   prints the connection string of database "ruvex"
#   scripts/pgserver.sh stop DIR    stops it and removes DIR
set -e
command=$1
dir=$2
[ -n "$dir" ] || { echo "usage: $0 start|stop DIR" >&2; exit 2; }
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[ -x "$bin/initdb" ] || { echo "no PostgreSQL server binaries (package postgresql)" >&2; exit 3; }
as=""
if [ "$(id -u)" -eq 0 ]; then
    user=postgres
    id "$user" >/dev/null 2>&1 || user=nobody
    as="runuser -u $user --"
fi
case "$command" in
start)
    mkdir -p "$dir"
    [ -z "$as" ] || chown "${user}" "$dir"
    $as "$bin/initdb" -D "$dir/data" -A trust -U ruvex --encoding=UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 ||
        { cat "$dir/initdb.log" >&2; exit 1; }
    printf 'local all ruvex trust\nlocal all all scram-sha-256\n' >"$dir/pg_hba.conf"
    [ -z "$as" ] || chown "${user}" "$dir/pg_hba.conf"
    $as "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
        -o "-c listen_addresses='' -c unix_socket_directories='$dir' -c max_connections=200 -c fsync=off -c hba_file='$dir/pg_hba.conf' -c password_encryption=scram-sha-256" start >/dev/null ||
        { cat "$dir/server.log" >&2; exit 1; }
    $as "$bin/createdb" -h "$dir" -U ruvex ruvex
    (umask 077 && echo '*:*:*:*:ruvex-test' >"$dir/pgpass")
    echo "host=$dir dbname=ruvex user=ruvex passfile=$dir/pgpass"
    ;;
stop)
    if [ -f "$dir/data/postmaster.pid" ]; then
        $as "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
    fi
    rm -rf "$dir"
    ;;
*)
    echo "usage: $0 start|stop DIR" >&2
    exit 2
    ;;
esac
