#!/usr/bin/env bash
# Runs every fuzz target in BIN for SECONDS each, all at once, from its seed
# corpus (copied, so the repository's seeds stay as they are). A crash stops
# the run and leaves the input beside the target's log in build-fuzz/findings.
set -uo pipefail
bin="$(cd "$1" && pwd)"
seconds="${2:-60}"
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$(dirname "$bin")/findings"
rm -rf "$out" && mkdir -p "$out"
export ASAN_OPTIONS="detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
pids=()
names=()
for target in "$bin"/fuzz_*; do
  name="$(basename "$target")"
  what="${name#fuzz_}"
  corpus="$out/$what.corpus"
  mkdir -p "$corpus"
  cp "$root/fuzz/corpus/$what/"* "$corpus/" 2>/dev/null || true
  # Inputs as long as the longest seed at least (a database file is a few
  # dozen pages), so that no seed is cut.
  max_len=4096
  for seed in "$corpus"/*; do
    [[ -f $seed ]] && (( $(stat -c %s "$seed") > max_len )) && max_len=$(stat -c %s "$seed")
  done
  # Each target works in its own folder so that a crash input lands there.
  mkdir -p "$out/$what" && (cd "$out/$what" &&
    "$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len="$max_len" \
      -print_final_stats=1 "$corpus" >"$out/$what.log" 2>&1) &
  pids+=($!)
  names+=("$name")
done
failed=0
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$out/${names[$i]#fuzz_}.log" | grep -o '[0-9]*$')
    echo "${names[$i]}: ${runs:-?} inputs in ${seconds} s ($(( ${runs:-0} / seconds ))/s), no crash"
  else
    failed=1
    echo "${names[$i]} FAILED; input and log in $out/${names[$i]#fuzz_}:" >&2
    tail -40 "$out/${names[$i]#fuzz_}.log" >&2
  fi
done
exit $failed
