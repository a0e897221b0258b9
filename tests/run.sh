#!/bin/bash
# Runs every test: builds the tool plainly and with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs the unit and end-to-end tests of each.
# Installs what the tests need when it is missing and this is root.
set -eu
cd "$(dirname "$0")/.."

# need COMMAND-OR-FILE PACKAGE...
need() {
	local what=$1
	shift
	if command -v "$what" >/dev/null 2>&1 || [ -e "$what" ]; then
		return 0
	fi
	if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
		echo "installing $*"
		apt-get update -qq >/dev/null 2>&1 || true
		DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$@" >/dev/null ||
			echo "could not install $*"
		command -v "$what" >/dev/null 2>&1 || [ -e "$what" ]
	else
		echo "missing $what: install $* first"
		return 1
	fi
}

need cmake cmake
need g++ g++
need /usr/include/gtest/gtest.h libgtest-dev
# The DOS tests run under DOSBox; without it they are reported as skipped.
need dosbox dosbox || true
need mformat mtools || true
# The path rules are fuzzed with clang's libFuzzer.
need clang++ clang || true
need /usr/lib/llvm-14/lib/clang/14.0.6/lib/linux/libclang_rt.fuzzer-x86_64.a libclang-rt-14-dev || true

jobs=$(nproc 2>/dev/null || echo 2)
for v in build:OFF build-san:ON; do
	dir=${v%%:*}
	cmake -S . -B "$dir" -DQEB_TESTS=ON -DQEB_SANITIZE="${v#*:}" >/dev/null
	cmake --build "$dir" -j "$jobs" >/dev/null
	echo "== tests in $dir (sanitizers ${v#*:})"
	ctest --test-dir "$dir" --output-on-failure -j "$jobs"
done
