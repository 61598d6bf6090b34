#!/usr/bin/env bash
# A private PostgreSQL server for the records tests: its own cluster in a
# fresh temporary folder, a socket in that folder and no TCP, password
# authentication, started and stopped in bounded time. PostgreSQL refuses to
# run as root, so under root the server runs as the postgres user.
#
#   pg_server.sh setup STATE_DIR [tcp]  make the cluster and start it
#   pg_server.sh stop STATE_DIR         stop the server, keep the cluster
#   pg_server.sh start STATE_DIR        start it again
#   pg_server.sh remove STATE_DIR       stop it and delete the cluster
#
# STATE_DIR receives `conninfo` (a connection string naming the socket folder,
# user and password file) and `cluster` (where the cluster lives).
# With `tcp` (for clients that have no Unix sockets: Windows programs under
# Wine) the server also listens on 127.0.0.1 at a free port, with TLS by a
# certificate for "localhost" that a CA made for this cluster signed;
# STATE_DIR then also receives `port` and `ca.crt`.
set -euo pipefail
action=$1
state=$2
mode=${3:-socket}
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
  local dir listen=""
  dir=$(cluster)
  [ ! -f "$dir/port" ] || listen="127.0.0.1 -c port=$(cat "$dir/port") -c ssl=on -c ssl_cert_file=$dir/server.crt"
  [ ! -f "$dir/port" ] || listen="$listen -c ssl_key_file=$dir/server.key"
  as_owner "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
    -o "-c listen_addresses=$listen -c unix_socket_directories=$dir -c fsync=off -c max_connections=50" start >/dev/null
}

# A CA of the cluster's own and the server's certificate for "localhost" only
# (no address), so that a client that names 127.0.0.1 finds the name wrong.
make_certificates() {
  local dir=$1 key=(-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes)
  openssl req -x509 "${key[@]}" -keyout "$dir/ca.key" -out "$dir/ca.crt" -days 2 -subj "/CN=qx test CA" 2>/dev/null
  openssl req "${key[@]}" -keyout "$dir/server.key" -out "$dir/server.csr" -subj "/CN=localhost" 2>/dev/null
  openssl x509 -req -in "$dir/server.csr" -CA "$dir/ca.crt" -CAkey "$dir/ca.key" -CAcreateserial -days 2 \
    -out "$dir/server.crt" -extfile <(printf 'subjectAltName=DNS:localhost\nbasicConstraints=CA:FALSE\n') 2>/dev/null
  rm -f "$dir/ca.key" "$dir/server.csr"
  chmod 600 "$dir/server.key"
  [ "$(id -u)" -ne 0 ] || chown postgres "$dir/server.key" "$dir/server.crt"
  cp "$dir/ca.crt" "$state/ca.crt"
}

# A port nobody listens on now; another taking it before the server does makes
# the start fail, and the next port is tried.
start_on_free_port() {
  local dir=$1 tries
  for tries in 1 2 3 4 5; do
    port=$((20000 + RANDOM % 40000))
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && continue
    echo "$port" >"$dir/port"
    start_server && { echo "$port" >"$state/port"; return 0; }
  done
  echo "no free port for the server" >&2
  return 1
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
    auth_host=reject
    [ "$mode" = socket ] || auth_host=scram-sha-256
    as_owner "$bindir/initdb" -D "$dir/data" -U qxtest --pwfile="$dir/password" \
      --auth-local=scram-sha-256 --auth-host=$auth_host -E UTF8 --no-sync --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 ||
      { cat "$dir/initdb.log" >&2; exit 1; }
    # The client's password file lives with the test's state, readable by the tests only.
    umask 077
    printf '*:*:*:qxtest:%s\n' "$password" >"$state/pgpass"
    rm -f "$dir/password"
    echo "host=$dir user=qxtest dbname=postgres passfile=$state/pgpass" >"$state/conninfo"
    if [ "$mode" = tcp ]; then
      make_certificates "$dir"
      start_on_free_port "$dir"
      echo "host=$dir port=$(cat "$state/port") user=qxtest dbname=postgres passfile=$state/pgpass" >"$state/conninfo"
    else
      start_server
    fi
    ;;
  start) start_server ;;
  stop) stop_server ;;
  remove)
    [ -f "$state/cluster" ] || exit 0
    stop_server || true
    rm -rf "$(cluster)" "$state/cluster" "$state/conninfo" "$state/pgpass" "$state/port" "$state/ca.crt"
    ;;
  *) echo "usage: $0 setup|start|stop|remove STATE_DIR [tcp]" >&2; exit 2 ;;
esac
