#!/usr/bin/env bash
# Installs what is missing, builds, prepares the simulated card system and the
# registry stand-in in the user's own folders, and starts tokendesk.
set -euo pipefail
source "$(dirname "$0")/scripts/common.sh"

kav_install_packages "${KAV_BUILD_PACKAGES[@]}" fonts-noto-cjk
kav_build

BIN="$KAV_BUILD/bin"
if [ -f "$KAV_ROOT/scripts/prepare.sh" ]; then
  # shellcheck source=/dev/null
  source "$KAV_ROOT/scripts/prepare.sh"
  kav_prepare "$BIN"
fi

if [ -x "$BIN/tokendesk" ]; then
  exec "$BIN/tokendesk"
else
  echo "Built in $KAV_BUILD. tokendesk is not part of this build yet; it would be started as $BIN/tokendesk."
fi
