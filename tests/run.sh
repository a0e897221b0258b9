#!/bin/bash
# Runs every test: builds the tool plainly and with AddressSanitizer and
# UndefinedBehaviorSanitizer, in folders of its own, build-test/ and
# build-test-san/, so that a build/ of the user's is left as it is. Both builds run the unit, end-to-end, fault
# and install tests; the plain build also makes the DOS and Windows
# programs and the packages, and runs the fuzz, DOSBox, wine and package
# tests. Installs what the tests need when it is missing and this is root;
# a test whose tool cannot be had is reported as skipped.
set -eu
cd "$(dirname "$0")/.."

# have COMMAND-OR-FILE-PATTERN: whether it is here.
have() {
	command -v "$1" >/dev/null 2>&1 || compgen -G "$1" >/dev/null
}

# need COMMAND-OR-FILE-PATTERN PACKAGE...
need() {
	local what=$1
	shift
	if have "$what"; then
		return 0
	fi
	if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
		echo "installing $*"
		apt-get update -qq >/dev/null 2>&1 || true
		DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$@" >/dev/null ||
			echo "could not install $*"
		have "$what"
	else
		echo "missing $what: install $* first"
		return 1
	fi
}

need cmake cmake
# CMake's build program: Debian's cmake only recommends it.
need make make
need g++ g++
need /usr/include/gtest/gtest.h libgtest-dev
# The DOS programs are assembled by NASM.
need nasm nasm || true
# The DOS tests run under DOSBox; without it they are reported as skipped.
need dosbox dosbox || true
# Their start-up also runs on simh's simulated 8086.
need altairz80 simh || true
need mformat mtools || true
# The Windows program is cross-built with mingw-w64 and tested under wine.
need x86_64-w64-mingw32-g++ g++-mingw-w64-x86-64-win32 || true
# Its version resource is built by mingw's windres.
need x86_64-w64-mingw32-windres binutils-mingw-w64-x86-64 || true
need wine wine64 wine || true
# The Linux program is linked with musl; without it, with glibc.
need musl-gcc musl-tools || true
# The Linux program for the other architectures, each named by its
# toolchain file, is cross-built and run under qemu-user (tests/cross.sh).
for f in cmake/toolchains/*.cmake; do
	t=$(sed -n 's/^set(qeb_triplet \(.*\))$/\1/p' "$f")
	[ -z "$t" ] || need "$t-g++" "g++-$t" || true
done
need qemu-aarch64-static qemu-user-static || true
need update-binfmts binfmt-support || true
# Fault injection into real runs.
need strace strace || true
# The copy is tested on an xfs image too (ext4's tools come with Debian).
need mkfs.xfs xfsprogs || true
# The path rules are fuzzed with clang's libFuzzer.
need clang++ clang || true
need "/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a" libclang-rt-14-dev || true
# The packages are checked by lintian, unzipped, and installed with man.
need lintian lintian || true
need unzip unzip || true
need man man-db || true
# The packages are made twice from two clones and compared.
need git git || true

jobs=$(nproc 2>/dev/null || echo 2)
# Both builds are tried whatever the first gives; the end says how each
# went, and fails if either did.
results=()
failed=0
echo "== builds in $PWD/build-test and $PWD/build-test-san (build/ is left alone)"
for v in build-test:OFF build-test-san:ON; do
	dir=${v%%:*}
	echo "== tests in $dir (sanitizers ${v#*:})"
	# The unit tests are required here; the parts that need a cross
	# tool are built when it is there, and configure says which are not.
	mkdir -p "$dir"
	if ! cmake -S . -B "$dir" -DQEB_TESTS=ON -DQEB_UNIT=ON -DQEB_SANITIZE="${v#*:}" >"$dir/configure.log"; then
		cat "$dir/configure.log"
		result="configure failed"
	else
		grep '^-- qeb2exe: .*: off' "$dir/configure.log" || true
		if ! cmake --build "$dir" -j "$jobs" >/dev/null; then
			result="build failed"
		elif ! ctest --test-dir "$dir" --output-on-failure -j "$jobs"; then
			result="tests failed"
		else
			result=passed
		fi
	fi
	results+=("$dir (sanitizers ${v#*:}): $result")
	[ "$result" = passed ] || failed=1
done
printf '== %s\n' "${results[@]}"
exit $failed
