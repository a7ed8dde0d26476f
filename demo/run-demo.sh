#!/usr/bin/env bash
# The demo: a comment file with a remark, its identity, and the desktop program on it.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${1:-build}
case "$BUILD_DIR" in /*) ;; *) BUILD_DIR="$ROOT/$BUILD_DIR" ;; esac
CLI="$BUILD_DIR/src/zorlin-cli"
GUI="$BUILD_DIR/src/zorlin"
FILE="$ROOT/demo/demo.zlnx"
"$CLI" new "$FILE" --remark "演示数据库：一个小商店" --force
"$CLI" info "$FILE"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$GUI" "$FILE"
else
  echo "No display found. To look at the demo file in the desktop program run:"
  echo "  $GUI $FILE"
fi
