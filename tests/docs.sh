#!/bin/bash
# Every message of the tool, as the build read it from src/messages.def,
# stands in every text a user reads: the README, the manual page, the DOS
# package's manual and the Windows README. The manual page's markup is
# checked by groff when it is there.
# Usage: docs.sh BUILD.
set -u
build=$(realpath "$1")
src=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$src/tests/lib.sh"

for doc in README.md doc/qeb2exe.1 pkg/qeb2exe.txt pkg/readme.txt; do
	for v in ${!M_@}; do
		m=$(printf "${!v}")
		if grep -qF -- "$m" "$src/$doc"; then
			pass=$((pass + 1))
		else
			bad "$doc lacks \"$m\""
		fi
	done
done

if command -v groff >/dev/null; then
	groff -man -ww -z -t "$build/doc/qeb2exe.1" >"$work/groff" 2>&1
	if [ -s "$work/groff" ]; then
		bad "groff warns about the manual page: $(head -n 3 "$work/groff")"
	else
		pass=$((pass + 1))
	fi
fi

report docs
