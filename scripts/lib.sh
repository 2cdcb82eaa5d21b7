# Shared by scripts/run, scripts/test and scripts/fuzz: package installation, quiet steps and the builds.
# Every command these scripts call comes from a package listed here or from an essential one, by a path that
# package installs: wine64, for one, puts its programs in /usr/lib/wine, not on the PATH.
# shellcheck shell=bash

repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

run_packages=(cmake ninja-build g++ zlib1g-dev nlohmann-json3-dev libssl-dev libdeflate-dev pkg-config)
# clang 16 with its sanitizer and libFuzzer runtimes, and the symbolizer of the same release: an older one
# cannot read clang 16's debug information, and a crash report without function names is of little use.
fuzz_packages=(clang-16 libclang-rt-16-dev llvm-16)
# Building the .deb, the static Linux tarball and the Windows zip, and checking them (the package tests of
# scripts/test need them too). dpkg-dev, make and the mingw C compiler also fetch and build libdeflate for
# Windows.
package_packages=(dpkg-dev lintian file man-db groff-base unzip zsh binutils-mingw-w64-x86-64
                  g++-mingw-w64-x86-64 gcc-mingw-w64-x86-64-posix libz-mingw-w64-dev mingw-w64-x86-64-dev wine64
                  python3 make)
# The static aarch64 program (scripts/package only): Debian's cross compiler, the arm64 builds of the
# libraries (multiarch, so the arm64 architecture must be added first), and qemu-user, statically linked,
# which runs the sample packer at build time and the program in an empty root.
aarch64_packages=(g++-aarch64-linux-gnu qemu-user-static zlib1g-dev:arm64 libssl-dev:arm64 libdeflate-dev:arm64)
test_packages=(googletest libgtest-dev libgmock-dev python3 unicode-data tar libarchive-tools pigz strace
               g++-mingw-w64-x86-64 libz-mingw-w64-dev wine64 clang-tidy-16 "${fuzz_packages[@]}"
               "${package_packages[@]}")

# quietly COMMAND [ARGS...]: runs the command with its output held back, and shows that output on standard
# error only when the command fails; returns the command's status.
quietly() {
  local log
  log=$(mktemp "${TMPDIR:-/tmp}/ostrel-step.XXXXXX")
  local status=0
  "$@" >"$log" 2>&1 </dev/null || status=$?
  [ "$status" -eq 0 ] || cat "$log" >&2
  rm -f "$log"
  return "$status"
}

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
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "Installing packages needs root: run this as root, or install sudo." >&2; return 1; }
    sudo=(sudo)
  fi
  quietly "${sudo[@]}" apt-get update
  quietly "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
}

# configure_and_build DIR [cmake args...]: configures DIR once, then builds it incrementally; the
# configuration's chatter is held back unless it fails, the build's progress is shown.
configure_and_build() {
  local dir=$1
  shift
  quietly cmake -S "$repo_root" -B "$repo_root/$dir" -G Ninja "$@"
  cmake --build "$repo_root/$dir"
}

# Debian has no mingw build of libdeflate, so the Windows program links one built from Debian's source, of
# the version the Linux program links (libdeflate-dev): the two must write the same bytes.
libdeflate_version=1.14-1

