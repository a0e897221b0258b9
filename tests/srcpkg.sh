#!/bin/bash
# The source tarball: it holds every file git tracks and nothing a build
# writes, and unpacked on its own it builds and converts the example.
# Usage: srcpkg.sh BUILD.
set -u
build=$(realpath "$1")
src=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$src/tests/lib.sh"
tgz=$(ls "$build"/dist/qeb2exe-*.tar.gz 2>/dev/null | head -n 1)
top=$(basename "$tgz" .tar.gz)
tar -xzf "$tgz" -C "$work" || bad "tar failed on $tgz"
u=$work/$top
[ -f "$u/CMakeLists.txt" ] || bad "no $top/CMakeLists.txt in the tarball"

(cd "$u" && find . -type f | sed 's|^\./||' | sort) >"$work/files"
while read -r f; do
	bad "build output in the tarball: $f"
done < <(grep -E '(^|/)(build[^/]*/|\.git(/|$)|CMakeCache\.txt$|[^/]*\.o$)|^examples/[^/]*\.exe$' "$work/files")
if git -C "$src" rev-parse --git-dir >/dev/null 2>&1; then
	while read -r f; do
		[ -e "$src/$f" ] && bad "missing from the tarball: $f"
	done < <(git -C "$src" ls-files | sort | comm -23 - "$work/files")
fi

if cmake -S "$u" -B "$work/b" -DQEB_TESTS=OFF >"$work/log" 2>&1 &&
	cmake --build "$work/b" -j "$(nproc)" >>"$work/log" 2>&1; then
	cd "$u/examples" || exit 1
	expect "convert the example" 0 "$M_COMPILING$M_DONE" "$work/b/qeb2exe" hello.qeb
	holds "convert the example" hello.exe "$work/b/qebbase.dat" hello.qeb
else
	bad "the unpacked tarball does not build: $(tail -n 5 "$work/log")"
fi

report source
