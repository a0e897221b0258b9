#!/bin/bash
# Ctrl-C in the DOS program, under DOSBox. DOSBox never raises INT 23h for
# a key, so INJECT.COM (tests/inject.asm), armed just before each run,
# raises it on entry to the run's Nth write, where DOS would for a pending
# Ctrl-C, and records that it did; its own INT 23h ends a program with
# status 3, as DOS's would.
# While the output holds this run's bytes the tool must drop it and end
# with status 1; otherwise the run ends as DOS ends it and nothing of the
# user's goes.
# Usage: break.sh BUILD/dos NASM. Exit 77 (skipped) without DOSBox.
set -u
dos=$(realpath "$1")
nasm=$2
src=$(cd "$(dirname "$0")/.." && pwd)
. "$src/tests/lib.sh"
c=$work/c
needs dosbox "the Ctrl-C tests"
. "$src/tests/cases.sh"
mkdir -p "$c/TOOLS" "$c/W" "$c/R"
"$nasm" -f bin -w+error -o "$c/INJECT.COM" "$src/tests/inject.asm" || exit 1
cp "$dos/QEB2EXE.EXE" "$dos/QEBBASE.DAT" "$c/TOOLS/"
D=$c/TOOLS/QEBBASE.DAT
cp "$D" "$work/dat"

# The run's writes, counted from 0: "Compiling..." with its CR LF, the
# cut of the output (0 bytes), one per block of the data file and of the QEB
# file, then "Done". The QEB file is several work buffers long.
qsize=$((4 * BUFSIZE + 1000))
dblocks=$((($(stat -c %s "$D") + BUFSIZE - 1) / BUFSIZE))
qblocks=$(((qsize + BUFSIZE - 1) / BUFSIZE))
CUT=1
REFUSAL=1 # a refusal's message comes where the cut would
MID=$((CUT + 1 + dblocks + 2)) # the QEB file's third block
DONE=$((CUT + 1 + dblocks + qblocks))

# One case a line: name | event and write N | QEB file | output there before |
# status (3: DOS's handling ended it) | message (printf format) | output
# after: gone, kept (as it was) or full (the data file and the QEB file).
# SELF.EXE is its own output name, so it holds what was there before.
# The event is C, Ctrl-C, or A, a critical error under DOS 3.0, where the
# tool has no Fail to give and leaves the answer to DOS's own handler,
# which answers Abort: DOS then ends the program through INT 23h.
CASES="
new output, mid-copy|C $MID|NEW.QEB||1|$M_COMPILING|gone
rewritten output, mid-copy|C $MID|OLD.QEB|old|1|$M_COMPILING|gone
new output, at its cut|C $CUT|CUTNEW.QEB||1|$M_COMPILING|gone
existing output, before its cut|C $CUT|CUTOLD.QEB|old|3|$M_COMPILING|kept
before the output is opened|C 0|EARLY.QEB||3||gone
output let go, at Done|C $DONE|LATE.QEB||3|$M_COMPILING|full
refused output, at the message|C $REFUSAL|SELF.EXE|keep|3|$M_COMPILING|kept
critical error answered Abort, mid-copy|A $MID|ABORT.QEB||1|$M_COMPILING|gone
critical error answered Abort, at the first message|A 0|ABEARLY.QEB||3||gone
"

n=0
bat=$c/RUN.BAT
: >"$bat"
while IFS="|" read -r name at qeb before st msg after; do
	[ -n "$name" ] || continue
	n=$((n + 1))
	head -c $qsize /dev/urandom >"$c/W/$qeb"
	[ -n "$before" ] && printf '%s' "$before" >"$c/W/${qeb%.*}.EXE"
	cp "$c/W/$qeb" "$work/$n.qeb"
	[ "${at% *}" = A ] && raw 'VER SET 3 0'
	printf 'C:\\INJECT.COM C:\\R\\%d.LOG %s W%d\r\nCD \\W\r\n' $n "${at% *}" "${at#* }" |
		sed 's/ A W/ E W/' >>"$bat"
	printf 'C:\\TOOLS\\QEB2EXE.EXE %s > C:\\R\\%d.OUT\r\n' "$qeb" $n >>"$bat"
	dosstatus $n
	[ "${at% *}" = A ] && raw 'VER SET 5 0'
done <<<"$CASES"

rundos "$c" 120

k=0
while IFS="|" read -r name at qeb before st msg after; do
	[ -n "$name" ] || continue
	k=$((k + 1))
	out=$c/W/${qeb%.*}.EXE
	printf "$msg" | sed 's/$/\r/' >"$work/want"
	if [ ! -f "$c/R/$k.ST" ]; then
		bad "$name: no result (DOSBox log: $(tail -n 3 "$work/dosbox.log"))"
		continue
	fi
	got=$(tr -dc 0-9 <"$c/R/$k.ST")
	if ! grep -q "^40[^*]*\\*$([ "${at% *}" = A ] && echo 2)" "$c/R/$k.LOG" 2>/dev/null; then
		bad "$name: the event never came at write ${at#* } (or not answered Abort)"
	elif [ "$got" != "$st" ]; then
		bad "$name: exit $got, not $st"
	elif ! cmp -s "$work/want" "$c/R/$k.OUT"; then
		bad "$name: printed $(od -An -c "$c/R/$k.OUT" | tr -s ' ')"
	else
		pass=$((pass + 1))
	fi
	case $after in
	gone) if [ -e "$out" ]; then bad "$name: the output is left"; else pass=$((pass + 1)); fi ;;
	kept) holds "$name: output as it was" "$out" <(printf '%s' "$before") ;;
	full) holds "$name: complete output" "$out" "$D" "$work/$k.qeb" ;;
	esac
	[ "$after" = kept ] && [ "$out" = "$c/W/$qeb" ] ||
		holds "$name: QEB file" "$c/W/$qeb" "$work/$k.qeb"
