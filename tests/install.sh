#!/bin/bash
# The installed layout: install the build into a temporary prefix, run the
# tool through its link in bin/ from another folder, and check that it
# found its data file and that the manual and the DOS files are there.
set -u
build=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/lib.sh"

p=$work/prefix
cmake --install "$build" --prefix "$p" >"$work/log" || {
	cat "$work/log"
	exit 1
}
[ -L "$p/bin/qeb2exe" ] || bad "bin/qeb2exe is not a link"
for f in lib/qeb2exe/qeb2exe lib/qeb2exe/qebbase.dat share/man/man1/qeb2exe.1.gz \
	share/doc/qeb2exe/copyright share/doc/qeb2exe/changelog.gz share/doc/qeb2exe/examples/hello.qeb; do
	[ -f "$p/$f" ] || bad "$f is missing"
done
if [ -d "$build/dos" ]; then
	cmp -s "$build/dos/QEB2EXE.EXE" "$p/share/qeb2exe/dos/QEB2EXE.EXE" || bad "share/qeb2exe/dos/QEB2EXE.EXE differs"
	# The build's one data file, which may be another than the demonstration.
	cmp -s "$build/qebbase.dat" "$p/share/qeb2exe/dos/QEBBASE.DAT" || bad "share/qeb2exe/dos/QEBBASE.DAT differs"
fi

mkdir "$work/run" && cd "$work/run" || exit 1
printf 'PRINT 1\n' >GAME.SRC
out=$(PATH="$p/bin:$PATH" qeb2exe GAME.SRC)
[ "$out" = "$(printf "$M_COMPILING$M_DONE")" ] || bad "through PATH: printed $out"
cat "$p/lib/qeb2exe/qebbase.dat" GAME.SRC | cmp -s - GAME.exe || bad "GAME.exe is not data file + QEB file"
rm GAME.exe
"$p/bin/qeb2exe" GAME.SRC >/dev/null && [ -f GAME.exe ] || bad "through bin/qeb2exe"

if command -v man >/dev/null; then
	page=$(MANWIDTH=80 man -l "$p/share/man/man1/qeb2exe.1.gz" 2>&1)
	for want in "EXIT STATUS" "$(printf "$M_NOEXE")" "datastart" "qeb2exe $(version "$build")"; do
		grep -q "$want" <<<"$page" || bad "the manual lacks \"$want\""
	done
fi

[ "$fail" = 0 ] && pass=1
report install
