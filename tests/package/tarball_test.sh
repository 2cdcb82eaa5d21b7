#!/usr/bin/env bash
# Checks the tarball of the static Linux program: its tree, the licences of what is linked in, that the
# program is a static executable for the tarball's processor, and (as root) that it creates and builds
# projects in a root directory that holds nothing else (empty_root_test.py). Other users get the checks
# of the contents and exit status 77.
#   tarball_test.sh <ostrel-<version>-linux-<processor>.tar.gz> [emulator]
# EMULATOR, a statically linked qemu-user, runs a program built for another processor.
set -euo pipefail
tarball=$(realpath "$1")
emulator=("${@:2}")
top=$(basename "$tarball" .tar.gz)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}

listing=$(tar -tzvf "$tarball")
while read -r mode owner _; do
  [ "$owner" = 0/0 ] || fail "the tarball holds a file owned by $owner: $listing"
  [[ $mode != ?????w* && $mode != ????????w* ]] || fail "the tarball holds a file others may write: $listing"
done <<<"$listing"
while read -r name; do
  [[ $name == "$top/"* ]] || fail "the tarball holds $name outside $top/"
done < <(tar -tzf "$tarball")

tar -xzf "$tarball" -C "$work"
for file in bin/ostrel share/man/man1/ostrel.1.gz share/bash-completion/completions/ostrel \
  share/zsh/site-functions/_ostrel share/doc/ostrel/copyright share/doc/ostrel/README.md \
  share/doc/ostrel/docs/getting-started.md; do
  [ -f "$work/$top/$file" ] || fail "the tarball has no $top/$file"
done
[ -x "$work/$top/bin/ostrel" ] || fail "bin/ostrel is not executable"

case $top in
  *-linux-x86_64) machine=x86-64 ;;
  *-linux-aarch64) machine=aarch64 ;;
  *) fail "no processor known for $top" ;;
esac
description=$(file -b "$work/$top/bin/ostrel")
grep -q "ELF 64-bit.*$machine.*, statically linked" <<<"$description" ||
  fail "bin/ostrel is not a static $machine executable: $description"

# Everything that is linked in brings its licence along.
for package in nlohmann-json3-dev zlib1g-dev libdeflate-dev libssl-dev; do
  grep -qx "==== Debian package $package ====" "$work/$top/share/doc/ostrel/copyright" ||
    fail "the copyright file lacks $package"
done
for package in 'libc6-dev.*' 'libstdc++-12-dev.*' 'libgcc-12-dev.*'; do
  grep -qx "==== Debian package $package ====" "$work/$top/share/doc/ostrel/copyright" ||
    fail "the copyright file lacks ${package%.\*}"
done

man_text=$(MANWIDTH=80 man --warnings -l "$work/$top/share/man/man1/ostrel.1.gz" 2>"$work/man.err")
[ ! -s "$work/man.err" ] || fail "man warns: $(cat "$work/man.err")"
grep -q 'ostrel - create and pack applications for Orvix' <<<"$man_text" || fail "the manual page has no NAME line"

status=0
python3 "$(dirname "$0")/empty_root_test.py" "$work/$top/bin/ostrel" "${emulator[@]}" || status=$?
[ "$status" -ne 77 ] || exit 77
[ "$status" -eq 0 ] || fail "bin/ostrel fails in an empty root"
echo "ok"
