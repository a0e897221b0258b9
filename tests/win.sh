#!/bin/bash
# The Windows program under wine, in a wine prefix of its own: messages
# (CR LF), exit status and output bytes, compared exactly.
# Usage: win.sh BUILD/win. Exit 77 (skipped) without wine.
set -u
win=$(realpath "$1")
wine=$(command -v wine || command -v wine64 || true)
if [ -z "$wine" ]; then
	echo "SKIPPED: wine is not installed, the Windows tests did not run"
	exit 77
fi
work=$(mktemp -d)
export WINEPREFIX=$work/prefix HOME=$work/home TMPDIR=$work/tmp WINEDEBUG=-all
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=;mshtml="
unset DISPLAY
mkdir -p "$HOME" "$TMPDIR"
trap 'wineserver -k >/dev/null 2>&1; rm -rf "$work"' EXIT
"$wine" wineboot --init >/dev/null 2>&1
wineserver -w
wineserver -p </dev/null >/dev/null 2>&1

. "$(dirname "$0")/lib.sh"
EOL=$'\r'
t=$work/t
mkdir -p "$t/bin" "$t/run/sub" "$t/nodat"
cp "$win/qeb2exe.exe" "$win/qebbase.dat" "$t/bin/"
cp "$win/qeb2exe.exe" "$t/nodat/"
cd "$t/run" || exit 1
Q=$t/bin/qeb2exe.exe
D=$t/bin/qebbase.dat
head -c 200001 /dev/urandom >GAME.SRC
printf 'q' >ONE.SRC
printf 'q' >TWO.SRC
: >EMPTY.SRC
printf 'q' >sub/G.SRC
printf 'qeb' >SELF.EXE
printf 'q' >LINKED.SRC
ln LINKED.SRC LINKED.exe
printf 'q' >DAT.SRC
ln -s "$D" DAT.exe
printf 'q' >DIR.SRC
mkdir DIR.exe
printf 'new' >OLD.SRC
head -c 100000 /dev/zero >OLD.exe

OK='Compiling...\nDone\n'
OVERQEB='Compiling...\nError: EXE file would overwrite the QEB file\n'
expect "no argument" 1 'Usage: QEB2EXE [qebfile]\n' "$wine" "$Q"
expect "empty argument" 1 'Usage: QEB2EXE [qebfile]\n' "$wine" "$Q" ""
expect "two arguments" 1 'Enter 1 argument please...\n' "$wine" "$Q" ONE.SRC TWO.SRC
expect "no wildcard expansion" 1 'Error: cannot read QEB file\n' "$wine" "$Q" '*.SRC'
expect "missing QEB file" 1 'Error: cannot read QEB file\n' "$wine" "$Q" NONE.SRC
expect "empty QEB file" 1 'Error: cannot read QEB file\n' "$wine" "$Q" EMPTY.SRC
expect "folder as QEB file" 1 'Error: cannot read QEB file\n' "$wine" "$Q" sub
expect "normal run" 0 "$OK" "$wine" "$Q" GAME.SRC
holds "normal run" GAME.exe "$D" GAME.SRC
expect "existing output" 0 "$OK" "$wine" "$Q" OLD.SRC
holds "existing output" OLD.exe "$D" OLD.SRC
expect "forward slash" 0 "$OK" "$wine" "$Q" sub/G.SRC
holds "forward slash" sub/G.exe "$D" sub/G.SRC
rm sub/G.exe
expect "backslash" 0 "$OK" "$wine" "$Q" 'sub\G.SRC'
holds "backslash" sub/G.exe "$D" sub/G.SRC
expect "drive prefix" 0 "$OK" "$wine" "$Q" Z:ONE.SRC
holds "drive prefix" ONE.exe "$D" ONE.SRC
expect "started by a Windows path" 0 "$OK" "$wine" "Z:${Q//\//\\}" TWO.SRC
holds "started by a Windows path" TWO.exe "$D" TWO.SRC
expect "no data file" 1 'Error: cannot read the [qebbase.dat] datafile\n' "$wine" "$t/nodat/qeb2exe.exe" ONE.SRC
expect "same name, other case" 1 "$OVERQEB" "$wine" "$Q" SELF.EXE
holds "same name, other case" SELF.EXE <(printf 'qeb')
expect "lower case" 1 "$OVERQEB" "$wine" "$Q" self.exe
expect "hard link" 1 "$OVERQEB" "$wine" "$Q" LINKED.SRC
expect "link to the data file" 1 'Compiling...\nError: EXE file would overwrite the [qebbase.dat] datafile\n' "$wine" "$Q" DAT.SRC
# Redirected by cmd, as a Windows user would; wine's handles for a Unix
# shell's redirection carry no file identity.
"$wine" cmd /c "$(printf 'Z:%s' "${Q//\//\\}") ONE.SRC > ONE.exe" >/dev/null 2>&1
[ "$(cat ONE.exe)" = "$(printf 'Compiling...\r\nError: standard output goes to the EXE file\r')" ] ||
	bad "stdout to the output: ONE.exe holds $(head -c 100 ONE.exe | od -An -c)"
expect "folder as output" 1 'Compiling...\nError: cannot write EXE file\n' "$wine" "$Q" DIR.SRC
[ -d DIR.exe ] || bad "folder as output: the folder is gone"
got=$(ls | tr '\n' ' ')
[ "$got" = "DAT.SRC DAT.exe DIR.SRC DIR.exe EMPTY.SRC GAME.SRC GAME.exe LINKED.SRC LINKED.exe OLD.SRC OLD.exe ONE.SRC ONE.exe SELF.EXE TWO.SRC TWO.exe sub " ] ||
	bad "the folder holds: $got"

report win
