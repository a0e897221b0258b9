#!/bin/bash
# The first command on a machine with only g++, binutils, make, gzip and
# CMake: GoogleTest is hidden from CMake and every other program
# (mingw-w64, nasm, musl-gcc, ...) from the search, by a PATH that holds
# only the base tools and no system folders. Configure must say which
# parts are off and why, the build must succeed without building a part
# only the tests use, and the example must convert. dist must refuse to
# package the stand-in runtime image, by default and when it is named.
# Usage: minimal.sh.
set -u
src=$(cd "$(dirname "$0")/.." && pwd)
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
# says FILE WANT...: configure's log FILE has each line "-- qeb2exe: WANT".
says() {
	local log=$1 want
	shift
	for want in "$@"; do
		grep -qF -- "-- qeb2exe: $want" "$log" || bad "configure does not say \"$want\""
	done
}
says "$work/conf" "unit tests: off (only the tests use it" \
	"C++ MS-DOS reference build: off (only the tests use it" \
	"Windows program: off (x86_64-w64-mingw32-g++ not found" \
	"MS-DOS programs for the 8086: off (nasm not found" \
	"Linux program on musl: off (musl-gcc not found" \
	"packages: off (the runtime image is the stand-in"
# With the tests asked for, configure says what the unit tests lack.
PATH=$bin "$cmake" -S "$src" -B "$work/t" -DQEB_TESTS=ON -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
	-DCMAKE_FIND_USE_CMAKE_SYSTEM_PATH=OFF >"$work/tconf" 2>&1 || bad "configure with the tests failed"
says "$work/tconf" "unit tests: off (GoogleTest not found: install libgtest-dev)"
if PATH=$bin "$cmake" --build "$b" -j >"$work/build" 2>&1; then
	pass=$((pass + 1))
else
	bad "the build failed: $(grep -m 3 -i error "$work/build")"
	report minimal
	exit 1
fi
[ -e "$b/win" ] && bad "a Windows program was built"
[ -e "$b/dos/QEB2EXE.EXE" ] && bad "DOS programs were assembled"
readelf -l "$b/qeb2exe" | grep -q INTERP && bad "the glibc program is not static"
for t in posix glibc dosref unit libqebcore.a; do
	[ -e "$b/$t" ] && bad "$t, which only the tests use, was built"
done

# The runtime image is the demonstration, or the stand-in without DOS.
demo=$src/examples/qebbase.dat
[ -f "$b/dos/QEBBASE.DAT" ] && demo=$b/dos/QEBBASE.DAT
holds "the data file" "$b/qebbase.dat" "$demo"
mkdir "$work/run" && cd "$work/run" || exit 1
cp "$src/examples/hello.qeb" .
expect "convert the example" 0 "$M_COMPILING$M_DONE" "$b/qeb2exe" hello.qeb
holds "convert the example" hello.exe "$demo" hello.qeb

# No package holds the stand-in, not even when it is named as the image.
for data in "" "$src/examples/qebbase.dat"; do
	if [ -n "$data" ]; then
		PATH=$bin "$cmake" -S "$src" -B "$b" -DQEB_DATA="$data" >"$work/conf" 2>&1 || bad "configure with QEB_DATA=$data failed: $(tail -n 3 "$work/conf")"
	fi
	if PATH=$bin "$cmake" --build "$b" --target dist >"$work/dist" 2>&1; then
		bad "dist packaged the stand-in (QEB_DATA=$data)"
	elif ! grep -qi "^dist: no packages: the runtime image is the stand-in .*install nasm.*-DQEB_DATA=FILE" "$work/dist"; then
		bad "dist does not say why it stops: $(tail -n 3 "$work/dist")"
	else
		pass=$((pass + 1))
	fi
	[ -e "$b/dist" ] && bad "dist left $b/dist"
done

report minimal
