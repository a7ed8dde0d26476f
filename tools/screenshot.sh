#!/usr/bin/env bash
# The main window's picture for the README: a small shop's comment file opened in the desktop
# program under a virtual X server, one table chosen, the screen saved as docs/screenshot-main.png.
#   tools/screenshot.sh [BUILD_DIR]     (default: build; the program must be built already)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${1:-build}
case "$BUILD_DIR" in /*) ;; *) BUILD_DIR="$ROOT/$BUILD_DIR" ;; esac
CLI="$BUILD_DIR/bin/zorlin-cli"
GUI="$BUILD_DIR/bin/zorlin"
OUT="$ROOT/docs/screenshot-main.png"
for tool in "$CLI" "$GUI"; do
  [ -x "$tool" ] || { echo "screenshot: $tool is missing; build first (./run build)" >&2; exit 1; }
done
for cmd in xvfb-run xdotool import sqlite3; do
  command -v "$cmd" >/dev/null || { echo "screenshot: $cmd is missing (./run build installs it)" >&2; exit 1; }
done

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
FILE="$WORK/shop.zlnx"
"$CLI" new "$FILE" --remark "演示数据库：一个小商店" >/dev/null
sqlite3 "$FILE" <<'SQL'
UPDATE DbInfo SET FormDB='shop';
INSERT INTO TableInfo (TableName, TableComment) VALUES
  ('customers', '客户资料'), ('orders', '订单主表'), ('order_items', '订单明细'),
  ('products', '商品目录'), ('suppliers', '供应商'), ('stock_moves', '库存流水');
INSERT INTO FieldInfo (TableName, FieldOrderNum, FieldName, FieldType, FieldSize, IsPK, IsIdent, WriteNull, DefValue, FieldComment, DATA_TYPE) VALUES
  ('orders', 1, 'id', 'int(11)', '', '√', '√', 'not null', '', '订单编号', 'int'),
  ('orders', 2, 'customer_id', 'int(11)', '', '', '', 'not null', '', '下单客户', 'int'),
  ('orders', 3, 'order_no', 'varchar(32)', '', '', '', 'not null', '', '订单号(对外)', 'varchar'),
  ('orders', 4, 'status', 'tinyint(4)', '', '', '', 'not null', '0', '状态: 0 新建, 1 已付款, 2 已发货', 'tinyint'),
  ('orders', 5, 'total', 'decimal(12,2)', '', '', '', 'not null', '0.00', '订单总额(元)', 'decimal'),
  ('orders', 6, 'remark', 'varchar(500)', '', '', '', 'null', '', '客户留言', 'varchar'),
  ('orders', 7, 'created_at', 'datetime', '', '', '', 'not null', 'CURRENT_TIMESTAMP', '下单时间', 'datetime'),
  ('orders', 8, 'paid_at', 'datetime', '', '', '', 'null', '', '付款时间', 'datetime'),
  ('customers', 1, 'id', 'int(11)', '', '√', '√', 'not null', '', '客户编号', 'int'),
  ('customers', 2, 'name', 'varchar(50)', '', '', '', 'not null', '', '姓名', 'varchar'),
  ('customers', 3, 'phone', 'varchar(20)', '', '', '', 'null', '', '手机号', 'varchar');
SQL

APPDIR="$WORK/app"
mkdir -p "$APPDIR"
export ZORLIN_APP_DIR="$APPDIR"
# A screenshot run must not make this build the desktop's handler of .zlnx files.
export ZORLIN_NO_FILE_ASSOC=1
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  set -euo pipefail
  "$1" "$2" & pid=$!
  trap "kill $pid 2>/dev/null || true" EXIT
  win=$(xdotool search --sync --onlyvisible --name "ZorlinV1.0 For MySql - ")
  xdotool windowfocus --sync "$win"
  sleep 1
  # The list has the focus after opening, on the database node: three steps down choose "orders".
  xdotool key --window "$win" Down Down Down
  sleep 1
  import -window root "$3"
' _ "$GUI" "$FILE" "$OUT"
echo "screenshot: $OUT"
