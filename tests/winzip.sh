#!/bin/bash
# The Windows zip: its three files, README.TXT in DOS text, and the tool
# run under wine from the unpacked folder on a file in another folder.
# Usage: winzip.sh BUILD. Exit 77 (skipped) without unzip or wine.
set -u
build=$(realpath "$1")
wine=$(command -v wine || command -v wine64 || true)
if [ -z "$wine" ] || ! command -v unzip >/dev/null; then
	echo "SKIPPED: wine or unzip is not installed, the Windows zip was not tested"
	exit 77
fi
. "$(dirname "$0")/lib.sh"
zip=$(ls "$build"/dist/qeb2exe-*-win64.zip 2>/dev/null | head -n 1)
t=$work/t
mkdir -p "$t/sub"
unzip -q "$zip" -d "$t/qeb2exe" || bad "unzip failed"
got=$(cd "$t/qeb2exe" && find . | sort | tr '\n' ' ')
[ "$got" = ". ./README.TXT ./qeb2exe.exe ./qebbase.dat " ] || bad "the zip holds: $got"
dostext "README.TXT" "$t/qeb2exe/README.TXT"

wineprefix
EOL=$'\r'
cd "$t/sub" || exit 1
printf 'PRINT 1\n' >GAME.SRC
expect "run from the zip" 0 "$M_COMPILING$M_DONE" "$wine" "$t/qeb2exe/qeb2exe.exe" GAME.SRC
holds "run from the zip" GAME.exe "$t/qeb2exe/qebbase.dat" GAME.SRC

report winzip
