#!/usr/bin/env bash
# A private PostgreSQL server for the records tests: its own cluster in a
# fresh temporary folder, a socket in that folder and no TCP, password
# authentication, started and stopped in bounded time. PostgreSQL refuses to
# run as root, so under root the server runs as the postgres user.
#
#   pg_server.sh setup STATE_DIR   make the cluster and start it
#   pg_server.sh stop STATE_DIR    stop the server, keep the cluster
#   pg_server.sh start STATE_DIR   start it again
#   pg_server.sh remove STATE_DIR  stop it and delete the cluster
#
# STATE_DIR receives `conninfo` (a connection string naming the socket folder,
# user and password file) and `cluster` (where the cluster lives).
set -euo pipefail
action=$1
state=$2
mkdir -p "$state"

bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[ -x "$bindir/pg_ctl" ] || { echo "no PostgreSQL server installed (Debian package postgresql)" >&2; exit 1; }

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

cluster() { cat "$state/cluster"; }

start_server() {
  local dir
  dir=$(cluster)
  as_owner "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
    -o "-c listen_addresses= -c unix_socket_directories=$dir -c fsync=off -c max_connections=50" start >/dev/null
}

stop_server() {
  local dir
  dir=$(cluster)
  [ -f "$dir/data/postmaster.pid" ] || return 0
  as_owner "$bindir/pg_ctl" -D "$dir/data" -w -t 60 -m fast stop >/dev/null
}

case $action in
  setup)
    # A cluster a previous run left behind is removed first.
    if [ -f "$state/cluster" ]; then
      stop_server || true
      rm -rf "$(cluster)"
    fi
    dir=$(mktemp -d /tmp/qx-pg.XXXXXX)
    echo "$dir" >"$state/cluster"
    password=$(head -c 18 /dev/urandom | base64 | tr -d '/+=')
    printf '%s\n' "$password" >"$dir/password"
    [ "$(id -u)" -ne 0 ] || chown postgres "$dir" "$dir/password"
    chmod 700 "$dir"
    as_owner "$bindir/initdb" -D "$dir/data" -U qxtest --pwfile="$dir/password" \
      --auth-local=scram-sha-256 --auth-host=reject -E UTF8 --no-sync --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 ||
      { cat "$dir/initdb.log" >&2; exit 1; }
    # The client's password file lives with the test's state, readable by the tests only.
    umask 077
    printf '*:*:*:qxtest:%s\n' "$password" >"$state/pgpass"
    rm -f "$dir/password"
    echo "host=$dir user=qxtest dbname=postgres passfile=$state/pgpass" >"$state/conninfo"
    start_server
    ;;
  start) start_server ;;
  stop) stop_server ;;
  remove)
    [ -f "$state/cluster" ] || exit 0
    stop_server || true
    rm -rf "$(cluster)" "$state/cluster" "$state/conninfo" "$state/pgpass"
    ;;
  *) echo "usage: $0 setup|start|stop|remove STATE_DIR" >&2; exit 2 ;;
esac
