#!/usr/bin/env bash
# Builds the web version and plays it in headless Chromium with touch (tests/web/play.mjs): the first
# picture, every level through its playthrough script, progress kept in IndexedDB across a reload, the
# frame rate at a phone's pixel ratio.
#   ./scripts/web-test.sh [--from TEMPLATE]   (arguments go to tests/web/play.mjs)
set -euo pipefail
cd "$(dirname "$0")/.."
DIR=${BUILD_WEB_DIR:-build-web}
./scripts/web-build.sh
if [ ! -f "$DIR/node/node_modules/puppeteer-core/package.json" ]; then
  # The driver only: the browser is Debian's chromium, never a download.
  mkdir -p "$DIR/node"
  (cd "$DIR/node" && PUPPETEER_SKIP_DOWNLOAD=1 npm install --no-audit --no-fund --loglevel=error puppeteer-core@26 >/dev/null)
fi
node tests/web/play.mjs "$DIR" "$@"
# Size, start and frame rate in one place for the CI log.
cat "$DIR/size.txt" "$DIR/test-out/start.txt" "$DIR/test-out/fps.txt"
