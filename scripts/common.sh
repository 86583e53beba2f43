# Shared by run.sh and test.sh: installs missing Debian packages and builds.
# shellcheck shell=bash

KAV_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
KAV_BUILD="${KAV_BUILD_DIR:-$KAV_ROOT/build}"

KAV_BUILD_PACKAGES=(
  build-essential cmake ninja-build pkg-config lld
  qt6-base-dev qt6-translations-l10n libicu-dev libsqlite3-dev libssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  samba libsmbclient-dev
)

# The fuzz targets need clang with libFuzzer and the symbolizer.
KAV_FUZZ_PACKAGES=(clang libclang-rt-14-dev llvm)

kav_install_packages() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$pkg")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then
      sudo="sudo"
    else
      echo "These packages are missing and neither root nor sudo is available: ${missing[*]}" >&2
      return 1
    fi
  fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq || true
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# kav_configure [BUILD_DIR [CMAKE_ARGS...]]: $KAV_DEBUG_INFO (full, lines or
# none; default full) says how much debug information the build writes,
# $KAV_PCH (ON or OFF, the default) whether it precompiles the common headers,
# $KAV_UNITY (ON or OFF, the default) whether each target compiles its files in
# batches, $KAV_LINKER which linker links (lld, gold; default the compiler's).
kav_configure() {
  local dir="${1:-$KAV_BUILD}"
  shift || true
  cmake -S "$KAV_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKAV_DEBUG_INFO="${KAV_DEBUG_INFO:-full}" -DKAV_PCH="${KAV_PCH:-OFF}" \
    -DCMAKE_UNITY_BUILD="${KAV_UNITY:-OFF}" -DKAV_LINKER="${KAV_LINKER:-}" "$@" >/dev/null
}

# kav_build [BUILD_DIR [CMAKE_ARGS...]]: everything (programs, libraries,
# tests and benchmarks), or only $KAV_BUILD_TARGET where it is set.
kav_build() {
  local dir="${1:-$KAV_BUILD}"
  shift || true
  local build=(cmake --build "$dir" --parallel "$(nproc)")
  [ -n "${KAV_BUILD_TARGET:-}" ] && build+=(--target "$KAV_BUILD_TARGET")
  kav_configure "$dir" "$@" || return 1
  [ "${KAV_UNITY:-OFF}" = ON ] || { "${build[@]}"; return; }
  # In a batch the files share one anonymous namespace, so two files' private
  # names may clash there and nowhere else. The targets whose batches fail
  # are built file by file, and the build goes on; a real error fails again.
  local log status targets
  log="$(mktemp)"
  { "${build[@]}" -- -k 0; echo $? >"$log.status"; } 2>&1 | tee "$log"
  status="$(cat "$log.status")"
  targets="$(sed -n 's#^FAILED: .*/CMakeFiles/\([^/]*\)\.dir/Unity/.*#\1#p' "$log" | sort -u | paste -sd ';')"
  rm -f "$log" "$log.status"
  [ "$status" = 0 ] && return 0
  [ -n "$targets" ] || return 1
  echo "Built file by file, as their batches failed: $targets" >&2
  kav_configure "$dir" "$@" -DKAV_NO_UNITY_TARGETS="$targets" && "${build[@]}"
}

# Only what an installation holds: the programs, the card libraries and kavsim.
kav_build_programs() {
  kav_configure && cmake --build "$KAV_BUILD" --parallel "$(nproc)" --target kav_programs
}

# The installation folder: $KAV_INSTALL_DIR, else $XDG_DATA_HOME/kav-keydesk/app.
kav_install_dir() {
  printf '%s' "${KAV_INSTALL_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/kav-keydesk/app}"
}

# kav_install_programs BIN_DIR DEST: copies the programs and the libraries
# from a build's bin folder into the installation folder, as an installer
# would. Each file is copied beside its target and renamed over it, so a
# running copy is never overwritten in place; what the programs keep in
# their folder (the default database "DB Files" and its logs) stays.
kav_install_programs() {
  local bin="$1" dest="$2" file name
  mkdir -p "$dest" || return 1
  for file in "$bin"/tokendesk "$bin"/datashift "$bin"/repairkit "$bin"/kavsim "$bin"/lib*.so; do
    [ -f "$file" ] || continue
    name="$(basename "$file")"
    cp -p "$file" "$dest/.$name.new" && mv -f "$dest/.$name.new" "$dest/$name" || return 1
  done
  [ -x "$dest/tokendesk" ] || { echo "tokendesk was not built into $bin" >&2; return 1; }
}

# The registry stand-in's file: $KAV_REGISTRY, else
# $XDG_CONFIG_HOME/kav-keydesk/registry.reg.
kav_registry_file() {
  printf '%s' "${KAV_REGISTRY:-${XDG_CONFIG_HOME:-$HOME/.config}/kav-keydesk/registry.reg}"
}

# kav_register_installation DEST: records the installation in the registry
# stand-in as an installer does: the product-information key with the
# installation folder ("InstallPath") and the product version ("Version"),
# which repairkit reads to find the programs it replaces. Other keys and
# values stay as they are; the file is rewritten through a temporary file
# under the lock that the programs take for their own writes.
kav_register_installation() {
  local dest registry version
  dest="$(cd "$1" && pwd)" || return 1
  registry="$(kav_registry_file)"
  version="$(sed -n 's/^set(KAV_VERSION_STRING "\(.*\)")$/\1/p' "$KAV_ROOT/CMakeLists.txt")"
  [ -n "$version" ] || { echo "no version in $KAV_ROOT/CMakeLists.txt" >&2; return 1; }
  mkdir -p "$(dirname "$registry")" || return 1
  # Quoted as .reg texts quote: backslash and double quote escaped.
  dest="${dest//\\/\\\\}"
  dest="${dest//\"/\\\"}"
  (
    flock 9 || exit 1
    temp="$registry.install.$$"
    { [ -f "$registry" ] && cat "$registry"; } |
      KAV_REG_KEY='HKEY_LOCAL_MACHINE\SOFTWARE\Tavrenne\ProductsInfo\Kav Keydesk' \
      KAV_REG_PATH="$dest" KAV_REG_VERSION="$version" awk '
        function values(eol) {
          printf "\"InstallPath\"=\"%s\"%s\"Version\"=\"%s\"%s", ENVIRON["KAV_REG_PATH"], eol, ENVIRON["KAV_REG_VERSION"], eol
        }
        BEGIN { target = "[" tolower(ENVIRON["KAV_REG_KEY"]) "]" }
        {
          line = $0; eol = "\n"
          if (sub(/\r$/, "", line)) eol = "\r\n"
          if (line ~ /^\[/) {
            inside = (tolower(line) == target)
            if (inside) { print; values(eol); found = 1; next }
          } else if (inside && tolower(line) ~ /^"(installpath|version)"=/) {
            next
          }
          print
        }
        END {
          if (NR == 0) print "Windows Registry Editor Version 5.00"
          if (!found) { printf "\n[%s]\n", ENVIRON["KAV_REG_KEY"]; values("\n") }
        }' >"$temp" && mv -f "$temp" "$registry" || { rm -f "$temp"; exit 1; }
  ) 9>>"$registry.lock"
}
