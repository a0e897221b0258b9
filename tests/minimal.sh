#!/bin/bash
# The first command on a machine with only g++, binutils, gzip and CMake:
# GoogleTest is hidden from CMake and every other program (mingw-w64,
# nasm, musl-gcc, ...) from the search, by a PATH that holds only the base
# tools and no system folders. Configure must say which parts are off and
# why, the build must succeed, and the example must convert.
# Usage: minimal.sh.
set -u
src=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$src/tests/lib.sh"

bin=$work/bin
mkdir "$bin"
for t in sh bash cat cp mv rm ln mkdir ls sed grep tr env uname touch make gmake \
	g++ gcc c++ cc cpp ld ld.bfd as ar ranlib nm objcopy objdump strip readelf gzip; do
	p=$(command -v "$t") && ln -s "$p" "$bin/$t"
done
cmake=$(command -v cmake)
b=$work/b
if ! PATH=$bin "$cmake" -S "$src" -B "$b" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
	-DCMAKE_FIND_USE_CMAKE_SYSTEM_PATH=OFF >"$work/conf" 2>&1; then
	bad "configure failed: $(tail -n 5 "$work/conf")"
	report minimal
	exit 1
fi
grep '^-- qeb2exe:' "$work/conf"
for want in "unit tests: off (GoogleTest not found" \
	"Windows program: off (x86_64-w64-mingw32-g++ not found" \
	"MS-DOS programs for the 8086: off (nasm not found" \
	"Linux program on musl: off (musl-gcc not found"; do
	grep -qF -- "-- qeb2exe: $want" "$work/conf" || bad "configure does not say \"$want\""
done
if PATH=$bin "$cmake" --build "$b" -j 8 >"$work/build" 2>&1; then
	pass=$((pass + 1))
else
	bad "the build failed: $(grep -m 3 -i error "$work/build")"
	report minimal
	exit 1
fi
[ -e "$b/win" ] && bad "a Windows program was built"
[ -e "$b/dos/QEB2EXE.EXE" ] && bad "DOS programs were assembled"
readelf -l "$b/qeb2exe" | grep -q INTERP && bad "the glibc program is not static"

# The runtime image is the demonstration, or the stand-in without DOS.
demo=$src/examples/qebbase.dat
[ -f "$b/dos/QEBBASE.DAT" ] && demo=$b/dos/QEBBASE.DAT
holds "the data file" "$b/qebbase.dat" "$demo"
mkdir "$work/run" && cd "$work/run" || exit 1
cp "$src/examples/hello.qeb" .
expect "convert the example" 0 "$M_COMPILING$M_DONE" "$b/qeb2exe" hello.qeb
holds "convert the example" hello.exe "$demo" hello.qeb

report minimal
