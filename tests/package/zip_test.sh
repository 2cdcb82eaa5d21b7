#!/usr/bin/env bash
# Checks the Windows zip: its files, that ostrel.exe needs no DLL beyond those of Windows itself, and that
# it creates and builds a project under wine.
#   zip_test.sh <ostrel-<version>-windows-x86_64.zip> <wine program>
set -euo pipefail
zip=$(realpath "$1")
wine=$2
top=$(basename "$zip" .zip)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}

unzip -q "$zip" -d "$work"
for file in ostrel.exe README.md COPYRIGHT.txt docs/getting-started.md; do
  [ -f "$work/$top/$file" ] || fail "the zip has no $top/$file"
done

# Linked statically, so their licences travel with the program.
for package in nlohmann-json3-dev libz-mingw-w64-dev mingw-w64-x86-64-dev; do
  grep -qx "==== Debian package $package ====" "$work/$top/COPYRIGHT.txt" || fail "COPYRIGHT.txt lacks $package"
done
grep -qx "==== Debian source package libdeflate ====" "$work/$top/COPYRIGHT.txt" || fail "COPYRIGHT.txt lacks libdeflate"

# Every DLL the program imports must come with Windows: a MinGW or zlib DLL would be missing on the
# user's machine, although wine supplies its own.
system_dlls='^(kernel32|msvcrt|bcrypt|advapi32|user32|gdi32|shell32|ole32|oleaut32|ws2_32|ntdll|api-ms-win-.*)\.dll$'
while read -r dll; do
  grep -Eq "$system_dlls" <<<"${dll,,}" || fail "ostrel.exe needs $dll"
done < <(x86_64-w64-mingw32-objdump -p "$work/$top/ostrel.exe" | sed -n 's/^\s*DLL Name: //p')

mkdir "$work/scratch"
cd "$work/scratch"
"$wine" "$work/$top/ostrel.exe" create demo >create.out 2>&1 || fail "create failed: $(cat create.out)"
grep -q "Success! Created 'demo' in the directory ./demo" create.out || fail "create printed: $(cat create.out)"
"$wine" "$work/$top/ostrel.exe" build demo >build.out 2>&1 || fail "build failed: $(cat build.out)"
grep -q "Packing successfully. The output file demo.ozb" build.out || fail "build printed: $(cat build.out)"
# Not piped into grep -q: under pipefail, tar would die of the pipe that grep closes early.
grep -qx manifest <<<"$(tar -tzf demo.ozb)" || fail "demo.ozb holds no manifest"
echo "ok"
