#!/usr/bin/env bash
# Sets everything up on a fresh machine, builds the game and starts it. Arguments go to cradle
# (try --headless --seconds 10 where there is no display).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
ninja -C build cradle
exec ./build/cradle "$@"
