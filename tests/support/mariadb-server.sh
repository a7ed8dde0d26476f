#!/usr/bin/env bash
# A private MariaDB server for tests, the demo and the benchmarks.
#   mariadb-server.sh start DIR   install a fresh data folder into DIR, start mariadbd on
#                                 127.0.0.1 and a free port, write DIR/env, return once it answers
#   mariadb-server.sh stop DIR    stop that server and remove DIR
# DIR/env holds shell lines MARIADB_HOST, MARIADB_PORT, MARIADB_USER, MARIADB_PASSWORD and
# MARIADB_SOCKET. A watchdog stops the server and removes DIR as soon as the process that ran
# "start" is gone (ZORLIN_MARIADB_OWNER_PID names another process to watch), so an interrupted
# test run or a killed demo never leaves a server behind.
set -euo pipefail

usage() { echo "usage: $0 start|stop DIR" >&2; exit 2; }
[ $# -eq 2 ] || usage
ACTION=$1
DIR=$2
case "$DIR" in /*) ;; *) DIR="$(pwd)/$DIR" ;; esac

log() { echo "mariadb-server: $*" >&2; }

# Everything "stop" needs is kept in DIR, so that a stop from another process (or the watchdog)
# finds the server without any shared state.
pid_alive() { [ -n "${1:-}" ] && kill -0 "$1" 2>/dev/null; }

stop_server() {
  local dir=$1 pid="" wd="" sockdir=""
  [ -f "$dir/mariadbd.pid" ] && pid=$(cat "$dir/mariadbd.pid" 2>/dev/null || true)
  [ -f "$dir/watchdog.pid" ] && wd=$(cat "$dir/watchdog.pid" 2>/dev/null || true)
  [ -f "$dir/sockdir" ] && sockdir=$(cat "$dir/sockdir" 2>/dev/null || true)
  # The watchdog must not race this stop; it is never the caller here (it calls stop_server
  # itself and skips this step by clearing its own pid file first).
  if pid_alive "$wd" && [ "$wd" != "$$" ]; then kill "$wd" 2>/dev/null || true; fi
  if pid_alive "$pid"; then
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 1 300); do pid_alive "$pid" || break; sleep 0.1; done
    if pid_alive "$pid"; then
      log "server $pid did not stop within 30 s; killing it"
      kill -KILL "$pid" 2>/dev/null || true
    fi
  fi
  rm -rf "$dir"
  [ -n "$sockdir" ] && rm -rf "$sockdir"
  return 0
}

free_port() {
  python3 - <<'PY' 2>/dev/null && return 0
import socket
s = socket.socket()
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1])
s.close()
PY
  # Without python: a random port that nobody listens on yet.
  local p
  for _ in $(seq 1 50); do
    p=$((20000 + RANDOM % 40000))
    ss -ltnH "sport = :$p" 2>/dev/null | grep -q . || { echo "$p"; return 0; }
  done
  return 1
}

start_server() {
  local dir=$1 owner=${ZORLIN_MARIADB_OWNER_PID:-$PPID}
  command -v mariadbd >/dev/null || PATH="$PATH:/usr/sbin"
  for tool in mariadbd mariadb-install-db mariadb-admin; do
    command -v "$tool" >/dev/null || { log "$tool not found (install mariadb-server and mariadb-client)"; exit 1; }
  done

  # A server left over from an earlier run in the same folder goes first.
  [ -d "$dir" ] && stop_server "$dir"
  mkdir -p "$dir/data" "$dir/tmp"

  # Unix socket paths are limited to about 100 bytes; a deep build folder gets a short one in /tmp.
  local sock="$dir/mariadb.sock"
  if [ ${#sock} -gt 100 ]; then
    local sockdir
    sockdir=$(mktemp -d /tmp/zorlin-mdb.XXXXXX)
    echo "$sockdir" >"$dir/sockdir"
    sock="$sockdir/mariadb.sock"
  fi

  local password
  password=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')
  # Root gets the password for socket and TCP logins alike (name resolution is off, so a login
  # from 127.0.0.1 is its own account); the password-less extra root accounts go. The bootstrap
  # runs without grant tables until FLUSH PRIVILEGES loads them.
  cat >"$dir/init.sql" <<SQL
FLUSH PRIVILEGES;
DELETE FROM mysql.global_priv WHERE User = '' OR (User = 'root' AND Host NOT IN ('localhost', '127.0.0.1'));
FLUSH PRIVILEGES;
CREATE USER IF NOT EXISTS 'root'@'127.0.0.1';
ALTER USER 'root'@'localhost' IDENTIFIED BY '$password';
ALTER USER 'root'@'127.0.0.1' IDENTIFIED BY '$password';
GRANT ALL PRIVILEGES ON *.* TO 'root'@'127.0.0.1' WITH GRANT OPTION;
SQL
  if ! mariadb-install-db --no-defaults --datadir="$dir/data" --user=root \
        --auth-root-authentication-method=normal --skip-test-db --skip-name-resolve \
        --extra-file="$dir/init.sql" --innodb-buffer-pool-size=32M --innodb-log-file-size=8M \
        >"$dir/install.log" 2>&1; then
    log "mariadb-install-db failed:"; tail -n 30 "$dir/install.log" >&2
    stop_server "$dir"; exit 1
  fi
  rm -f "$dir/init.sql"

  local port="" pid="" attempt
  # The data folder is thrown away after the run, so waiting for the disk on every DDL and commit
  # buys nothing; under a busy disk those waits were most of the MariaDB tests' time.
  local NO_FSYNC=""
  for lib in /usr/lib/*/libeatmydata.so /usr/lib/libeatmydata.so; do
    [ -e "$lib" ] && { NO_FSYNC=$lib; break; }
  done
  for attempt in 1 2 3 4 5; do
    port=$(free_port) || { log "no free port found"; stop_server "$dir"; exit 1; }
    : >"$dir/error.log"
    # setsid and no inherited descriptors: CTest waits for the pipes of a test to close, and the
    # server must outlive the setup test that started it.
    LD_PRELOAD="$NO_FSYNC" setsid mariadbd --no-defaults --user=root --datadir="$dir/data" --tmpdir="$dir/tmp" \
      --bind-address=127.0.0.1 --port="$port" --socket="$sock" --pid-file="$dir/mariadbd.pid" \
      --log-error="$dir/error.log" --skip-log-bin --skip-name-resolve --performance-schema=OFF \
      --character-set-server=utf8mb4 --collation-server=utf8mb4_general_ci \
      --innodb-buffer-pool-size=32M --innodb-log-file-size=8M --innodb-log-buffer-size=4M \
      --innodb-flush-log-at-trx-commit=2 --innodb-doublewrite=0 --innodb-use-native-aio=0 \
      --key-buffer-size=1M --max-connections=60 --table-open-cache=400 --thread-cache-size=4 \
      </dev/null >>"$dir/error.log" 2>&1 &
    pid=$!
    echo "$pid" >"$dir/mariadbd.pid.launch"
    local up=0
    for _ in $(seq 1 600); do
      if ! pid_alive "$pid"; then break; fi
      if mariadb-admin --no-defaults --socket="$sock" -uroot -p"$password" --connect-timeout=2 ping >/dev/null 2>&1; then
        up=1; break
      fi
      sleep 0.1
    done
    if [ $up -eq 1 ]; then break; fi
    if pid_alive "$pid"; then
      log "server did not answer within 60 s"; tail -n 30 "$dir/error.log" >&2
      kill -KILL "$pid" 2>/dev/null || true; stop_server "$dir"; exit 1
    fi
    # Another process took the port between choosing and binding it: try another one.
    if grep -qiE "bind on tcp/ip port|address already in use" "$dir/error.log"; then
      log "port $port was taken; retrying ($attempt)"
      continue
    fi
    log "mariadbd exited during start-up:"; tail -n 30 "$dir/error.log" >&2
    stop_server "$dir"; exit 1
  done
  if ! pid_alive "$pid"; then log "could not start mariadbd"; stop_server "$dir"; exit 1; fi
  echo "$pid" >"$dir/mariadbd.pid"
  rm -f "$dir/mariadbd.pid.launch"

  # The watchdog lives in its own session with no inherited descriptors, like the server.
  setsid bash -c '
    owner=$1 server=$2 dir=$3 script=$4
    echo $$ >"$dir/watchdog.pid"
    while kill -0 "$owner" 2>/dev/null && kill -0 "$server" 2>/dev/null; do sleep 1; done
    if kill -0 "$server" 2>/dev/null; then
      rm -f "$dir/watchdog.pid"
      exec "$script" stop "$dir"
    fi
  ' zorlin-mariadb-watchdog "$owner" "$pid" "$dir" "$(realpath "$0")" </dev/null >/dev/null 2>&1 &

  cat >"$dir/env.tmp" <<ENV
MARIADB_HOST=127.0.0.1
MARIADB_PORT=$port
MARIADB_USER=root
MARIADB_PASSWORD=$password
MARIADB_SOCKET=$sock
ENV
  chmod 600 "$dir/env.tmp"
  mv "$dir/env.tmp" "$dir/env"
  log "server $pid listening on 127.0.0.1:$port (data in $dir)"
}

case "$ACTION" in
  start) start_server "$DIR" ;;
  stop) stop_server "$DIR" ;;
  *) usage ;;
esac
