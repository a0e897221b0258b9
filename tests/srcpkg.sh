#!/bin/bash
# The source tarball: exactly the files git tracks plus MANIFEST, their
# list. In a clone with an untracked file and an extra build folder, the
# tarball comes out byte for byte as without them. Unpacked on its own
# the tarball builds and converts the example, and packed again from
# there (no git: MANIFEST says what the sources are) it is the same
# tarball, byte for byte. Without MANIFEST too, as a git archive is,
# dist makes the binary packages and says why there is no tarball.
# Usage: srcpkg.sh BUILD.
set -u
build=$(realpath "$1")
src=$(cd "$(dirname "$0")/.." && pwd)
. "$src/tests/lib.sh"
name=qeb2exe-$(version "$build")
tgz=$build/dist/$name.tar.gz
[ -f "$tgz" ] || {
	bad "no $tgz"
	report source
	exit 1
}

# pack TREE OUT: the source tarball of TREE, alone, into OUT.
pack() {
	env -u SOURCE_DATE_EPOCH cmake -DSRC="$1" -DOUT="$2" -DNAME="$name" \
		-P "$src/pkg/dist.cmake" >"$work/pack.log" 2>&1 || bad "packing $1: $(tail -n 3 "$work/pack.log")"
}
# files TARBALL: its files, the top folder left out, sorted.
files() {
	tar -tzf "$1" | grep -v '/$' | sed "s|^$name/||" | LC_ALL=C sort
}

files "$tgz" >"$work/files"
if git -C "$src" rev-parse --git-dir >/dev/null 2>&1; then
	(cd "$src" && git ls-files | while read -r f; do [ -e "$f" ] && echo "$f"; done
		echo MANIFEST) | LC_ALL=C sort >"$work/want"
	if cmp -s "$work/files" "$work/want"; then
		pass=$((pass + 1))
	else
		bad "the tarball is not the tracked files: $(diff "$work/want" "$work/files" | grep '^[<>]' | head -n 5 | tr '\n' ' ')"
	fi

	git clone -q "$src" "$work/clone" || bad "git clone failed"
	pack "$work/clone" "$work/clean"
	echo note >"$work/clone/notes.txt"
	echo backup >"$work/clone/CMakeLists.txt~"
	mkdir -p "$work/clone/build-extra/dist" "$work/clone/out"
	echo binary >"$work/clone/build-extra/dist/qeb2exe_9_amd64.deb"
	echo object >"$work/clone/out/core.o"
	pack "$work/clone" "$work/dirty"
	cmp -s "$work/clean/$name.tar.gz" "$work/dirty/$name.tar.gz" ||
		bad "untracked files changed the tarball: $(files "$work/dirty/$name.tar.gz" | grep -E 'notes|~|build-extra|core\.o' | tr '\n' ' ')"
	pass=$((pass + 1))
else
	skipped "not a git checkout, the tracked files were not compared"
fi
tar -xOzf "$tgz" "$name/MANIFEST" | cmp -s - "$work/files" || bad "MANIFEST does not list the tarball's files"
tar -xzf "$tgz" -C "$work" || bad "tar failed on $tgz"
u=$work/$name
if cmake -S "$u" -B "$work/b" -DQEB_TESTS=OFF >"$work/log" 2>&1 &&
	cmake --build "$work/b" -j 8 >>"$work/log" 2>&1; then
	cd "$u/examples" || exit 1
	expect "convert the example" 0 "$M_COMPILING$M_DONE" "$work/b/qeb2exe" hello.qeb
	holds "convert the example" hello.exe "$work/b/qebbase.dat" hello.qeb
	cd "$work" || exit 1
else
	bad "the unpacked tarball does not build: $(tail -n 5 "$work/log")"
fi
# The example's output now stands in the unpacked tree; MANIFEST keeps it out.
pack "$u" "$work/again"
cmp -s "$tgz" "$work/again/$name.tar.gz" && pass=$((pass + 1)) ||
	bad "packed from the unpacked tarball, the tarball differs"

# A tree with no history and no list of its sources.
rm "$u/MANIFEST"
d=$work/b/dist
if [ ! -f "$work/b/dos/QEBBASE.DAT" ]; then
	skipped "built without nasm, so dist refuses the stand-in: the tree without a list was not packed"
elif cmake --build "$work/b" --target dist >"$work/dist.log" 2>&1; then
	# CMake breaks a warning's lines: read it as one.
	tr -s ' \n' '  ' <"$work/dist.log" |
		grep -q "dist: no source tarball: .* is neither a git checkout nor an unpacked source tarball" ||
		bad "dist does not say why it made no tarball"
	ls "$d"/qeb2exe_*.deb >/dev/null 2>&1 || bad "no Debian package: $(ls "$d" | tr '\n' ' ')"
	ls "$d"/*.tar.gz >/dev/null 2>&1 && bad "a source tarball from a tree without a list"
	if [ -f "$d/qeb2exe.zip" ] && unzip -l "$d/qeb2exe.zip" | grep -q SOURCE; then
		bad "the DOS package has sources: $(unzip -Z1 "$d/qeb2exe.zip" | grep SOURCE)"
	fi
	pass=$((pass + 1))
else
	bad "dist in a tree without a list failed: $(grep -v '^\[' "$work/dist.log" | tail -n 5)"
fi

report source
