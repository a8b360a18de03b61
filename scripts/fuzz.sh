#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, ASan + UBSan, in build-fuzz/) and runs each on a copy of its
# seeds from fuzz/seeds/<target without "fuzz_">/, growing the corpus in build-fuzz/corpus/.
#   ./scripts/fuzz.sh [SECONDS] [TARGET...]   each target SECONDS long (default 600), all targets by default
#   ./scripts/fuzz.sh --budget SECONDS        the time shared among all targets (CI), at least 5 s each
#   FUZZ_BUILD_DIR=build-asan ./scripts/fuzz.sh ...   the targets of a clang sanitizer build that also
#                                                     has the tests (CI builds that one once for both)
# A crash is kept as <build>/findings/<target>/crash-*; the script exits 1 when any target found one.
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

dir=${FUZZ_BUILD_DIR:-build-fuzz}
only_fuzz=()
[ "$dir" = build-fuzz ] && only_fuzz=(-DCRADLE_TESTS=OFF -DCRADLE_BENCH=OFF)
CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCRADLE_FUZZ=ON \
  -DCRADLE_SANITIZE=address,undefined "${only_fuzz[@]}" >/dev/null
all=$(ninja -C "$dir" -t targets all | grep -oE '^fuzz_[a-z_]+' | sort -u)
targets=${*:-$all}
ninja -C "$dir" -j "$jobs" $targets
count=$(echo $targets | wc -w)
if [ -n "$budget" ]; then
  seconds=$((budget / count))
  [ "$seconds" -lt 5 ] && seconds=5
fi
echo "fuzz: $count targets, $seconds s each"
found=0
for name in $targets; do
  corpus="$dir/corpus/$name"
  findings="$dir/findings/$name"
  mkdir -p "$corpus" "$findings"
  seeds="fuzz/seeds/${name#fuzz_}"
  if [ -d "$seeds" ]; then
    cp -n "$seeds"/* "$corpus"/ 2>/dev/null || true
  else
    echo "fuzz: $name has no seeds in $seeds"
  fi
  echo "-- $name"
  if ! "$dir/fuzz/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$findings/" "$corpus" >"$dir/$name.log" 2>&1; then
    found=1
    grep -E 'ERROR|SUMMARY|Test unit written' "$dir/$name.log" | head -5
  fi
  tail -2 "$dir/$name.log"
done
exit $found
