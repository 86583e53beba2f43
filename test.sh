#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
#   ./test.sh             the ordinary build: every test, each test program
#                         also once in random order
#   ./test.sh --sanitize  everything again with ASan and UBSan (build-sanitize/)
#   ./test.sh --fuzz [S]  the fuzz targets, S seconds each (default 60; build-fuzz/)
set -euo pipefail
source "$(dirname "$0")/scripts/common.sh"

mode="${1:-}"
case "$mode" in
  "") ;;
  --sanitize)
    kav_install_packages "${KAV_BUILD_PACKAGES[@]}"
    build="$KAV_ROOT/build-sanitize"
    # Line tables are all that the sanitizers' reports need; the benchmarks
    # are not run here.
    kav_build "$build" -DKAV_SANITIZE=ON -DKAV_BENCH=OFF -DKAV_DEBUG_INFO="${KAV_DEBUG_INFO:-lines}" \
      -DKAV_PCH="${KAV_PCH:-ON}"
    cd "$build"
    # Leaks that only the system's font libraries under Qt leave are listed
    # in the suppression file; everything else fails the run.
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1"
    export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
    export LSAN_OPTIONS="suppressions=$KAV_ROOT/tests/sanitizer/lsan.supp:print_suppressions=0"
    QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)" --timeout 900
    exit 0
    ;;
  --fuzz)
    seconds="${2:-60}"
    kav_install_packages "${KAV_BUILD_PACKAGES[@]}" "${KAV_FUZZ_PACKAGES[@]}"
    build="$KAV_ROOT/build-fuzz"
    KAV_BUILD_TARGET=kav_fuzz_targets kav_build "$build" -DKAV_FUZZ=ON -DKAV_BENCH=OFF \
      -DKAV_DEBUG_INFO="${KAV_DEBUG_INFO:-lines}" -DKAV_PCH="${KAV_PCH:-ON}" \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
    "$KAV_ROOT/scripts/run_fuzz.sh" "$build/bin" "$seconds"
    exit 0
    ;;
  *)
    echo "usage: $0 [--sanitize | --fuzz [SECONDS]]" >&2
    exit 2
    ;;
esac

kav_install_packages "${KAV_BUILD_PACKAGES[@]}"
kav_build
cd "$KAV_BUILD"

# Each test program once with its tests in random order, so that a test that
# leans on another one's leftovers shows up. The seed is drawn here and
# printed (the brief output hides gtest's own line), so a failing order can be
# repeated with --gtest_shuffle --gtest_random_seed=SEED. The programs run side
# by side, one a core (CTest runs them side by side too); their results are
# printed in turn once all have ended.
programs=(bin/*_tests)
seeds=()
for program in "${programs[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$(nproc)" ]; do
    wait -n || true
  done
  log="$KAV_BUILD/$(basename "$program").random.log"
  seed=$(( RANDOM % 99999 + 1 ))
  seeds+=("$seed")
  (
    status=0
    QT_QPA_PLATFORM=offscreen "$program" --gtest_shuffle --gtest_random_seed="$seed" --gtest_brief=1 >"$log" 2>&1 || status=$?
    echo "$status" >"$log.status"
  ) &
done
wait
failed=0
for i in "${!programs[@]}"; do
  program="${programs[$i]}"
  log="$KAV_BUILD/$(basename "$program").random.log"
  if [ "$(cat "$log.status")" = 0 ]; then
    echo "$program in random order (seed ${seeds[$i]}): $(grep -o 'PASSED.*' "$log" | tail -1)"
  else
    cat "$log"
    echo "$program failed in random order (seed ${seeds[$i]})" >&2
    failed=1
  fi
done
[ "$failed" = 0 ] || exit 1

QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)" --timeout 600
