#!/usr/bin/env bash
# Throwaway PostgreSQL 15 and MariaDB servers on 127.0.0.1 for the tests, with their data under
# a folder of the caller's.
#   scripts/testdb.sh start DIR   starts both and prints the environment the tests read
#   scripts/testdb.sh stop DIR    stops the servers started in DIR
set -euo pipefail
cmd=${1:?start|stop}; dir=${2:?folder}
PG_BIN=/usr/lib/postgresql/15/bin
DB_USER=hourwise
DB_PASSWORD=${HOURWISE_TEST_DB_PASSWORD:-hw-test-$$}

free_port() { python3 -c 'import socket;s=socket.socket();s.bind(("127.0.0.1",0));print(s.getsockname()[1])'; }

start_postgres() {
  local d=$dir/pg port
  port=$(free_port)
  mkdir -p "$d"; chown postgres:postgres "$d"; chmod 700 "$d"
  printf '%s\n' "$DB_PASSWORD" > "$dir/pgpass"; chown postgres "$dir/pgpass"
  runuser -u postgres -- "$PG_BIN/initdb" -D "$d/data" -U "$DB_USER" --pwfile="$dir/pgpass" \
      --auth=scram-sha-256 -E UTF8 --locale=C.UTF-8 >"$dir/pg-initdb.log" 2>&1
  rm -f "$dir/pgpass"
  runuser -u postgres -- "$PG_BIN/pg_ctl" -D "$d/data" -l "$d/server.log" -w -t 60 \
      -o "-c listen_addresses=127.0.0.1 -p $port -k $d -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=200" \
      start >/dev/null
  echo "export HOURWISE_TEST_PG_PORT=$port"
}

start_mariadb() {
  local d=$dir/mariadb port
  port=$(free_port)
  mkdir -p "$d"
  mariadb-install-db --no-defaults --datadir="$d/data" --user=root \
      --auth-root-authentication-method=normal --skip-test-db >"$dir/mariadb-install.log" 2>&1
  mariadbd --no-defaults --datadir="$d/data" --socket="$d/mysqld.sock" --port="$port" \
      --bind-address=127.0.0.1 --user=root --skip-log-bin --innodb-buffer-pool-size=128M \
      --innodb-flush-log-at-trx-commit=0 --max-connections=300 \
      --character-set-server=utf8mb4 --collation-server=utf8mb4_bin \
      --pid-file="$d/mysqld.pid" --log-error="$d/server.log" </dev/null >/dev/null 2>&1 &
  for _ in $(seq 1 120); do
    mariadb --no-defaults -uroot --socket="$d/mysqld.sock" -e 'SELECT 1' >/dev/null 2>&1 && break
    sleep 0.5
  done
  mariadb --no-defaults -uroot --socket="$d/mysqld.sock" <<SQL
CREATE USER '$DB_USER'@'127.0.0.1' IDENTIFIED BY '$DB_PASSWORD';
GRANT ALL PRIVILEGES ON *.* TO '$DB_USER'@'127.0.0.1' WITH GRANT OPTION;
SQL
  echo "export HOURWISE_TEST_MYSQL_PORT=$port"
}

case $cmd in
  start)
    mkdir -p "$dir"; chmod 755 "$dir"
    start_postgres
    start_mariadb
    echo "export HOURWISE_TEST_DB_USER=$DB_USER"
    echo "export HOURWISE_TEST_DB_PASSWORD=$DB_PASSWORD"
    ;;
  stop)
    [ -d "$dir/pg/data" ] && runuser -u postgres -- "$PG_BIN/pg_ctl" -D "$dir/pg/data" -m fast -w stop >/dev/null 2>&1 || true
    if [ -f "$dir/mariadb/mysqld.pid" ]; then
      pid=$(cat "$dir/mariadb/mysqld.pid"); kill "$pid" 2>/dev/null || true
      for _ in $(seq 1 60); do kill -0 "$pid" 2>/dev/null || break; sleep 0.5; done
    fi
    ;;
esac
