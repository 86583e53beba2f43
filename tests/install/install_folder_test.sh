#!/usr/bin/env bash
# The installation folder of run.sh: its default place and override, the
# programs installed out of a build folder run without it, and a database in
# the program folder survives a second installation and the deleted build
# folder.
#   install_folder_test.sh BUILD_BIN_DIR
set -euo pipefail
built="$1"
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=../../scripts/common.sh
source "$here/../../scripts/common.sh"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# The default folder and its override.
[ "$(unset KAV_INSTALL_DIR; XDG_DATA_HOME=/data/x kav_install_dir)" = /data/x/kav-keydesk/app ] ||
  fail "default installation folder"
[ "$(unset KAV_INSTALL_DIR XDG_DATA_HOME; HOME=/home/h kav_install_dir)" = /home/h/.local/share/kav-keydesk/app ] ||
  fail "default installation folder without XDG_DATA_HOME"
[ "$(KAV_INSTALL_DIR=/opt/kav kav_install_dir)" = /opt/kav ] || fail "KAV_INSTALL_DIR override"

# A build folder of this test's own: the programs and libraries of the real one.
build="$work/build/bin"
mkdir -p "$build/test-variants"
cp -p "$built"/tokendesk "$built"/datashift "$built"/repairkit "$built"/kavsim "$built"/lib*.so "$build"/
cp -p "$built"/app_tests "$build"/ 2>/dev/null || true
touch "$build/test-variants/libkavkwt.so"

app="$work/share/kav-keydesk/app"
kav_install_programs "$build" "$app"
for file in tokendesk datashift repairkit kavsim libkavcrypt.so libkavqdv32.so libduvorov.so libkavdevice.so; do
  [ -f "$app/$file" ] || fail "$file not installed"
done
[ ! -e "$app/app_tests" ] || fail "a test program was installed"
[ ! -e "$app/test-variants" ] || fail "the test variants were installed"

# The default database and its log, as tokendesk keeps them in its folder.
db="$app/DB Files/12345-tokendeskdb.kvdb"
log="$app/DB Files/Log Files 12345-tokendeskdb/20260101-TOKENDESK.log"
mkdir -p "$(dirname "$log")"
printf 'users' >"$db"
printf 'history' >"$log"

# A rebuild installs again; then the build folder goes.
kav_install_programs "$build" "$app"
rm -rf "$work/build"

[ "$(cat "$db")" = users ] || fail "the database did not survive"
[ "$(cat "$log")" = history ] || fail "the log did not survive"

# The installed programs find their libraries in their own folder.
for program in tokendesk datashift repairkit kavsim; do
  if ldd "$app/$program" | grep -q "not found"; then
    ldd "$app/$program" >&2
    fail "$program misses a library"
  fi
  # Our own libraries come from the installation, not from a build folder.
  if ldd "$app/$program" | grep -E "libkav[a-z0-9]*\.so" | grep -vqF "=> $app/"; then
    ldd "$app/$program" >&2
    fail "$program loads a library from outside its folder"
  fi
done
export KAV_DEVICE_DIR="$work/devices"
"$app/kavsim" init --qdv-number 12345 >/dev/null || fail "installed kavsim does not run"
"$app/kavsim" admin add ZURIVT1 secret >/dev/null || fail "installed kavsim cannot add an administrator"
"$app/kavsim" admin list | grep -q ZURIVT1 || fail "the administrator is not listed"
echo "installation folder: ok"
