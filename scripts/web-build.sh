#!/usr/bin/env bash
# Builds the web version into build-web/ (index.html, cradle.js, cradle.wasm, cradle.data, each of the
# last three with a gzip twin for scripts/web-serve.sh) and reports its compressed size. Installs the
# Debian packages it needs, and fetches the Bullet and SQLite sources with `apt-get source` through a
# private source list made from this machine's own apt sources (so no package host is written down here);
# nothing fetched leaves build-web/.
#   JOBS=2 ./scripts/web-build.sh        parallel compile jobs (default 2)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
OUT=${BUILD_WEB_DIR:-build-web}
JOBS=${JOBS:-2}
DEPS=$ROOT/$OUT/deps
start=$(date +%s)

PACKAGES=(emscripten binaryen chromium dpkg-dev tcl fonts-dejavu-core libglm-dev
          nlohmann-json3-dev libstb-dev libgl-dev cmake ninja-build python3 gzip)
SUDO=""
[ "$(id -u)" = 0 ] || SUDO=sudo
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# node and npm may come from elsewhere than Debian (npm is then part of the nodejs package).
command -v node >/dev/null || missing+=(nodejs)
command -v npm >/dev/null || missing+=(npm)
if ((${#missing[@]})); then
  echo "web-build: installing ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

mkdir -p "$DEPS"
# Source packages, once: a deb-src twin of every apt source of this machine, in a private apt state.
if [ ! -f "$DEPS/bullet/src/btBulletDynamicsCommon.h" ] || [ ! -f "$DEPS/sqlite/sqlite3.c" ]; then
  apt_dir=$DEPS/apt
  mkdir -p "$apt_dir/sources" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$DEPS/fetch"
  rm -f "$apt_dir"/sources/*
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && sed -E 's/^Types:.*/Types: deb-src/' "$f" > "$apt_dir/sources/$(basename "$f")"
  done
  : > "$apt_dir/sources.list"
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] && sed -nE 's/^deb[[:space:]]/deb-src /p' "$f" >> "$apt_dir/sources.list"
  done
  apt_opts=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=$apt_dir/sources"
            -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -o "APT::Sandbox::User=root")
  echo "web-build: fetching the Bullet and SQLite source packages"
  apt-get "${apt_opts[@]}" update -qq
  (cd "$DEPS/fetch" && apt-get "${apt_opts[@]}" source --download-only -qq bullet sqlite3 >/dev/null)
  rm -rf "$DEPS/bullet" "$DEPS/sqlite-src" "$DEPS/sqlite"
  mkdir -p "$DEPS/bullet" "$DEPS/sqlite-src" "$DEPS/sqlite"
  tar -xf "$DEPS"/fetch/bullet_*.orig.tar.* -C "$DEPS/bullet" --strip-components=1
  tar -xf "$(ls "$DEPS"/fetch/sqlite3_*.orig.tar.* | grep -v -- '-www' | head -1)" -C "$DEPS/sqlite-src" --strip-components=1
  # The one-file form of SQLite is generated from its source tree by the host compiler and tclsh.
  echo "web-build: generating sqlite3.c"
  (cd "$DEPS/sqlite-src" && ./configure --quiet >/dev/null && make -s sqlite3.c >/dev/null)
  cp "$DEPS/sqlite-src/sqlite3.c" "$DEPS/sqlite-src/sqlite3.h" "$DEPS/sqlite/"
fi

# Header-only libraries of the host, seen by the web compiler one folder at a time (never all of /usr/include).
inc=$DEPS/include
mkdir -p "$inc/GL"
ln -sfn /usr/include/nlohmann "$inc/nlohmann"
ln -sfn /usr/include/glm "$inc/glm"
ln -sfn /usr/include/stb "$inc/stb"
ln -sfn /usr/include/GL/glcorearb.h "$inc/GL/glcorearb.h"

# Optimised Emscripten links run the closure and wasm tools through node, which need Debian's modules.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
# -O1: most of the speed of -O3 for far less compile time (CI builds this on two cores).
emcmake cmake -S . -B "$OUT" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCRADLE_WEB_DEPS="$DEPS" \
  -DCMAKE_C_FLAGS_RELEASE="-O1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-O1 -DNDEBUG" \
  -DCMAKE_EXE_LINKER_FLAGS_RELEASE="-O1" \
  -DCRADLE_TESTS=OFF -DCRADLE_BENCH=OFF >/dev/null
# The program, its content package (remade when any file under assets/ changes), the page and the gzip
# twins scripts/web-serve.sh sends to browsers that take gzip.
ninja -C "$OUT" -j "$JOBS" web_page
stale=$(find assets -newer "$OUT/cradle.data" -print -quit)
if [ -n "$stale" ]; then
  echo "web-build: $OUT/cradle.data is older than $stale: the content was not repackaged" >&2
  exit 1
fi
# The size a phone downloads.
size_of() { wc -c < "$1.gz"; }
wasm=$(size_of "$OUT/cradle.wasm")
data=$(size_of "$OUT/cradle.data")
js=$(size_of "$OUT/cradle.js")
total=$((wasm + data + js))
{
  echo "wasm_gzip_bytes $wasm"
  echo "data_gzip_bytes $data"
  echo "js_gzip_bytes $js"
  echo "total_gzip_bytes $total"
  echo "build_seconds $(($(date +%s) - start))"
} > "$OUT/size.txt"
awk -v t="$total" -v w="$wasm" -v d="$data" -v j="$js" -v s="$(($(date +%s) - start))" -v o="$OUT" 'BEGIN {
  printf "web-build: %s/index.html ready; compressed download %.2f MB (wasm %.2f, data %.2f, js %.2f) in %d s\n",
         o, t / 1048576, w / 1048576, d / 1048576, j / 1048576, s }'
