#!/bin/bash
# Builds the path-rule fuzz target with clang's libFuzzer and runs it for a
# while from the seeds in tests/fuzz-seeds, over the sources of the path
# rules that the build names. The seeds at the path limit, and the longest
# input tried, are made here from PATHMAX (src/sizes.h, read through the
# build's facts), so that they follow it.
# Usage: fuzz.sh SECONDS SOURCE... Exit 77 (skipped) when clang or
# libFuzzer cannot be had.
set -u
src=$(cd "$(dirname "$0")/.." && pwd)
secs=$1
shift
. "$src/tests/lib.sh"
if ! command -v clang++ >/dev/null; then
	echo "SKIPPED: clang++ is not installed, the fuzz run did not happen"
	exit 77
fi
if ! clang++ -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
	-o "$work/fuzz" "$src/tests/fuzz_path.cpp" "$@" 2>"$work/cc.log"; then
	cat "$work/cc.log"
	if grep -q 'libclang_rt.fuzzer' "$work/cc.log"; then
		echo "SKIPPED: libFuzzer (libclang-rt-14-dev) is missing, the fuzz run did not happen"
		exit 77
	fi
	exit 1
fi
mkdir "$work/corpus" "$work/limits"
# run N CHAR: N times CHAR.
run() {
	head -c "$1" /dev/zero | tr '\0' "$2"
}
# The data rule in DOS style, its last separator the last character
# looked at, and a name past it; the output rule in POSIX style, cut at
# the limit with no dot before it, a dot past it. The first byte picks
# the rule and the style (tests/fuzz_path.cpp).
{
	printf '\4'
	run $((PATHMAX - 1)) a
	printf '\\qeb2exe'
} >"$work/limits/dos-limit"
{
	printf '\1'
	run "$PATHMAX" g
	printf 'x.src'
} >"$work/limits/posix-limit"
cd "$work" || exit 1
# Inputs a quarter longer than what the rules look at.
./fuzz -max_total_time="$secs" -max_len=$((PATHMAX + PATHMAX / 4)) -print_final_stats=1 \
	corpus "$src/tests/fuzz-seeds" limits >fuzz.log 2>&1
rc=$?
grep -E 'seed corpus|stat::number_of_executed_units|Done|ERROR|SUMMARY' fuzz.log
if [ $rc != 0 ]; then
	tail -n 40 fuzz.log
	echo "fuzz: 0 passed, 1 failed"
	exit 1
fi
echo "fuzz: 1 passed, 0 failed"