done <<<"$CASES"
holds "data file" "$D" "$work/dat"
got=$(cd "$c/W" && ls | tr '\n' ' ')
[ "$got" = "ABEARLY.QEB ABORT.QEB CUTNEW.QEB CUTOLD.EXE CUTOLD.QEB EARLY.QEB LATE.EXE LATE.QEB NEW.QEB OLD.QEB SELF.EXE " ] ||
	bad "the work folder holds: $got"

# The clean-up under a second fault, under each DOS version: once the
# output must go, nothing stops its cut, close and delete. The first
# fault comes at the QEB file's third block's write: a critical error
# answered Abort (B: one where DOS allows neither Fail nor Ignore, so
# that DOS 3.1 on gives an Abort too), Ctrl-C, or the write failing. A
# run with that fault alone shows the calls that follow it; then a second
# critical error answered Abort comes at each of those on the output's
# file (a close, the cut's write, the delete), and, in a run of its own,
# Ctrl-C at every call after the first fault. Either way the output is
# gone, the QEB file intact, and nothing but "Compiling..." printed; the
# run ends with status 1, or 3 where DOS ends it after an Abort once the
# clean-up is done.
VERSIONS="2 11|3 0|3 30|5 0"
FIRSTS="B W$MID|C W$MID|F W$MID 5"
# drop ID FIRST [SECOND] VERSION: a run in C:\X\ID over a fresh QEB file.
drop() {
	mkdir -p "$c/X/$1"
	head -c $qsize /dev/urandom >"$c/X/$1/G.QEB"
	cp "$c/X/$1/G.QEB" "$work/X$1.qeb"
	cp "$D" "$c/X/$1/" # where DOS 2, which gives no program path, looks
	raw "VER SET $4"
	raw "C:\\INJECT.COM C:\\R\\X$1.LOG $2 $3"
	raw "CD \\X\\$1"
	raw "C:\\TOOLS\\QEB2EXE.EXE G.QEB > C:\\R\\X$1.OUT"
	dosstatus "X$1"
	raw 'VER SET 5 0'
}
: >"$bat"
i=0
while IFS="|" read -r -d "|" v; do
	while IFS="|" read -r -d "|" f; do
		i=$((i + 1))
		drop "$i" "$f" "" "$v"
	done <<<"$FIRSTS|"
done <<<"$VERSIONS|"
rundos "$c" 120
# after ID: the calls after the first fault's, one a line, from 0.
after() {
	tr -d '\r' <"$c/R/X$1.LOG" 2>/dev/null | awk 'seen { print } /\*/ { seen = 1 }'
}
: >"$bat"
: >"$work/drops"
i=0
k=100
while IFS="|" read -r -d "|" v; do
	while IFS="|" read -r -d "|" f; do
		i=$((i + 1))
		if ! after $i | grep -q .; then
			bad "DOS $v, first fault $f: no calls after it (log: $(head -c 300 "$c/R/X$i.LOG" 2>&1))"
			continue
		fi
		j=0
		while read -r call; do
			case $call in 3E* | 40.0[02-9A-F]* | 40.[1-9A-F]* | 41*)
				k=$((k + 1))
				drop $k "$f" "B $j" "$v"
				echo "$k|DOS $v, $f, then Abort at call $j ($call)" >>"$work/drops" ;;
			esac
			j=$((j + 1))
		done < <(after $i)
		k=$((k + 1))
		drop $k "$f" "C 0+" "$v"
		echo "$k|DOS $v, $f, then Ctrl-C at every call" >>"$work/drops"
	done <<<"$FIRSTS|"
done <<<"$VERSIONS|"
rundos "$c" 200
while IFS="|" read -r k name; do
	log=$(tr -d '\r' <"$c/R/X$k.LOG" 2>/dev/null)
	got=$(tr -dc 0-9 <"$c/R/X$k.ST" 2>/dev/null)
	if [ "$(grep -c '\*' <<<"$log")" -lt 2 ]; then
		bad "$name: the second fault never came (exit ${got:-none})"
	elif [[ $name == *Abort* ]] && ! grep -q '\*2' <<<"$(awk 'n { print } /\*/ { n = 1 }' <<<"$log")"; then
		bad "$name: the second critical error was not answered Abort"
	elif [ "$got" != 1 ] && { [ "$got" != 3 ] || [[ $name != *Abort* ]]; }; then
		bad "$name: exit ${got:-none}"
	elif ! printf "$M_COMPILING" | sed 's/$/\r/' | cmp -s - "$c/R/X$k.OUT"; then
		bad "$name: printed $(od -An -c "$c/R/X$k.OUT" | tr -s ' ')"
	elif [ -e "$c/X/$k/G.EXE" ]; then
		bad "$name: the output is left ($(stat -c %s "$c/X/$k/G.EXE") bytes)"
	elif ! cmp -s "$c/X/$k/G.QEB" "$work/X$k.qeb"; then
		bad "$name: the QEB file changed"
	else
		pass=$((pass + 1))
	fi
done <"$work/drops"
echo "dosbreak: $(wc -l <"$work/drops") clean-up cases"

report dosbreak
