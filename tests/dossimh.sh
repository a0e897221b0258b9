#!/bin/bash
# The DOS programs' start-up runs on a simulated 8086 (simh's altairz80),
# which stops on any opcode the 8086 lacks, such as the 186's push imm or
# shift by imm that the listing check cannot tell from the bytes. Each
# program's image is loaded as DOS loads it, with CS:IP and SS:SP from its
# header and DS = ES = the PSP, and run to its first INT 21h: the vector
# points at a stub that pops the return address and halts, and that
# address must follow one of the listing's INT 21h. A copy with a 186
# instruction planted at the entry checks the check.
# Usage: dossimh.sh BUILD/dos. Exit 77 (skipped) without altairz80.
set -u
dos=$(realpath "$1")
. "$(dirname "$0")/lib.sh"
needs altairz80 "the 8086 simulator (Debian's simh)"

PSP=1000 # hex, as simh reads numbers; the image follows the PSP
LOAD=1010

# word FILE OFFSET: the little-endian word at OFFSET, in decimal.
word() {
	od -An -tu2 -j "$2" -N2 "$1" | tr -d ' '
}

# image PROGRAM: its image, the bytes DOS loads after the header, to
# $work/img; sets ip, cs, ss and sp from the header.
image() {
	local paras pages last size
	paras=$(word "$1" 8)
	pages=$(word "$1" 4)
	last=$(word "$1" 2)
	size=$((pages * 512 - (last ? 512 - last : 0) - paras * 16))
	tail -c +$((paras * 16 + 1)) "$1" | head -c "$size" >"$work/img"
	ss=$(word "$1" 14) sp=$(word "$1" 16) ip=$(word "$1" 20) cs=$(word "$1" 22)
}

# simulate IMAGE: runs IMAGE at LOAD:0 for at most a million instructions,
# INT 21h's vector at the stub in 0:0500h (pop dx, pop cx, hlt); the
# simulator's output to $work/sim.
simulate() {
	cat >"$work/run.sim" <<END
set cpu 8086
set cpu itrap
load $1 ${LOAD}0
deposit 84 0
deposit 85 5
deposit 86 0
deposit 87 0
deposit 500 5A
deposit 501 59
deposit 502 F4
deposit CS $(printf %X $((0x$LOAD + cs)))
deposit PCX $(printf %X $(((0x$LOAD + cs) * 16 + ip)))
deposit SS $(printf %X $((0x$LOAD + ss)))
deposit SPX $(printf %X "$sp")
deposit DS $PSP
deposit ES $PSP
step 1000000
examine CX,DX
exit
END
	(cd "$work" && timeout 60 altairz80 run.sim </dev/null >sim 2>&1)
}

# stop: the simulator's reason and address for stopping.
stop() {
	grep -m1 -E 'PCX: [0-9A-F]+' "$work/sim" | sed 's/ *(.*//'
}

# reg NAME: a register's value as the run left it, in decimal.
reg() {
	local v
	v=$(sed -n "s/^$1:[[:space:]]*//p" "$work/sim")
	printf %d "0x${v:-0}"
}

for p in QEB2EXE.EXE QEBBASE.DAT; do
	lst=$dos/${p%.*}.LST
	if [ ! -s "$dos/$p" ] || [ ! -s "$lst" ]; then
		bad "$p: no program or no listing"
		continue
	fi
	image "$dos/$p"
	simulate img
	# The stub's pops: DX the offset after the INT 21h, CX its segment.
	at=$(printf %08X $(($(reg DX) - 2)))
	if [ "$(stop)" != "HALT instruction, PCX: 00502" ]; then
		bad "$p: no INT 21h reached: $(stop)"
	elif [ "$(reg CX)" != $((0x$LOAD + cs)) ] ||
		! grep -qE "^ *[0-9]+ $at CD21 .*int 21h" "$lst"; then
		bad "$p: stopped after an INT 21h at $(printf %04X "$(reg CX)"):${at:4}, not in $lst"
	else
		pass=$((pass + 1))
	fi
done

# The check fails a push imm at the entry of the runtime.
if [ -s "$dos/QEBBASE.DAT" ]; then
	image "$dos/QEBBASE.DAT"
	{ head -c "$ip" "$work/img"; printf '\x6a\x01'; tail -c +$((ip + 3)) "$work/img"; } >"$work/bad"
	simulate bad
	want="Invalid Opcode, PCX: $(printf %05X $(((0x$LOAD + cs) * 16 + ip)))"
	[ "$(stop)" = "$want" ] && pass=$((pass + 1)) || bad "push 1 at the entry: $(stop), not $want"
fi

report dossimh
