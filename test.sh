#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
source "$(dirname "$0")/scripts/common.sh"

kav_install_packages "${KAV_BUILD_PACKAGES[@]}"
kav_build
cd "$KAV_BUILD"

# Each test program once with its tests in random order, so that a test that
# leans on another one's leftovers shows up (the seed is printed to repeat it).
for program in bin/*_tests; do
  log="$KAV_BUILD/$(basename "$program").random.log"
  if QT_QPA_PLATFORM=offscreen KAV_FIXTURES_DIR="$KAV_ROOT/tests/fixtures" \
      "$program" --gtest_shuffle --gtest_brief=1 >"$log" 2>&1; then
    echo "$program in random order ($(grep -o 'seed of [0-9]*' "$log" | head -1)): $(grep -o 'PASSED.*' "$log" | tail -1)"
  else
    cat "$log"
    echo "$program failed in random order" >&2
    exit 1
  fi
done

QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)" --timeout 600
