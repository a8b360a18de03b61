#!/usr/bin/env bash
# Sets everything up on a fresh machine, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
ninja -C build
ctest --test-dir build --output-on-failure -j "$(nproc)"
