#!/usr/bin/env bash
# Installs the .deb with dpkg, runs create and build with the installed program in a scratch directory,
# checks the manual page, the completions and the copyright file, and removes the package again.
# dpkg needs root: as another user the test is skipped (exit status 77).
#   deb_test.sh <ostrel_<version>_amd64.deb>
set -euo pipefail
deb=$(realpath "$1")

if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: installing a package with dpkg -i needs root"
  exit 77
fi
if [ "$(dpkg-query -W -f='${Status}' ostrel 2>/dev/null)" = "install ok installed" ]; then
  echo "ostrel is installed on this machine already; the test would replace and remove it"
  exit 1
fi

work=$(mktemp -d)
installed=0
cleanup() {
  [ "$installed" -eq 0 ] || dpkg -r ostrel >/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  exit 1
}

# Exactly the lines given, byte for byte.
expect_output() {
  local want=$1
  shift
  local got
  got=$("$@" 2>&1) || fail "$* exited with $?: $got"
  [ "$got" = "$want" ] || fail "$*: got"$'\n'"$got"$'\n'"want"$'\n'"$want"
}

dpkg -i "$deb" >/dev/null
installed=1

[ "$(command -v ostrel)" = /usr/bin/ostrel ] || fail "ostrel is not /usr/bin/ostrel"
cd "$work"
ostrel create demo >create.out || fail "ostrel create failed: $(cat create.out)"
grep -qx "Success! Created 'demo' in the directory ./demo" create.out || fail "create printed: $(cat create.out)"
expect_output "Verifying files...
Packing in progress...
Packing successfully. The output file demo.ozb can be found in the working directory." ostrel build demo
# Not piped into grep -q: under pipefail, tar would die of the pipe that grep closes early.
grep -qx manifest <<<"$(tar -tzf demo.ozb)" || fail "demo.ozb holds no manifest"

man_page=/usr/share/man/man1/ostrel.1.gz
[ -f "$man_page" ] || fail "$man_page is missing"
man_text=$(MANWIDTH=80 man --warnings -l "$man_page" 2>"$work/man.err")
[ ! -s "$work/man.err" ] || fail "man warns: $(cat "$work/man.err")"
grep -q 'ostrel - create and pack applications for Orvix' <<<"$man_text" || fail "the manual page has no NAME line"

bash_completion=/usr/share/bash-completion/completions/ostrel
[ -f "$bash_completion" ] || fail "$bash_completion is missing"
expect_output "complete -F _ostrel ostrel" bash -c "source $bash_completion && complete -p ostrel"
[ -f /usr/share/zsh/vendor-completions/_ostrel ] || fail "the zsh completion is missing"
[ "$(head -n 1 /usr/share/zsh/vendor-completions/_ostrel)" = "#compdef ostrel" ] || fail "_ostrel has no #compdef line"

grep -q '^Copyright' /usr/share/doc/ostrel/copyright || fail "the copyright file has no notice"
# The JSON library is compiled in; zlib and OpenSSL are loaded at run time, so the package depends on them.
grep -qx '==== Debian package nlohmann-json3-dev ====' /usr/share/doc/ostrel/copyright ||
  fail "the copyright file lacks the JSON library's licence"
depends=$(dpkg-query -W -f='${Depends}' ostrel)
for library in libssl3 zlib1g libstdc++6; do
  grep -q "$library" <<<"$depends" || fail "the package does not depend on $library: $depends"
done
[ -f /usr/share/doc/ostrel/changelog.gz ] || fail "the changelog is missing"

dpkg -r ostrel >/dev/null
installed=0
[ ! -e /usr/bin/ostrel ] || fail "dpkg -r left /usr/bin/ostrel"
[ ! -e "$man_page" ] || fail "dpkg -r left the manual page"
echo "ok"
