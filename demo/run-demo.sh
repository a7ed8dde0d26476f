#!/usr/bin/env bash
# The demo, as `./run demo` runs it (first argument: the build folder):
#   1. a private MariaDB server in a temporary folder (the test harness's own script),
#   2. the bundled shop database (demo/shop.sql) loaded into it,
#   3. demo/demo.zlnx created and synchronised from it through zorlin-cli,
#   4. a relation added by hand, the relations printed and the diagram written to demo/shop.svg,
#   5. the schema changed on the server, a dry run, a second synchronisation with its summary and
#      that run's change log printed, then the table list printed,
#   6. the desktop program opened on the file when a display is available, with a connection
#      profile "演示商店" for the server so that "同步" can be tried there,
#   7. the server stopped at the end, also after Ctrl-C or a failure.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${1:-build}
case "$BUILD_DIR" in /*) ;; *) BUILD_DIR="$ROOT/$BUILD_DIR" ;; esac
CLI="$BUILD_DIR/bin/zorlin-cli"
GUI="$BUILD_DIR/bin/zorlin"
FILE="$ROOT/demo/demo.zlnx"
SERVER_SCRIPT="$ROOT/tests/support/mariadb-server.sh"

for exe in "$CLI" "$GUI"; do
  [ -x "$exe" ] || { echo "demo: $exe is missing; build first (./run build)" >&2; exit 1; }
done

WORK=$(mktemp -d "${TMPDIR:-/tmp}/zorlin-demo.XXXXXX")
SERVER_DIR="$WORK/mariadb"
APP_DIR="$WORK/app"
cleanup() {
  local rc=$?
  trap - EXIT INT TERM
  echo "demo: stopping the MariaDB server" >&2
  "$SERVER_SCRIPT" stop "$SERVER_DIR" >/dev/null 2>&1 || true
  rm -rf "$WORK"
  exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

echo "demo: starting a private MariaDB server" >&2
"$SERVER_SCRIPT" start "$SERVER_DIR"
# shellcheck disable=SC1091
. "$SERVER_DIR/env"
# The password travels in the environment, never on a command line that `ps` shows.
export ZORLIN_DEMO_PASSWORD="$MARIADB_PASSWORD"

echo "demo: loading the shop database (demo/shop.sql)" >&2
MYSQL_PWD="$MARIADB_PASSWORD" mariadb --no-defaults --default-character-set=utf8mb4 \
  --host="$MARIADB_HOST" --port="$MARIADB_PORT" --user="$MARIADB_USER" <"$ROOT/demo/shop.sql"

echo "demo: synchronising it into $FILE" >&2
"$CLI" new "$FILE" --remark "演示数据库：一个小商店" --force
"$CLI" sync "$FILE" --host "$MARIADB_HOST" --port "$MARIADB_PORT" --database shop \
  --user "$MARIADB_USER" --password-env ZORLIN_DEMO_PASSWORD

# No name leads from orders.address_id to customer_addresses: a relation of the user's own.
"$CLI" relations "$FILE" add orders address_id customer_addresses id
echo
echo "demo: the relations (declared by the schema, added by hand, inferred from the names)" >&2
"$CLI" relations "$FILE"
"$CLI" diagram "$FILE" --output "$ROOT/demo/shop.svg"
echo "demo: the relationship diagram is in demo/shop.svg" >&2

echo
echo "demo: the shop schema changes on the server (customers.wechat added, suppliers.address dropped)" >&2
MYSQL_PWD="$MARIADB_PASSWORD" mariadb --no-defaults --default-character-set=utf8mb4 \
  --host="$MARIADB_HOST" --port="$MARIADB_PORT" --user="$MARIADB_USER" shop \
  -e "ALTER TABLE customers ADD COLUMN wechat VARCHAR(40) NULL COMMENT '微信号'; ALTER TABLE suppliers DROP COLUMN address;"
echo "demo: what a second synchronisation would change (dry run, nothing written)" >&2
"$CLI" sync "$FILE" --host "$MARIADB_HOST" --port "$MARIADB_PORT" --database shop \
  --user "$MARIADB_USER" --password-env ZORLIN_DEMO_PASSWORD --dry-run
echo "demo: the second synchronisation and its summary" >&2
"$CLI" sync "$FILE" --host "$MARIADB_HOST" --port "$MARIADB_PORT" --database shop \
  --user "$MARIADB_USER" --password-env ZORLIN_DEMO_PASSWORD
echo "demo: the change log of that run" >&2
"$CLI" changes "$FILE" --last

echo
if "$CLI" --help 2>/dev/null | grep -q "zorlin-cli tables "; then
  "$CLI" tables "$FILE"
else
  "$CLI" info "$FILE"
fi
echo

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  # A program folder of the demo's own keeps the profile (and its password) out of the real one.
  mkdir -p "$APP_DIR"
  ZORLIN_APP_DIR="$APP_DIR" "$CLI" profiles add "演示商店" --host "$MARIADB_HOST" --port "$MARIADB_PORT" \
    --database shop --user "$MARIADB_USER" --password-env ZORLIN_DEMO_PASSWORD >/dev/null
  echo "demo: opening the desktop program; the server runs until it is closed" >&2
  ZORLIN_APP_DIR="$APP_DIR" "$GUI" "$FILE" || true
else
  echo "No display found. To look at the demo file in the desktop program run:"
  echo "  $GUI $FILE"
fi
