#!/usr/bin/env bash
# Renders two pictures of every level template: OUTDIR/<Template>-start.png once the level is shown, and
# OUTDIR/<Template>-result.png once its result screen is up (autoplay from that template; a cutscene,
# which has no result screen, gives its last frame). Runs on a scratch data folder, so no saved progress
# is touched. Needs a built build/cradle (CRADLE=path picks another); no display needed.
#   scripts/level-shots.sh shots/                  -> exit 0 when every picture was written
#   scripts/level-shots.sh shots/ PregnancyTest    -> only the named templates
set -uo pipefail
if [[ $# -lt 1 || "$1" == -* ]]; then
  echo "usage: $0 OUTDIR [TEMPLATE...]" >&2
  exit 2
fi
root="$(cd "$(dirname "$0")/.." && pwd)"
cradle="${CRADLE:-$root/build/cradle}"
out="$1"
shift
if [[ ! -x "$cradle" ]]; then
  echo "level-shots: no cradle program at $cradle (build it: ninja -C build cradle)" >&2
  exit 2
fi
mkdir -p "$out" || exit 2
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

if [[ $# -gt 0 ]]; then
  templates=("$@")
else
  mapfile -t templates < <("$cradle" --list-templates)
fi
if [[ ${#templates[@]} -eq 0 ]]; then
  echo "level-shots: no level templates found" >&2
  exit 1
fi

failed=0
for name in "${templates[@]}"; do
  for moment in start result; do
    # Names come from content files: keep the file name inside OUTDIR.
    picture="$out/${name//[^A-Za-z0-9_-]/_}-$moment.png"
    log="$scratch/$name-$moment.log"
    rm -f "$picture"
    if [[ $moment == start ]]; then
      args=(--template "$name" --screenshot "$picture")
    else
      args=(--autoplay --template "$name" --screenshot "$picture" --screenshot-at result)
    fi
    # A fresh data folder each run: every picture starts from the same state.
    rm -rf "$scratch/data"
    "$cradle" "${args[@]}" --data-dir "$scratch/data" >"$log" 2>&1
    status=$?
    if [[ -f "$picture" ]]; then
      echo "$picture"
      # Autoplay goes on after the picture; a level after it that fails is not this template's fault.
      [[ $status -ne 0 && $moment == start ]] && { echo "level-shots: $name $moment: cradle exited $status" >&2; failed=1; }
    else
      echo "level-shots: $name $moment: no picture (cradle exited $status); its output:" >&2
      grep -v '^\[info\]\|^ALSA lib' "$log" | tail -n 20 >&2
      failed=1
    fi
  done
done
exit $failed
