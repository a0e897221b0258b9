#!/bin/bash
# The Windows program's version resource: there, and holding the version
# the build was configured with, both as numbers and as text.
# Usage: winres.sh BUILD. Exit 77 (skipped) when the build had no windres.
set -u
build=$(realpath "$1")
exe=$build/win/qeb2exe.exe
. "$(dirname "$0")/lib.sh"
if grep -q '^QEB_WINDRES:FILEPATH=.*NOTFOUND' "$build/CMakeCache.txt"; then
	echo "SKIPPED: built without windres, the program has no version resource"
	exit 77
fi
want=$(version "$build")
# As Windows shows it: four numbers, the missing ones 0.
IFS=. read -r a b c d <<<"$want"
four=${a:-0}.${b:-0}.${c:-0}.${d:-0}

x86_64-w64-mingw32-objcopy -O binary --only-section=.rsrc "$exe" "$work/rsrc" ||
	bad "no resource section"
hex=$(od -An -v -tx1 "$work/rsrc" | tr -d ' \n')
# The fixed part starts with its signature, 0xFEEF04BD; the file's and the
# product's versions follow its own version, each as two 32-bit words,
# high 16 bits first: major.minor, then patch.tweak.
rest=${hex#*bd04effe}
if [ "$rest" = "$hex" ]; then
	bad "no VERSIONINFO in the resources"
else
	# word N of rest, little-endian, as two 16-bit numbers "hi.lo".
	word() {
		local w=${rest:$((8 * $1)):8}
		echo "$((16#${w:6:2}${w:4:2})).$((16#${w:2:2}${w:0:2}))"
	}
	for f in file:1 product:3; do
		got=$(word "${f#*:}").$(word $((${f#*:} + 1)))
		[ "$got" = "$four" ] && pass=$((pass + 1)) ||
			bad "${f%:*} version is $got, not $four"
	done
fi
# The texts, in UTF-16: each value follows its key.
strings -el "$exe" >"$work/strings"
for key in FileVersion ProductVersion; do
	got=$(grep -A1 -x "$key" "$work/strings" | sed -n 2p)
	[ "$got" = "$want" ] && pass=$((pass + 1)) || bad "$key is '$got', not $want"
done
report winres
