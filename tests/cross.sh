#!/bin/bash
# The Linux program on every architecture whose cross compiler is
# installed (g++-TRIPLET, for a toolchain file under cmake/toolchains/):
# built with the DOS and Windows parts off, then the unit tests run
# through ctest's emulator, and e2e on all three programs, the signals and
# the faults run it through the same qemu-user, named to them by the
# build. Each architecture's musl-dev and libgtest-dev are fetched by apt
# into DIR with a state of their own and unpacked into a sysroot there,
# which the toolchain file takes as QEB_SYSROOT: nothing outside DIR
# changes, and no root is needed. Architectures that cannot be built or
# run here are named, with the reason, and left out.
# Given a runtime image a package may hold, each architecture's Debian
# package is then made with it and checked by tests/debarch.sh: named and
# labelled for that architecture, holding that architecture's program.
# Exit 77 (skipped) where none is left.
# Usage: cross.sh DIR [IMAGE] (the builds go into DIR/ARCH, the sysroots
# into DIR/sysroot/ARCH)
set -u
src=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "$1")
image=${2:-}
chains=$src/cmake/toolchains
skip() {
	echo "SKIPPED: $1, the cross builds did not run"
	exit 77
}
for c in cmake dpkg apt-get dpkg-deb; do
	command -v $c >/dev/null || skip "$c is missing"
done
native=$(dpkg --print-architecture)

# setting ARCH NAME: what ARCH's toolchain file sets qeb_NAME to.
setting() {
	sed -n "s/^set(qeb_$2 \\(.*\\))$/\\1/p" "$chains/$1.cmake"
}

