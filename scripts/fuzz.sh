#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, ASan + UBSan, in build-fuzz/) and runs each on a copy of its
# seeds from fuzz/seeds/<target without "fuzz_">/, growing the corpus in build-fuzz/corpus/.
#   ./scripts/fuzz.sh [SECONDS] [TARGET...]   each target SECONDS long (default 600), all targets by default
#   ./scripts/fuzz.sh --budget SECONDS        the time shared among all targets (CI), at least 5 s each
# A crash is kept as build-fuzz/findings/<target>/crash-*; the script exits 1 when any target found one.
set -euo pipefail
cd "$(dirname "$0")/.."
budget=""
if [ "${1:-}" = "--budget" ]; then
  budget=${2:?"--budget needs a number of seconds"}
  shift 2
fi
seconds=${1:-600}
[ $# -gt 0 ] && shift
jobs=${CRADLE_JOBS:-4}

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCRADLE_FUZZ=ON \
  -DCRADLE_SANITIZE=address,undefined -DCRADLE_TESTS=OFF -DCRADLE_BENCH=OFF >/dev/null
all=$(ninja -C build-fuzz -t targets all | grep -oE '^fuzz_[a-z_]+' | sort -u)
targets=${*:-$all}
ninja -C build-fuzz -j "$jobs" $targets
count=$(echo $targets | wc -w)
if [ -n "$budget" ]; then
  seconds=$((budget / count))
  [ "$seconds" -lt 5 ] && seconds=5
fi
echo "fuzz: $count targets, $seconds s each"
found=0
for name in $targets; do
  corpus="build-fuzz/corpus/$name"
  findings="build-fuzz/findings/$name"
  mkdir -p "$corpus" "$findings"
  seeds="fuzz/seeds/${name#fuzz_}"
  if [ -d "$seeds" ]; then
    cp -n "$seeds"/* "$corpus"/ 2>/dev/null || true
  else
    echo "fuzz: $name has no seeds in $seeds"
  fi
  echo "-- $name"
  if ! "build-fuzz/fuzz/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$findings/" "$corpus" >"build-fuzz/$name.log" 2>&1; then
    found=1
    grep -E 'ERROR|SUMMARY|Test unit written' "build-fuzz/$name.log" | head -5
  fi
  tail -2 "build-fuzz/$name.log"
done
exit $found
