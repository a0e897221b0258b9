#!/bin/bash
# Every program is compiled from one list of flags: a definition added
# once, before the build's own files are read, must reach every compile
# command of the shipped program and of the other programs this machine
# builds (the Windows program, the C++ DOS reference), beside the one
# language standard. A scratch configure of the sources, built verbosely.
# Usage: flags.sh SOURCE_DIR.
set -u
src=$(realpath "$1")
. "$src/tests/lib.sh"

echo 'add_compile_definitions(QEB_FLAGCHECK=1)' >"$work/extra.cmake"
b=$work/b
if ! cmake -S "$src" -B "$b" -DCMAKE_PROJECT_INCLUDE="$work/extra.cmake" -DQEB_TESTS=ON >"$work/conf" 2>&1 ||
	! cmake --build "$b" -j 4 --target qeb2exe data -- VERBOSE=1 >"$work/log" 2>&1; then
	bad "the scratch build failed: $(tail -n 5 "$work/conf" "$work/log")"
	report flags
	exit 1
fi
# Every command that compiles a C++ source.
grep -E -- ' -c [^ ]+\.cpp( |$)' "$work/log" >"$work/compiles"
n=$(grep -c . "$work/compiles")
[ "$n" -gt 0 ] || bad "no compile command in the build's log"
while read -r line; do
	s=$(grep -oE '[^ ]+\.cpp' <<<"$line" | tail -n 1)
	for f in -DQEB_FLAGCHECK=1 -std=c++17 -Werror -fno-exceptions; do
		if [[ " $line " == *" $f "* ]]; then
			pass=$((pass + 1))
		else
			bad "$s compiled without $f: $line"
		fi
	done
done <"$work/compiles"
# The shipped program is among them, whichever C library it is built on,
# and each other program's main where that program is built here.
grep -qE -- '-o [^ ]*(/musl/obj/|qeb2exe\.dir/)QEB2EXE\.cpp\.o' "$work/compiles" ||
	bad "the shipped program's main was not compiled"
for part in "Windows program:win" "C++ MS-DOS reference build:dosref"; do
	if grep -qF -- "-- qeb2exe: ${part%%:*}: on" "$work/conf" &&
		! grep -qE -- "-o [^ ]*/${part#*:}/obj/QEB2EXE\.cpp\.o" "$work/compiles"; then
		bad "${part#*:}: its main was not compiled"
	fi
done
report flags