# The architectures to build: those with a toolchain file of the Linux
# kind, a cross compiler and an emulator here.
archs=()
for f in "$chains"/*.cmake; do
	a=$(basename "$f" .cmake)
	t=$(setting "$a" triplet)
	q=$(setting "$a" qemu)
	if [ -z "$t" ]; then
		continue
	elif [ "$a" = "$native" ]; then
		echo "note: $a left out: it is this machine's own, which the other tests build"
	elif ! command -v "$t-g++" >/dev/null; then
		echo "note: $a left out: no $t-g++ (install g++-$t)"
	elif ! command -v "qemu-$q-static" >/dev/null; then
		echo "note: $a left out: no qemu-$q-static (install qemu-user-static)"
	else
		archs+=("$a")
	fi
done
[ ${#archs[@]} != 0 ] || skip "no architecture has both its cross compiler and qemu-user here"

# apt with a state, cache and architecture list of its own in DIR/apt,
# and nothing installed: it reads the machine's sources, writes nowhere
# else, and needs no lock and no root.
apt=$out/apt
mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/debs" || skip "$apt cannot be made"
opts=(-o Dir::State::Lists="$apt/lists" -o Dir::Cache="$apt/cache" -o Dir::State::status=/dev/null
	-o Debug::NoLocking=1 -o APT::Sandbox::User="$(id -un)" -o APT::Architecture="$native")
for a in "${archs[@]}"; do
	opts+=(-o APT::Architectures::="$a")
done
apt-get "${opts[@]}" update -qq >"$apt/update.log" 2>&1 ||
	echo "note: apt could not update its lists: $(tail -2 "$apt/update.log" | tr '\n' ' ')"

# Each architecture's musl-dev (with the musl it needs) and libgtest-dev,
# unpacked into its sysroot. An architecture without one (riscv64 has
# neither on Debian 12) builds with glibc, and its unit tests with the
# sources of the build machine's GoogleTest.
for a in "${archs[@]}"; do
	root=$out/sysroot/$a
	rm -rf "$root" "$apt/debs/$a"
	mkdir -p "$root" "$apt/debs/$a"
	for p in musl-dev musl libgtest-dev; do
		(cd "$apt/debs/$a" && apt-get "${opts[@]}" download -qq "$p:$a" >/dev/null 2>&1) ||
			echo "note: $p:$a cannot be had"
	done
	for d in "$apt/debs/$a"/*.deb; do
		[ -e "$d" ] || continue
		dpkg-deb -x "$d" "$root" || echo "note: $(basename "$d") would not unpack"
	done
done

# result LOG NAME: passed, failed or skipped, as ctest's LOG says of test NAME.
result() {
	local line
	line=$(grep -E "Test +#[0-9]+: $2 \\.+" "$1")
	case $line in
	*Passed*) echo passed ;;
	*Skipped* | *"Not Run"*) echo skipped ;;
	"") echo - ;;
	*) echo failed ;;
	esac
}

jobs=4
fail=0
mkdir -p "$out"
table=$out/table
suites="e2e e2e-glibc e2e-posix signals faults"
printf '%-9s %-7s %-10s' arch time unit >"$table"
printf ' %-9s' $suites deb >>"$table"
echo >>"$table"
[ -n "$image" ] || echo "note: no runtime image a package may hold was given, the packages are not made"

# package ARCH BUILD: the build's Debian package made with the image and
# checked; passed, failed or skipped.
package() {
	local st
	cmake -S "$src" -B "$2" -DQEB_DATA="$image" >"$2/dist.log" 2>&1 &&
		cmake --build "$2" --target dist >>"$2/dist.log" 2>&1 || {
		echo "FAIL: $1: dist failed: $(tail -3 "$2/dist.log" | tr '\n' ' ')" >&2
		echo failed
		return
	}
	bash "$src/tests/debarch.sh" "$2" >"$2/debarch.log" 2>&1
	st=$?
	case $st in
	0) echo passed ;;
	77) echo skipped ;;
	*)
		grep FAIL "$2/debarch.log" | sed "s/^/$1: /" >&2
		echo failed ;;
	esac
}
for a in "${archs[@]}"; do
	b=$out/$a
	start=$SECONDS
	rm -rf "$b"
	mkdir -p "$b"
	if ! cmake -S "$src" -B "$b" -DCMAKE_TOOLCHAIN_FILE="$chains/$a.cmake" -DQEB_SYSROOT="$out/sysroot/$a" \
		-DQEB_TESTS=ON -DQEB_DOS=OFF -DQEB_DOSREF=OFF -DQEB_WIN=OFF >"$b/configure.log" 2>&1 ||
		! cmake --build "$b" -j "$jobs" >"$b/build.log" 2>&1; then
		echo "FAIL: $a does not build: $(tail -5 "$b/build.log" "$b/configure.log" 2>/dev/null)"
		fail=$((fail + 1))
		printf '%-9s build failed\n' "$a" >>"$table"
		continue
	fi
	grep '^-- qeb2exe: .*: off\|^-- Linux program' "$b/configure.log" | sed "s/^-- /$a: /"
	ctest --test-dir "$b" -L 'unit|program' -j "$jobs" -V >"$b/test.log" 2>&1
	st=$?
	[ $st = 0 ] || { fail=$((fail + 1)); grep -E '^[0-9]+: FAIL|\*\*\*' "$b/test.log" | sed "s/^/$a: /"; }
	units=$(grep -cE 'Test +#[0-9]+: unit\.[A-Za-z]+\.[A-Za-z]+ \.+ +Passed' "$b/test.log")
	unitall=$(grep -cE 'Test +#[0-9]+: unit\.[A-Za-z]+\.[A-Za-z]+ \.+' "$b/test.log")
	printf '%-9s %-7s %-10s' "$a" "$((SECONDS - start))s" "$units/$unitall" >>"$table"
	for t in $suites; do
		printf ' %-9s' "$(result "$b/test.log" "$t")" >>"$table"
	done
	d=-
	if [ -n "$image" ]; then
		d=$(package "$a" "$b")
		[ "$d" != failed ] || fail=$((fail + 1))
	fi
	printf ' %-9s\n' "$d" >>"$table"
	sed -n 's/^[0-9]*: \(note: \)/\1/p' "$b/test.log" | sort -u | sed "s/^/$a: /"
done
cat "$table"
echo "cross: ${#archs[@]} architectures, $fail failed"
[ $fail = 0 ]
