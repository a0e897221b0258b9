#!/bin/bash
# The Debian package of a build is labelled with the build's target: its
# name and Architecture field are Debian's name from the build's toolchain
# file (cmake/toolchains/*.cmake sets qeb_debian) or, natively, dpkg's;
# Debian's triplet for that name is the compiler's own target; the program
# inside has the ELF class, byte order, machine and flags of a program that
# compiler links; and lintian finds no error in it.
# Usage: debarch.sh BUILD, after the build's dist. Exit 77 (skipped)
# without dpkg-deb, dpkg-architecture or readelf.
set -u
build=$(realpath "$1")
export QEB_FACTS=${QEB_FACTS:-$build/gen/facts.sh}
. "$(dirname "$0")/lib.sh"
for c in dpkg-deb dpkg-architecture readelf; do
	needs $c "the check of the package's architecture"
done

chain=$(cached "$build" CMAKE_TOOLCHAIN_FILE)
if [ -n "$chain" ]; then
	arch=$(sed -n 's/^set(qeb_debian \(.*\))$/\1/p' "$chain")
else
	arch=$(dpkg --print-architecture)
fi
# The compiler CMake found or the toolchain file named.
cxx=$(sed -n 's/^set(CMAKE_CXX_COMPILER "\(.*\)")$/\1/p' "$build"/CMakeFiles/*/CMakeCXXCompiler.cmake | head -n 1)
debs=("$build"/dist/qeb2exe_*.deb)
if [ -z "$arch" ] || [ ${#debs[@]} != 1 ] || [ ! -f "${debs[0]}" ]; then
	bad "want one package for ${arch:-an architecture ${chain:-dpkg} does not name}: $(ls "$build/dist" | tr '\n' ' ')"
	report debarch
	exit 1
fi
deb=${debs[0]}
[[ $deb == *_"$arch".deb ]] && pass=$((pass + 1)) || bad "$deb is not named for $arch"
got=$(dpkg-deb -f "$deb" Architecture)
[ "$got" = "$arch" ] && pass=$((pass + 1)) || bad "Architecture: $got, not $arch"
triplet=$(dpkg-architecture -a"$arch" -qDEB_HOST_GNU_TYPE 2>/dev/null)
target=$("$cxx" -dumpmachine)
[ "$triplet" = "$target" ] && pass=$((pass + 1)) ||
	bad "$arch is Debian's name for $triplet, but $cxx builds for $target"

# header FILE: the ELF header's class, byte order, machine and flags.
header() {
	readelf -h "$1" | grep -E '^ *(Class|Data|Machine|Flags):' | tr -s ' '
}
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/lib/qeb2exe/qeb2exe >"$work/qeb2exe"
echo 'int main() { return 0; }' | "$cxx" -static -x c++ - -o "$work/probe" ||
	bad "$cxx cannot link a program"
header "$work/probe" >"$work/want"
header "$work/qeb2exe" | cmp -s "$work/want" - && pass=$((pass + 1)) ||
	bad "the program in $deb is not for $target: $(header "$work/qeb2exe" | tr '\n' ' ')"

if command -v lintian >/dev/null; then
	lintian --fail-on error "$deb" >"$work/lintian" 2>&1 && pass=$((pass + 1)) ||
		bad "lintian: $(grep '^E:' "$work/lintian" | tr '\n' ' ')"
fi

report debarch
