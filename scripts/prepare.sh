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

# kav_prepare BIN_DIR: a QDV with one B administrator and a blank card in the
# reader when the device folder has no QDV yet; the registry keys tokendesk
# needs at start when the registry file does not exist.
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
    echo "Log in to tokendesk as B administrator ID: $id  password: $password"
  fi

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
