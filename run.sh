#!/usr/bin/env bash
# Installs what is missing, builds the programs, installs them into the
# installation folder (outside the build tree, so the default database and its
# logs survive a rebuild or a deleted build folder), prepares the simulated
# card system and the registry stand-in in the user's own folders, and starts
# tokendesk from the installation folder.
#
#   KAV_INSTALL_DIR   installation folder (default $XDG_DATA_HOME/kav-keydesk/app)
set -euo pipefail
source "$(dirname "$0")/scripts/common.sh"
# shellcheck source=scripts/prepare.sh
source "$KAV_ROOT/scripts/prepare.sh"

kav_install_packages "${KAV_BUILD_PACKAGES[@]}" fonts-noto-cjk
kav_build_programs

APP="$(kav_install_dir)"
kav_install_programs "$KAV_BUILD/bin" "$APP"
echo "Installed into $APP"
kav_prepare "$APP"
kav_register_installation "$APP"
kav_print_login "$APP"
exec "$APP/tokendesk"
