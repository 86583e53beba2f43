# Prepares the simulated card system and the registry stand-in in the user's
# own folders the first time; later runs change nothing. Sourced by run.sh.
# shellcheck shell=bash

# A random text of n letters and digits.
kav_random_text() {
  local alphabet="ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnpqrstuvwxyz23456789"
  local text="" byte
  for byte in $(od -An -N"$1" -tu1 /dev/urandom); do
    text+="${alphabet:$((byte % ${#alphabet})):1}"
  done
  printf '%s' "$text"
}

KAV_NEW_ADMIN_ID=""
KAV_NEW_ADMIN_PASSWORD=""
KAV_DEVICES_DIR=""

# kav_prepare BIN_DIR: a QDV with one B administrator and a blank card in the
# reader when the device folder has no QDV yet; the registry keys tokendesk
# needs at start when the registry file does not exist. A new
# administrator's ID and password are kept in KAV_NEW_ADMIN_ID and
# KAV_NEW_ADMIN_PASSWORD for kav_print_login, and nowhere else.
kav_prepare() {
  local bin="$1"
  local devices="${KAV_DEVICE_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/kav-keydesk/devices}"
  local registry="${KAV_REGISTRY:-${XDG_CONFIG_HOME:-$HOME/.config}/kav-keydesk/registry.reg}"

  if [ ! -e "$devices/qdv.state" ]; then
    local id password
    id="ZURIV$(kav_random_text 3)"
    password="$(kav_random_text 10)"
    KAV_DEVICE_DIR="$devices" "$bin/kavsim" init
    KAV_DEVICE_DIR="$devices" "$bin/kavsim" admin add "$id" "$password"
    KAV_DEVICE_DIR="$devices" "$bin/kavsim" card new >/dev/null
    echo "Simulated QDV prepared in $devices with a blank card in the reader."
    KAV_NEW_ADMIN_ID="$id"
    KAV_NEW_ADMIN_PASSWORD="$password"
  fi
  KAV_DEVICES_DIR="$devices"

  if [ ! -e "$registry" ]; then
    mkdir -p "$(dirname "$registry")"
    local temp="$registry.tmp.$$"
    printf '%s\n' \
      'Windows Registry Editor Version 5.00' \
      '' \
      '[HKEY_LOCAL_MACHINE\SOFTWARE\Tavrenne\Kav Keydesk]' \
      '' \
      '[HKEY_LOCAL_MACHINE\SOFTWARE\Tavrenne\Kav Keydesk\Options]' \
      >"$temp" && mv "$temp" "$registry"
    echo "Registry stand-in created: $registry"
  fi
}

# kav_print_login BIN_DIR: the last lines before the window opens. The
# password is shown once, when the administrator is made; later runs list the
# IDs.
kav_print_login() {
  local bin="$1"
  echo
  if [ -n "$KAV_NEW_ADMIN_ID" ]; then
    echo "Log in to tokendesk as B administrator"
    echo "  ID:       $KAV_NEW_ADMIN_ID"
    echo "  password: $KAV_NEW_ADMIN_PASSWORD"
    echo "The password is shown only this once; write it down."
  else
    echo "B administrators of the simulated QDV in $KAV_DEVICES_DIR:"
    KAV_DEVICE_DIR="$KAV_DEVICES_DIR" "$bin/kavsim" admin list || true
    echo "Password lost? Add another administrator (see README.md):"
    echo "  KAV_DEVICE_DIR=\"$KAV_DEVICES_DIR\" \"$bin/kavsim\" admin add ZURIVnew secret"
  fi
}