# build_windows_libdeflate DIR: fetches Debian's libdeflate source into the build tree DIR and builds its
# static library with libdeflate's own Makefile, once; sets libdeflate_library to that library, for
# -DLIBDEFLATE_LIBRARY. The source comes through a private apt state that knows deb-src entries for the
# machine's Debian sources, so the system's apt configuration is left as it is.
build_windows_libdeflate() {
  local dir=$repo_root/$1/libdeflate-$libdeflate_version
  libdeflate_library=$dir/libdeflate-${libdeflate_version%-*}/libdeflatestatic.lib
  [ -f "$libdeflate_library" ] && return 0
  local linux_version
  # The host's own: a cross build may have installed libdeflate-dev for another architecture too.
  linux_version=$(dpkg-query -W -f='${Version}' "libdeflate-dev:$(dpkg --print-architecture)")
  if [ "$linux_version" != "$libdeflate_version" ]; then
    echo "libdeflate-dev is $linux_version, but scripts/lib.sh pins libdeflate $libdeflate_version for Windows:" \
         "set libdeflate_version to $linux_version." >&2
    return 1
  fi
  echo "Building libdeflate $libdeflate_version for Windows..."
  # Built aside and moved in whole, so that a run cut short leaves nothing that passes for the library.
  local work=$dir.partial
  rm -rf "$work"
  mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/apt/parts"
  # shellcheck disable=SC2016 # apt's own placeholders
  apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' 'Identifier: Packages' 'Origin: Debian' |
    sort -u | sed 's/^/deb-src /' >"$work/apt/sources.list"
  if [ ! -s "$work/apt/sources.list" ]; then
    echo "apt knows no Debian package source to fetch libdeflate's from: run apt-get update." >&2
    return 1
  fi
  # Downloads go into the build tree, which apt's unprivileged download user may not be able to write.
  local apt=(-o "Dir::Etc::SourceList=$work/apt/sources.list" -o "Dir::Etc::SourceParts=$work/apt/parts"
             -o "Dir::State::Lists=$work/apt/lists" -o "Dir::Cache=$work/apt/cache"
             -o "APT::Sandbox::User=$(id -un)")
  quietly apt-get "${apt[@]}" update
  local served
  served=$(apt-cache "${apt[@]}" showsrc --only-source libdeflate | sed -n 's/^Version: //p' | sort -u)
  if ! grep -qxF "$libdeflate_version" <<<"$served"; then
    echo "Debian serves libdeflate ${served//$'\n'/, }, not the $libdeflate_version that scripts/lib.sh pins:" \
         "upgrade libdeflate-dev and set libdeflate_version to its version." >&2
    return 1
  fi
  (cd "$work" && quietly apt-get "${apt[@]}" source "libdeflate=$libdeflate_version")
  quietly make -C "$work/libdeflate-${libdeflate_version%-*}" -j "$(nproc)" \
    CC=/usr/bin/x86_64-w64-mingw32-gcc-posix AR=/usr/bin/x86_64-w64-mingw32-ar libdeflatestatic.lib
  rm -rf "$work/apt"
  rm -rf "$dir"
  mv "$work" "$dir"
}

# check_names DIR: the naming rule of .clang-tidy over every source file of ours the build in DIR compiles
# (its compile_commands.json), each target's files read as one unit (tools/naming_units.py). clang-tidy 16
# reads GCC 12's C++23 headers as C++2b, and libstdc++ offers std::expected only to a compiler that reports
# C++20 concepts, which clang 16 implements but does not claim.
check_names() {
  local units=$repo_root/$1/naming-units
  rm -rf "$units"
  python3 "$repo_root/tools/naming_units.py" "$repo_root/$1" "$units"
  quietly /usr/bin/run-clang-tidy-16 -clang-tidy-binary /usr/bin/clang-tidy-16 -p "$units" -quiet \
    -extra-arg=-std=c++2b -extra-arg=-U__cpp_concepts -extra-arg=-D__cpp_concepts=202002L \
    -extra-arg=-Wno-unknown-warning-option -j "$(nproc)"
}

# The libFuzzer targets: clang 16, AddressSanitizer and UndefinedBehaviorSanitizer; build-fuzz/fuzz/fuzz_*.
build_fuzzers() {
  configure_and_build build-fuzz -DOSTREL_FUZZ=ON -DOSTREL_BUILD_TESTS=OFF \
    -DCMAKE_CXX_COMPILER=clang++-16 -DCMAKE_BUILD_TYPE=RelWithDebInfo
}

# run_fuzzer WORK NAME SECONDS [libFuzzer flags...]: runs the target NAME for SECONDS from its checked-in
# seeds and dictionary. New corpus entries go to WORK/corpus, the inputs of findings to WORK/ (crash-*,
# leak-*, timeout-*, oom-*), and its output to WORK/log; returns its status.
run_fuzzer() {
  local work=$1 name=$2 seconds=$3
  shift 3
  local inputs=()
  [ -f "$repo_root/fuzz/$name.dict" ] && inputs+=("-dict=$repo_root/fuzz/$name.dict")
  [ -d "$repo_root/fuzz/corpus/$name" ] && inputs+=("$repo_root/fuzz/corpus/$name")
  mkdir -p "$work/corpus"
  local symbolizer=external_symbolizer_path=/usr/lib/llvm-16/bin/llvm-symbolizer
  ASAN_OPTIONS=$symbolizer UBSAN_OPTIONS=$symbolizer:print_stacktrace=1 \
    "$repo_root/build-fuzz/fuzz/$name" -max_total_time="$seconds" -artifact_prefix="$work/" "$@" \
    "$work/corpus" "${inputs[@]}" >"$work/log" 2>&1 </dev/null
}
