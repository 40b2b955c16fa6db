#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan, UBSan), replays each corpus, then fuzzes each
# target for a bounded time. Any crash, leak or sanitizer report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${FUZZ_SECONDS:-20}"
bash scripts/build.sh fuzz
bin=build/fuzz/fuzz
shopt -s nullglob
status=0
for target in "$bin"/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus="fuzz/corpus/${name#fuzz_}"
  work=$(mktemp -d)
  [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/ 2>/dev/null || true
  echo "== $name: replaying ${corpus}"
  if [ -d "$corpus" ] && [ -n "$(ls -A "$corpus")" ]; then
    "$target" -runs=0 "$corpus" >"$work.log" 2>&1 || { cat "$work.log"; status=1; continue; }
  fi
  echo "== $name: fuzzing ${seconds}s"
  "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 "$work" >"$work.log" 2>&1 \
    || { tail -n 60 "$work.log"; status=1; }
  rm -rf "$work" "$work.log"
done
exit $status
