#!/bin/bash
# Ctrl-C in the Windows program under wine, which turns a SIGINT to the
# program's process into CTRL_C_EVENT for its console control handlers
# even with no console.
# The QEB file is large (sparse, in the temporary folder), and the run is
# stopped once QEB bytes are in the output, so the signal surely lands
# mid-copy however loaded the machine. The output must be dropped, the
# inputs left as they were, and the run end as Windows ends it.
# Usage: winbreak.sh BUILD/win. Exit 77 (skipped) without wine.
set -u
win=$(realpath "$1")
. "$(dirname "$0")/lib.sh"
EOL=$'\r'
needs wine "the Windows Ctrl-C tests"
wine=$(command -v wine)
wineprefix
t=$work/t
mkdir -p "$t/bin"
cp "$win/qeb2exe.exe" "$win/qebbase.dat" "$t/bin/"
cp "$win/qebbase.dat" "$work/dat"
Q=$t/bin/qeb2exe.exe
dsize=$(stat -c %s "$t/bin/qebbase.dat")
qsize=$((1 << 30))

# How this wine ends a program that Ctrl-C reaches with no handler of its
# own, which is how the tool must end: Windows exits with
# STATUS_CONTROL_C_EXIT (0xC000013A, of which a Unix status keeps 58),
# wine 8.0 with 0. Found with the helper that holds a file until its
# input ends, which sets no handler.
winhold
printf 'x' >"$work/held.file"
mkfifo "$work/hold"
"$wine" "$hold" "$work/held.file" <"$work/hold" >"$work/held" 2>/dev/null &
h=$!
exec 3>"$work/hold"
awaitfile "$work/held" $h
[ -s "$work/held" ] || bad "the holding helper held nothing"
kill -INT $h
wait $h
BROKE=$?
exec 3>&-
case $BROKE in
0 | 58) pass=$((pass + 1)) ;;
*) bad "Ctrl-C ends a program without a handler with exit $BROKE" ;;
esac

cd "$t" || exit 1

# One case a line: name | QEB file | what stands at the output's name
# (none, a file, or a link to a file) | what must be there after: gone,
# or the link with its target empty.
CASES="
new output|NEW.SRC|none|gone
existing output|OLD.SRC|file|gone
output through a link|LINK.SRC|link|link
"

while IFS="|" read -r name qeb before after; do
	[ -n "$name" ] || continue
	out=${qeb%.*}.exe
	head -c 4096 /dev/urandom >"$qeb"
	truncate -s $qsize "$qeb"
	sum=$(cksum <"$qeb")
	case $before in
	file) printf 'old' >"$out" ;;
	link) printf 'old' >target && ln -s target "$out" ;;
	esac
	"$wine" "$Q" "$qeb" >"$work/out" 2>"$work/err" </dev/null &
	run=$!
	# Wine runs the program in the process it was started as. It is
	# stopped before each look at the output, so that what is seen is what
	# the signal meets, and goes on until QEB bytes are there. The bytes
	# are counted through any link; the wait ends with the run at the
	# latest.
	size=0
	while kill -STOP $run 2>/dev/null; do
		size=$(stat -L -c %s "$out" 2>/dev/null || echo 0)
		[ "$size" -gt "$dsize" ] && break
		kill -CONT $run
		sleep 0.05
	done
	if [ "$size" -le "$dsize" ]; then
		wait $run
		bad "$name: the run ended before the signal (exit $?)"
		continue
	fi
	[ "$size" -lt $((dsize + qsize)) ] || bad "$name: the copy was complete before the signal"
	kill -INT $run
	kill -CONT $run
	wait $run
	judge "$name" $? "$BROKE" "$M_COMPILING"
	case $after in
	gone) [ ! -e "$out" ] && [ ! -L "$out" ] ;;
	link) [ -L "$out" ] && [ -f target ] && [ ! -s target ] ;;
	esac || bad "$name: left $(ls -l "$out" target 2>&1 | tr '\n' ' ')"
	[ "$(cksum <"$qeb")" = "$sum" ] || bad "$name: the QEB file changed"
done <<<"$CASES"
holds "data file" "$t/bin/qebbase.dat" "$work/dat"
got=$(LC_ALL=C ls -A | tr '\n' ' ')
[ "$got" = "LINK.SRC LINK.exe NEW.SRC OLD.SRC bin target " ] || bad "the folder holds: $got"

report winbreak
