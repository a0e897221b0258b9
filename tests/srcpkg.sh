#!/bin/bash
# The source tarball: exactly the files git tracks plus MANIFEST, their
# list. In a clone with an untracked file and an extra build folder, the
# tarball comes out byte for byte as without them. Unpacked on its own
# the tarball builds, making no part that only the tests use (the guarded
# DOS programs among them), converts the example, and packed again from
# there (no git: MANIFEST says what the sources are) it is the same
# tarball, byte for byte. Without MANIFEST too, as a git archive is,
# dist makes the binary packages and says why there is no tarball. In a
# clone another user owns, which git refuses, dist stops and says how to
# let git read it; done as it says, dist makes the same tarball.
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

	# As root in a container meets a checkout: owned by another user, with
	# git's settings of this test's own (HOME), none of the system's.
	if [ "$(id -u)" = 0 ]; then
		git clone -q "$src" "$work/theirs" && chown -R 65534 "$work/theirs" || bad "no clone of another owner"
		mkdir "$work/home"
		owned() {
			env -u SOURCE_DATE_EPOCH -u GIT_CONFIG_GLOBAL HOME="$work/home" GIT_CONFIG_NOSYSTEM=1 \
				cmake -DSRC="$work/theirs" -DOUT="$work/theirs-out" -DNAME="$name" \
				-P "$src/pkg/dist.cmake" >"$work/owned.log" 2>&1
		}
		owned && bad "dist read a clone that git refuses"
		said=$(tr -s ' \n' '  ' <"$work/owned.log")
		fix=$(sed -n 's/^ *\(git config --global --add safe.directory .*\)$/\1/p' "$work/owned.log")
		if [[ $said == *"git refuses the checkout $work/theirs, as another user owns it"* ]] &&
			[ "$fix" = "git config --global --add safe.directory $work/theirs" ]; then
			pass=$((pass + 1))
		else
			bad "dist does not say that git refuses the clone and what to do: $said"
		fi
		[[ $said == *"neither a git checkout"* ]] && bad "dist takes a refused clone for no checkout"
		ls "$work/theirs-out" 2>/dev/null | grep . && bad "dist made packages from a refused clone"
		if HOME=$work/home $fix && owned; then
			cmp -s "$work/clean/$name.tar.gz" "$work/theirs-out/$name.tar.gz" && pass=$((pass + 1)) ||
				bad "let read, the clone of another owner gives another tarball"
		else
			bad "dist failed after $fix: $(tail -n 3 "$work/owned.log")"
		fi
	else
		echo "note: not root, the clone of another owner was not tried"
	fi
else
	skipped "not a git checkout, the tracked files were not compared"
fi
tar -xOzf "$tgz" "$name/MANIFEST" | cmp -s - "$work/files" || bad "MANIFEST does not list the tarball's files"
tar -xzf "$tgz" -C "$work" || bad "tar failed on $tgz"
u=$work/$name
if cmake -S "$u" -B "$work/b" -DQEB_TESTS=OFF >"$work/log" 2>&1 &&
	cmake --build "$work/b" -j 8 >>"$work/log" 2>&1; then
	# Built without the tests, with every tool at hand: none of their parts.
	for t in dosguard dosref glibc posix unit libqebcore.a; do
		[ -e "$work/b/$t" ] && bad "$t, which only the tests use, was built"
	done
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
