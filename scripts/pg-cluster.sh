#!/usr/bin/env bash
# A throw-away PostgreSQL cluster for the server tests, made with initdb and run with pg_ctl as
# an unprivileged user (the server refuses to run as root: root runs it as nobody), in DIR,
# listening on a Unix socket in DIR only (no TCP port is opened).
#
#   pg-cluster.sh start DIR   makes and starts the cluster (a running one in DIR is kept, a
#                             halted one is started again) and prints its URI; DIR/uri holds it
#   pg-cluster.sh halt DIR    stops the server and keeps its data (a test of a server outage)
#   pg-cluster.sh stop DIR    stops it and removes DIR
#
# Roles: orvex (superuser, no password, for the tests' own set-up), orvex_pw (password
# "orvex-test-password", scram-sha-256: for the wrong-password test) and orvex_clerk (may log
# in, nothing granted: for the tests of a role without rights). Database: orvex_test.
set -euo pipefail

cmd=${1:-}
dir=${2:-}
if [ -z "$cmd" ] || [ -z "$dir" ]; then
  echo "usage: pg-cluster.sh start|halt|stop DIR" >&2
  exit 2
fi
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
if [ -z "$bin" ] || [ ! -x "$bin/initdb" ]; then
  echo "pg-cluster: PostgreSQL is not installed (apt-get install postgresql)" >&2
  exit 1
fi
as_owner=()
if [ "$(id -u)" -eq 0 ]; then
  as_owner=(runuser -u nobody --)
fi
uri="postgresql:///orvex_test?host=$dir&user=orvex"

case "$cmd" in
start)
  if [ -f "$dir/data/postmaster.pid" ] && "${as_owner[@]}" "$bin/pg_ctl" -D "$dir/data" status >/dev/null 2>&1; then
    echo "$uri"
    exit 0
  fi
  if [ -f "$dir/data/PG_VERSION" ] && [ -f "$dir/uri" ]; then
    "${as_owner[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 30 start >/dev/null \
      || { cat "$dir/server.log" >&2; exit 1; }
    echo "$uri"
    exit 0
  fi
  rm -rf "$dir"
  mkdir -p "$dir"
  [ "$(id -u)" -eq 0 ] && chown nobody "$dir"
  # Inside DIR: the owner's umask must not matter.
  chmod 700 "$dir"
  "${as_owner[@]}" "$bin/initdb" -D "$dir/data" -U orvex --auth=trust -E UTF8 --locale=C.UTF-8 \
    >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; exit 1; }
  "${as_owner[@]}" tee -a "$dir/data/postgresql.conf" >/dev/null <<CONF
listen_addresses = ''
unix_socket_directories = '$dir'
fsync = off
synchronous_commit = off
full_page_writes = off
max_connections = 200
CONF
  "${as_owner[@]}" tee "$dir/data/pg_hba.conf" >/dev/null <<HBA
local all orvex_pw scram-sha-256
local all all trust
HBA
  "${as_owner[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 30 start >/dev/null \
    || { cat "$dir/server.log" >&2; exit 1; }
  psql=("${as_owner[@]}" "$bin/psql" -X -q -v ON_ERROR_STOP=1 -h "$dir" -U orvex -d postgres)
  "${psql[@]}" -c "CREATE DATABASE orvex_test" \
    -c "CREATE ROLE orvex_pw LOGIN PASSWORD 'orvex-test-password'" \
    -c "CREATE ROLE orvex_clerk LOGIN"
  "${psql[@]}" -d orvex_test -c "GRANT ALL ON DATABASE orvex_test TO orvex_pw" \
    -c "GRANT CREATE ON SCHEMA public TO orvex_pw"
  echo "$uri" | "${as_owner[@]}" tee "$dir/uri"
  ;;
halt)
  # Fast, not immediate: the test server does not wait for its disk (synchronous_commit off).
  "${as_owner[@]}" "$bin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null
  ;;
stop)
  if [ -d "$dir/data" ]; then
    "${as_owner[@]}" "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$dir"
  ;;
*)
  echo "usage: pg-cluster.sh start|halt|stop DIR" >&2
  exit 2
  ;;
esac
