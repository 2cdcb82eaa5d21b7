# Shared by scripts/run and scripts/test: package installation and the native build.
# shellcheck shell=bash

repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

run_packages=(cmake ninja-build g++ zlib1g-dev nlohmann-json3-dev libssl-dev pkg-config)
test_packages=(googletest libgtest-dev libgmock-dev python3 unicode-data tar libarchive-tools pigz
               g++-mingw-w64-x86-64 libz-mingw-w64-dev wine64 clang-16 libclang-rt-16-dev)

# Installs whichever of the named Debian packages are missing; quiet when nothing is missing.
ensure_packages() {
  local missing=()
  local package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing ${missing[*]}..."
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# configure_and_build DIR [cmake args...]: configures DIR once, then builds it incrementally.
configure_and_build() {
  local dir=$1
  shift
  cmake -S "$repo_root" -B "$repo_root/$dir" -G Ninja "$@" >/dev/null
  cmake --build "$repo_root/$dir"
}
