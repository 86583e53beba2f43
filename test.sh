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
    kav_build "$build" -DKAV_SANITIZE=ON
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
    cmake -S "$KAV_ROOT" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAV_FUZZ=ON \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
    cmake --build "$build" --parallel "$(nproc)" --target kav_fuzz_targets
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
# repeated with --gtest_shuffle --gtest_random_seed=SEED.
for program in bin/*_tests; do
  log="$KAV_BUILD/$(basename "$program").random.log"
  seed=$(( RANDOM % 99999 + 1 ))
  if QT_QPA_PLATFORM=offscreen "$program" --gtest_shuffle --gtest_random_seed="$seed" --gtest_brief=1 >"$log" 2>&1; then
    echo "$program in random order (seed $seed): $(grep -o 'PASSED.*' "$log" | tail -1)"
  else
    cat "$log"
    echo "$program failed in random order (seed $seed)" >&2
    exit 1
  fi
done

QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)" --timeout 600
