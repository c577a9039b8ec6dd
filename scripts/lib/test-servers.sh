# Sourced by scripts/test and scripts/sanitize: start_test_servers makes a private work folder,
# starts a MariaDB server on 127.0.0.1 for the suites (EMAIL_TEST_MYSQL_*) and gives them private
# settings and runtime folders; the servers stop and the folder goes when the shell exits.
# run_under_x runs a command under a virtual X server.

test_work=""
test_pids=()

stop_test_servers() {
  local pid
  for pid in "${test_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${test_pids[@]}"; do
    for _ in $(seq 1 50); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.2
    done
    kill -9 "$pid" 2>/dev/null || true
  done
  if [ -n "$test_work" ]; then
    rm -rf "$test_work"
  fi
}

free_port() {
  /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'
}

start_mariadb() {
  local data="$test_work/mariadb" port socket password
  port=$(free_port)
  socket="$test_work/mariadb.sock"
  password=$(head -c 18 /dev/urandom | base64 | tr -dc 'A-Za-z0-9')
  mkdir -p "$data" "$test_work/mariadb-tmp"
  # No account names this machine (--cross-bootstrap skips the host name look-up) and the server
  # resolves no client: fresh machines and containers often have a name that resolves nowhere.
  mariadb-install-db --no-defaults --datadir="$data" --user="$(id -un)" --cross-bootstrap \
    --auth-root-authentication-method=socket --skip-test-db --tmpdir="$test_work/mariadb-tmp" >"$test_work/mariadb-install.log" 2>&1 || {
    cat "$test_work/mariadb-install.log"; echo "MariaDB: could not create the data folder" >&2; return 1; }
  mariadbd --no-defaults --datadir="$data" --user="$(id -un)" --bind-address=127.0.0.1 --port="$port" \
    --socket="$socket" --tmpdir="$test_work/mariadb-tmp" --pid-file="$test_work/mariadb.pid" --log-error="$test_work/mariadb.err" --skip-name-resolve \
    --innodb-buffer-pool-size=128M --innodb-flush-log-at-trx-commit=2 --skip-log-bin \
    --character-set-server=utf8mb4 --collation-server=utf8mb4_general_ci &
  test_pids+=($!)
  for _ in $(seq 1 150); do
    if mariadb-admin --no-defaults --socket="$socket" -uroot ping >/dev/null 2>&1; then
      break
    fi
    sleep 0.2
  done
  mariadb-admin --no-defaults --socket="$socket" -uroot ping >/dev/null 2>&1 || {
    cat "$test_work/mariadb.err" >&2; echo "MariaDB: the server did not start" >&2; return 1; }
  mariadb --no-defaults --socket="$socket" -uroot -e \
    "CREATE USER 'email'@'127.0.0.1' IDENTIFIED BY '$password'; GRANT ALL PRIVILEGES ON *.* TO 'email'@'127.0.0.1' WITH GRANT OPTION;"
  export EMAIL_TEST_MYSQL_HOST=127.0.0.1 EMAIL_TEST_MYSQL_PORT="$port"
  export EMAIL_TEST_MYSQL_USER=email EMAIL_TEST_MYSQL_PASSWORD="$password"
  echo "MariaDB test server on 127.0.0.1:$port"
}

start_test_servers() {
  test_work=$(mktemp -d "${TMPDIR:-/tmp}/email-tests.XXXXXX")
  trap stop_test_servers EXIT
  start_mariadb
  # Each test gets private folders for its settings and runtime files.
  export XDG_CONFIG_HOME="$test_work/config" XDG_DATA_HOME="$test_work/data" XDG_RUNTIME_DIR="$test_work/runtime"
  mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
}

run_under_x() {
  xvfb-run -a -s "-screen 0 1600x1200x24" "$@"
}
