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

# The B administrator's ID and password are printed above when the QDV is
# first prepared; they are not kept anywhere else.
exec "$BIN/tokendesk"
