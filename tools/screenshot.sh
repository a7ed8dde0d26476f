#!/usr/bin/env bash
# The README's pictures, taken as a user sees the program: a virtual X screen of 1280×800 with a
# window manager (openbox), the desktop program driven with xdotool, the screen saved with import.
#   tools/screenshot.sh [BUILD_DIR]     (default: build; the program must be built already)
# Writes into docs/:
#   screenshot-main.png       the main window on the demo shop, the table order_items chosen
#   screenshot-preview.png    the report preview of all tables
#   screenshot-codegen.png    the code generator on order_items, a SELECT generated
#   screenshot-connect.png    the connection dialog on a new file for the larger database: the
#                             profile of that database chosen by itself, a successful test
#   screenshot-progress.png   the progress dialog while the larger database is synchronised
# A private MariaDB server (the tests' own script) serves the shop and the larger database; it is
# stopped at the end, also after a failure.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${1:-build}
case "$BUILD_DIR" in /*) ;; *) BUILD_DIR="$ROOT/$BUILD_DIR" ;; esac
CLI="$BUILD_DIR/bin/zorlin-cli"
GUI="$BUILD_DIR/bin/zorlin"
SERVER_SCRIPT="$ROOT/tests/support/mariadb-server.sh"
for tool in "$CLI" "$GUI"; do
  [ -x "$tool" ] || { echo "screenshot: $tool is missing; build first (./run build)" >&2; exit 1; }
done
for cmd in xvfb-run openbox xdotool import mariadb; do
  command -v "$cmd" >/dev/null || { echo "screenshot: $cmd is missing (./run build installs it)" >&2; exit 1; }
done

WORK=$(mktemp -d "${TMPDIR:-/tmp}/zorlin-shots.XXXXXX")
cleanup() {
  "$SERVER_SCRIPT" stop "$WORK/mariadb" >/dev/null 2>&1 || true
  rm -rf "$WORK"
}
trap cleanup EXIT

echo "screenshot: starting a private MariaDB server" >&2
"$SERVER_SCRIPT" start "$WORK/mariadb"
# shellcheck disable=SC1091
. "$WORK/mariadb/env"
export ZORLIN_SHOT_PASSWORD="$MARIADB_PASSWORD"
sql() {
  MYSQL_PWD="$MARIADB_PASSWORD" mariadb --no-defaults --default-character-set=utf8mb4 \
    --host="$MARIADB_HOST" --port="$MARIADB_PORT" --user="$MARIADB_USER" "$@"
}
sql <"$ROOT/demo/shop.sql"
# A warehouse system of 600 tables: its synchronisation lasts long enough to be seen running.
{
  echo "CREATE DATABASE warehouse CHARACTER SET utf8mb4; USE warehouse;"
  for i in $(seq -w 1 600); do
    cols="id INT PRIMARY KEY AUTO_INCREMENT COMMENT '编号'"
    for j in $(seq 1 24); do cols="$cols, attr_$j VARCHAR(40) COMMENT '属性$j'"; done
    echo "CREATE TABLE stock_move_$i ($cols) COMMENT '库存流水 $i';"
  done
} | sql

FILE="$WORK/shop.zlnx"
"$CLI" new "$FILE" --remark "演示数据库：一个小商店" --force >/dev/null
# A new file for the warehouse: named after it, so the connection dialog starts on its profile.
WFILE="$WORK/warehouse.zlnx"
"$CLI" new "$WFILE" --remark "仓库系统" --force >/dev/null
"$CLI" sync "$FILE" --host "$MARIADB_HOST" --port "$MARIADB_PORT" --database shop \
  --user "$MARIADB_USER" --password-env ZORLIN_SHOT_PASSWORD >/dev/null

export ZORLIN_APP_DIR="$WORK/app"
mkdir -p "$ZORLIN_APP_DIR"
"$CLI" profiles add "仓库系统" --host "$MARIADB_HOST" --port "$MARIADB_PORT" --database warehouse \
  --user "$MARIADB_USER" --password-env ZORLIN_SHOT_PASSWORD >/dev/null
"$CLI" profiles add "演示商店" --host "$MARIADB_HOST" --port "$MARIADB_PORT" --database shop \
  --user "$MARIADB_USER" --password-env ZORLIN_SHOT_PASSWORD >/dev/null
# The first "profiles add" saved the default profile before its own.
"$CLI" profiles remove "缺省" >/dev/null
# A screenshot run must not make this build the desktop's handler of .zlnx files.
export ZORLIN_NO_FILE_ASSOC=1


xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  set -euo pipefail
  [ -n "${ZORLIN_SHOT_TRACE:-}" ] && set -x
  GUI=$1 FILE=$2 DOCS=$3 WFILE=$4 SHOTS=$5
  openbox >/dev/null 2>&1 & wm=$!
  sleep 1
  "$GUI" "$FILE" & pid=$!
  trap "kill $pid $wm 2>/dev/null || true" EXIT
  shot() { sleep "${2:-1}"; import -window root "$DOCS/$1"; echo "screenshot: docs/$1" >&2; }
  # Clicks at a point of a window, in the window'"'"'s own coordinates.
  click() { xdotool mousemove --window "$1" "$2" "$3" click 1; }
  win=$(xdotool search --sync --onlyvisible --name "ZorlinV1.0 For MySql - ")
  xdotool windowactivate --sync "$win"
  sleep 1.5
  # The list has the focus on the database node: jump to order_items by typing, then one step
  # down and back up, which loads it.
  xdotool type --delay 80 "order_i"
  xdotool key Down Up
  shot screenshot-main.png 1

  xdotool key ctrl+p
  preview=$(xdotool search --sync --onlyvisible --name "打印预览")
  shot screenshot-preview.png 2
  xdotool windowactivate --sync "$preview" key Escape
  sleep 1

  xdotool windowactivate --sync "$win" key ctrl+g
  gen=$(xdotool search --sync --onlyvisible --name "简单代码生成器")
  sleep 1.5
  # id becomes the where condition (its check box, then 置Where), and F9 generates.
  click "$gen" 17 123
  click "$gen" 508 166
  xdotool key F9
  shot screenshot-codegen.png 1
  xdotool windowactivate --sync "$gen" key Escape
  sleep 1

  # The warehouse file in a program of its own.
  kill $pid; wait $pid 2>/dev/null || true
  "$GUI" "$WFILE" & pid=$!
  trap "kill $pid $wm 2>/dev/null || true" EXIT
  win=$(xdotool search --sync --onlyvisible --name "ZorlinV1.0 For MySql - .*warehouse")
  xdotool windowactivate --sync "$win"
  sleep 1
  xdotool key F5
  dlg=$(xdotool search --sync --onlyvisible --name "同步参数")
  sleep 1
  click "$dlg" 245 246   # 测试数据库连接
  shot screenshot-connect.png 2
  click "$dlg" 368 246   # 开始同步
  xdotool search --sync --onlyvisible --name "正在同步" >/dev/null
  # How far the run has got at a fixed moment depends on the machine: the screen is taken until
  # the run ends, and the picture from the middle of the run is kept.
  n=0
  while ! xdotool search --onlyvisible --name "同步完成" >/dev/null 2>&1 && [ "$n" -lt 600 ]; do
    import -window root "$SHOTS/progress-$n.png"
    n=$((n + 1))
    sleep 0.1
  done
  cp "$SHOTS/progress-$((n / 2)).png" "$DOCS/screenshot-progress.png"
  echo "screenshot: docs/screenshot-progress.png (picture $((n / 2 + 1)) of $n)" >&2
  # The run ends by itself; 关闭 (at the foot of the dialog, which grows to show the outcome)
  # brings the main window back with the warehouse tables.
  done=$(xdotool search --sync --onlyvisible --name "同步完成")
  sleep 1
  height=$(xdotool getwindowgeometry --shell "$done" | sed -n "s/^HEIGHT=//p")
  click "$done" 365 $((height - 27))
  sleep 1
' _ "$GUI" "$FILE" "$ROOT/docs" "$WFILE" "$WORK"
echo "screenshot: done" >&2
