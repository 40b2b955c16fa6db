#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan, UBSan), replays each corpus, then fuzzes each
# target for FUZZ_SECONDS (default 20). FUZZ_JOBS targets run at a time (default: half the
# processors), so the whole run takes about (targets / jobs) x FUZZ_SECONDS. Any crash, leak,
# sanitizer report or host failure fails the run; the failing target's log is printed.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${FUZZ_SECONDS:-20}"
jobs="${FUZZ_JOBS:-$(( $(nproc) / 2 > 0 ? $(nproc) / 2 : 1 ))}"
bash scripts/build.sh fuzz
bin=build/fuzz/fuzz
logs=$(mktemp -d)
shopt -s nullglob

# One target: replay its corpus, then fuzz on a copy of it. Writes its log to $logs/NAME.log and
# NAME.failed when anything went wrong.
fuzz_one() {
  local target="$PWD/$1" name corpus work
  name=$(basename "$target")
  corpus="fuzz/corpus/${name#fuzz_}"
  work=$(mktemp -d)
  [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/ 2>/dev/null || true
  {
    echo "== $name: replaying ${corpus}"
    # In the work folder: crash inputs land there, not in the source tree.
    if [ -d "$corpus" ] && [ -n "$(ls -A "$corpus")" ]; then
      (cd "$work" && "$target" -runs=0 .) || { touch "$logs/$name.failed"; rm -rf "$work"; return 0; }
      # Again file by file in the other order: one process runs every input after another, so
      # what an input leaves behind must not change what the next one does.
      echo "== $name: replaying ${corpus} in reverse order"
      (cd "$work" && find . -maxdepth 1 -type f -printf '%f\n' | sort -r | xargs -r -d '\n' "$target") ||
        { touch "$logs/$name.failed"; rm -rf "$work"; return 0; }
    fi
    echo "== $name: fuzzing ${seconds}s"
    (cd "$work" && "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -print_final_stats=1 .) || touch "$logs/$name.failed"
  } >"$logs/$name.log" 2>&1
  rm -rf "$work"
}

start=$SECONDS
running=0
for target in "$bin"/fuzz_*; do
  [ -x "$target" ] || continue
  fuzz_one "$target" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait || true

status=0
for log in "$logs"/*.log; do
  name=$(basename "$log" .log)
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
  if [ -e "$logs/$name.failed" ]; then
    echo "== $name: FAILED"
    tail -n 80 "$log"
    status=1
  else
    echo "== $name: clean (${runs:-0} inputs in ${seconds}s, $(( ${runs:-0} / seconds )) a second)"
  fi
done
echo "fuzz: $((SECONDS - start))s for $(ls "$logs"/*.log | wc -l) targets, $jobs at a time"
rm -rf "$logs"
exit $status
