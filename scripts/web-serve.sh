#!/usr/bin/env bash
# Serves the web build (build-web/, made by scripts/web-build.sh) to a browser, compressed where the build
# left a .gz twin (scripts/web-serve.py).
#   ./scripts/web-serve.sh [--port N] [--lan]        (--port 0: any free port, printed)
# By default only this machine can open it (http://127.0.0.1:8080/). --lan listens on every network
# interface so a phone on the same network can open http://<this machine's address>:8080/.
set -euo pipefail
cd "$(dirname "$0")/.."
DIR=${BUILD_WEB_DIR:-build-web}
PORT=8080
BIND=127.0.0.1
while (($#)); do
  case $1 in
    --port) PORT=${2:?--port needs a number}; shift 2 ;;
    --lan) BIND=0.0.0.0; shift ;;
    *) echo "usage: $0 [--port N] [--lan]" >&2; exit 2 ;;
  esac
done
[ -f "$DIR/index.html" ] || { echo "web-serve: no $DIR/index.html; run ./scripts/web-build.sh first" >&2; exit 1; }
exec python3 scripts/web-serve.py "$DIR" "$BIND" "$PORT"
