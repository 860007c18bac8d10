#!/bin/sh
# docs/web.md's nginx block as it stands, in front of the service: HTTP sent
# to HTTPS, the sign-in over TLS with a Secure cookie, the pages' forms open
# to any number of looks, and a burst of sign-ins answered 429 by nginx.
# Skips (77) without a server, nginx, openssl or curl.
# Usage: nginx.sh RUVEX_WEB RUVEX_BANK SOURCE_DIR
set -e
web=$1
tool=$2
src=$3
here=$(cd "$(dirname "$0")" && pwd)
[ -n "$RUVEX_TEST_PG" ] || { echo "skipped: no PostgreSQL server for the tests (RUVEX_TEST_PG)"; exit 77; }
nginx=$(command -v nginx || ls /usr/sbin/nginx 2>/dev/null || true)
for p in "$nginx" openssl curl python3; do
    [ -n "$p" ] && command -v "$p" >/dev/null || { echo "skipped: no ${p:-nginx}"; exit 77; }
done
fail() { echo "FAIL: $*" >&2; exit 1; }
. "$here/database.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/ruvex-nginx.XXXXXX")
pids=""
stop() {
    for p in $pids; do kill "$p" 2>/dev/null || true; done
    for p in $pids; do wait "$p" 2>/dev/null || true; done
    rm -rf "$work"
    cleanup_database
}
trap stop EXIT
echo 'ruvex-test' | "$tool" learner add "$owner" 'Вера' >/dev/null 2>&1

"$web" --port 0 --server "$service" --trusted-proxy 127.0.0.1 >"$work/web.out" 2>"$work/web.err" &
pids="$!"
for _ in $(seq 50); do [ -s "$work/web.out" ] && break; sleep 0.1; done
port=$(sed -n '1s#^http://127.0.0.1:\([0-9]*\)/$#\1#p' "$work/web.out")
[ -n "$port" ] || fail "the service printed no address: $(cat "$work/web.err")"

free() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
http=$(free)
https=$(free)
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=ruvex.school.lan -keyout "$work/key.pem" \
    -out "$work/cert.pem" >/dev/null 2>&1
sed -n '/^```nginx$/,/^```$/p' "$src/docs/web.md" | sed '1d;$d' |
    sed -e "s#listen 80;#listen 127.0.0.1:$http;#" -e "s#listen 443 ssl http2;#listen 127.0.0.1:$https ssl http2;#" \
        -e "s#/etc/ssl/certs/ruvex.school.lan.pem#$work/cert.pem#" \
        -e "s#/etc/ssl/private/ruvex.school.lan.key#$work/key.pem#" \
        -e "s#http://127.0.0.1:8080#http://127.0.0.1:$port#" >"$work/ruvex.conf"
grep -q "limit_req zone" "$work/ruvex.conf" || fail "no limit_req in the docs' block"
mkdir -m 777 "$work/tmp"
cat >"$work/nginx.conf" <<CONF
daemon off;
worker_processes 1;
pid $work/nginx.pid;
error_log $work/error.log;
events {}
http {
    access_log off;
    client_body_temp_path $work/tmp/body;
    proxy_temp_path $work/tmp/proxy;
    fastcgi_temp_path $work/tmp/fastcgi;
    uwsgi_temp_path $work/tmp/uwsgi;
    scgi_temp_path $work/tmp/scgi;
    include $work/ruvex.conf;
}
CONF
"$nginx" -p "$work" -c "$work/nginx.conf" 2>"$work/nginx.err" &
pids="$pids $!"
base="https://ruvex.school.lan:$https"
c() { curl -s --resolve "ruvex.school.lan:$https:127.0.0.1" --cacert "$work/cert.pem" "$@"; }
for _ in $(seq 50); do c -o /dev/null "$base/vhod" && break; sleep 0.1; done

[ "$(curl -s -o /dev/null -w '%{http_code} %{redirect_url}' "http://127.0.0.1:$http/vhod" -H 'Host: ruvex.school.lan')" = \
    "301 https://ruvex.school.lan/vhod" ] || fail "HTTP is not sent to HTTPS"
# Looking at the form is not limited.
for i in $(seq 12); do
    [ "$(c -o /dev/null -w '%{http_code}' "$base/vhod")" = 200 ] || fail "look $i at the form refused"
done
# Through TLS the session's cookie is Secure.
c -c "$work/jar" -o "$work/form.html" "$base/vhod"
token=$(sed -n 's/.*name="csrf" value="\([^"]*\)".*/\1/p' "$work/form.html")
c -b "$work/jar" -D "$work/signin.head" -o /dev/null --data-urlencode 'imya=Вера' --data-urlencode 'parol=ruvex-test' \
    --data "csrf=$token" "$base/vhod"
grep -qi '^location: /' "$work/signin.head" || fail "no sign-in: $(head -1 "$work/signin.head")"
grep -i '^set-cookie: ruvex=' "$work/signin.head" | grep -q '; Secure' || fail "the session's cookie is not Secure"
grep -qi '^content-security-policy:' "$work/signin.head" || fail "no CSP through the proxy"
# A burst of sign-ins, each a name of its own (the service's throttle would
# count per name): nginx lets the burst's first through and refuses the rest.
codes=""
for i in $(seq 10); do
    codes="$codes $(c -b "$work/jar" -o /dev/null -w '%{http_code}' --data "imya=n$i&parol=x&csrf=$token" "$base/vhod")"
done
echo "sign-ins in a burst:$codes"
case "$codes" in *401*) ;; *) fail "none of the burst reached the service" ;; esac
[ "$(echo "$codes" | tr ' ' '\n' | grep -c '^429$')" -ge 3 ] || fail "nginx did not limit the burst"
echo "the docs' nginx block: HTTPS, Secure cookie, the sign-in limited"
