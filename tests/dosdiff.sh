#!/bin/bash
# The 8086 programs against their reference, the C++ DOS build: every
# case of the shared table (tests/cases.sh), then a batch of generated
# cases (data and QEB files at multiples of the work buffer
# plus and minus one, paths with either slash, drive prefixes, dots, quotes,
# lengths near the limits, missing, empty and device names, the tool's own
# file by every kind of name and through a second drive, DOS 2, inputs of
# 4 GiB and more, the runtime on awkward text) runs through each program, in
# one DOSBox session apiece, over its own copy of the same files. Every
# case's messages and exit code, and every file left behind, must be the
# same for both.
# Usage: dosdiff.sh BUILD/dos BUILD/dosref. Exit 77 (skipped) without DOSBox.
set -u
new=$(realpath "$1")
ref=$(realpath "$2")
. "$(dirname "$0")/lib.sh"
needs dosbox "the comparison of the DOS programs"
. "$(dirname "$0")/cases.sh"
p=$work/proto
mkdir -p "$p/R" "$p/RT"
bat=$p/RUN.BAT
: >"$bat"
n=0

# add FOLDER COMMAND: one case, run in FOLDER (C:\...), its messages to
# R\n.OUT and its exit code to R\n.ST. The redirection goes first: the
# shell takes one after an unclosed quote as part of the arguments.
add() {
	n=$((n + 1))
	printf 'CD %s\r\n>C:\\R\\%d.OUT %s\r\n' "$1" $n "$2" >>"$bat"
	dosstatus $n
}

# tool FOLDER DATASIZE: a tool folder; the data file is random bytes
# ("" leaves it out), the tool itself is copied in per program.
tool() {
	mkdir -p "$p/$1"
	[ -n "$2" ] && head -c "$2" /dev/urandom >"$p/$1/QEBBASE.DAT"
	printf 'q' >"$p/$1/QEB2EXE.SRC"
}

# The shared table, in its order, in one folder that fixture() filled.
tool TC 3000
mkdir "$p/CASES"
fixture "$p/CASES"
while IFS="|" read -r _ args which _; do
	case $which in
	tool) t='C:\TC\QEB2EXE.EXE' ;;
	nodat) t='C:\TN\QEB2EXE.EXE' ;;
	*)
		tool "$which" "${which#D}"
		t="C:\\$which\\QEB2EXE.EXE"
		;;
	esac
	add 'C:\CASES' "$t $args"
done < <(cases)

# Every data size with every QEB size, the QEB file read from the folder
# that the case runs in.
B=$BUFSIZE
dsizes="1 2 $((B - 1)) $B $((B + 1)) $((2 * B)) $((2 * B + 1)) $((3 * B + 1))"
qsizes="1 2 511 512 513 $((B - 1)) $B $((B + 1)) $((2 * B - 1)) $((2 * B)) $((2 * B + 1)) $((3 * B + 1))"
i=0
for d in $dsizes; do
	i=$((i + 1))
	tool "T$i" "$d"
	mkdir "$p/S$i"
	j=0
	for q in $qsizes; do
		j=$((j + 1))
		head -c "$q" /dev/urandom >"$p/S$i/Q$j.SRC"
		add "C:\\S$i" "C:\\T$i\\QEB2EXE.EXE Q$j.SRC"
	done
	: >"$p/S$i/EMPTY.SRC"
	add "C:\\S$i" "C:\\T$i\\QEB2EXE.EXE EMPTY.SRC"
	add "C:\\S$i" "C:\\T$i\\QEB2EXE.EXE MISSING.SRC"
done

# Paths: each case in a folder of its own, Knnn, holding the same small
# tree, so that every output it makes stays to be compared.
tool V1.0 100
tool TE 0
tool TN ""
tool TD ""
mkdir "$p/TD/QEBBASE.DAT"
k=0
# pathcase TOOL ARGUMENTS: ARGUMENTS may name the case's folder as @.
pathcase() {
	k=$((k + 1))
	local K
	K=$(printf 'K%03d' $k)
	mkdir -p "$p/$K/SUB" "$p/$K/D.1" "$p/$K/DIR.EXE"
	head -c $((k % 7 + 1)) /dev/urandom >"$p/$K/G.SRC"
	printf 'sub%d' $k >"$p/$K/SUB/G.SRC"
	printf 'h%d' $k >"$p/$K/SUB/H"
	printf 'd%d' $k >"$p/$K/D.1/G.SRC"
	printf 'dh%d' $k >"$p/$K/D.1/H"
	printf 'new' >"$p/$K/OLD.SRC"
	head -c 5000 /dev/zero >"$p/$K/OLD.EXE"
	printf 'qeb' >"$p/$K/SELF.EXE"
	printf 'q' >"$p/$K/DIR.SRC"
	: >"$p/$K/EMPTY.SRC"
	add "C:\\$K" "$1 ${2//@/$K}"
}
long() { # long COUNT TAIL: COUNT times ".\" then TAIL
	local s=
	for _ in $(seq "$1"); do s+='.\'; done
	printf '%s%s' "$s" "$2"
}
args=(G.SRC 'SUB\G.SRC' SUB/G.SRC '.\SUB\G.SRC' ./SUB/G.SRC 'SUB\H' SUB/H
	'D.1\G.SRC' D.1/G.SRC 'D.1\H' D.1/H OLD.SRC SELF.EXE self.exe
	EMPTY.SRC MISSING.SRC SUB DIR.SRC NUL NUL.SRC 'SUB\NUL' 'C:\@\SUB\G.SRC'
	C:/@/SUB/G.SRC '\@\SUB\G.SRC' /@/SUB/G.SRC 'C:SUB\G.SRC' 'C:D.1/H'
	'..\@\SUB\G.SRC' ../@/D.1/H 'c:\@\sub\g.src' 'SUB\..\G.SRC'
	SUB/../D.1/G.SRC '"G.SRC"' '"SUB\G.SRC"' '""' 'G.SRC G.SRC' '"" ""'
	'   G.SRC' "G.SRC$(printf '\t')" '"G".SRC' 'G"."SRC' '""G.SRC' '"G.SRC'
	'SUB\H.' 'D.1\.\G.SRC' "$(long 58 'SUB\H')" "$(long 59 'SUB\H')"
	"$(long 60 'SUB\H')" "$(long 60 'G.SRC')" "$(long 61 G.SRC)"
	"$(long 61 'SUB\H')")
for a in "${args[@]}"; do
	for t in 'C:\T1\QEB2EXE.EXE' '\T3\QEB2EXE' '..\V1.0\QEB2EXE.EXE' 'c:\t8\qeb2exe.exe'; do
		pathcase "$t" "$a"
	done
done
for t in TE TN TD; do
	for a in G.SRC MISSING.SRC EMPTY.SRC '""' SELF.EXE; do
		pathcase "C:\\$t\\QEB2EXE.EXE" "$a"
	done
done
# The tool's own file as the output, by every kind of name.
add 'C:\S1' 'C:\T1\QEB2EXE.EXE C:\T1\QEB2EXE.SRC'
add 'C:\T1' 'QEB2EXE.EXE qeb2exe.src'
add 'C:\S1' '..\T1\QEB2EXE.EXE ..\T1\QEB2EXE.SRC'
add 'C:\T1' '.\QEB2EXE .\QEB2EXE.SRC'
add 'C:\S2' 'C:\T2\QEB2EXE.EXE /T2/QEB2EXE.SRC'
# ... and through a second drive, the same folder as D: (its host path
# set per program).
raw 'MOUNT D {HOST}'
add 'C:\S1' 'C:\T1\QEB2EXE.EXE D:\T1\QEB2EXE.SRC'
# Inputs of 4 GiB and more, sparse: DOS measures a host file's length
# modulo 2^32 under DOSBox (4 GiB + 1 byte as 1 byte), so the tool reads
# at the measured end, and a byte there refuses the file as too large; an
# output there before stays as it was. They are left out of the files
# compared at the end, which would read them through.
mkdir -p "$p/HUGE" "$p/THUGE"
truncate -s $((4 << 30 | 1)) "$p/HUGE/H1.SRC"
truncate -s $((8 << 30 | 5)) "$p/HUGE/H2.SRC"
printf 'keep' >"$p/HUGE/H1.EXE"
printf 'q' >"$p/HUGE/G.SRC"
truncate -s $((4 << 30 | 3)) "$p/THUGE/QEBBASE.DAT"
printf 'q' >"$p/THUGE/QEB2EXE.SRC"
huge="$((n + 1)) $((n + 2)) $((n + 3))"
add 'C:\HUGE' 'C:\T1\QEB2EXE.EXE H1.SRC'
add 'C:\HUGE' 'C:\T1\QEB2EXE.EXE H2.SRC'
add 'C:\HUGE' 'C:\THUGE\QEB2EXE.EXE G.SRC'
# DOS 2: the data file by its bare name in the current folder.
tool T2V 300
printf 'v2' >"$p/T2V/V2.SRC"
raw 'VER SET 2 11'
add 'C:\T2V' 'QEB2EXE.EXE V2.SRC'
add 'C:\S3' 'C:\T2V\QEB2EXE.EXE Q3.SRC'
add 'C:\T2V' 'QEB2EXE.EXE "" '
# DOS 2 does not tell a program its own path, so neither program can know
# that this output is itself: both overwrite their own file, last.
add 'C:\T2V' 'QEB2EXE.EXE QEB2EXE.SRC'
raw 'VER SET 5 0'

# The runtime on text that DOS shows in its own way: bare LF, CR LF, a
# lone CR, Ctrl-Z, lines across the 512-byte read, nothing at all.
texts=('' 'a' $'a\nb\r\nc\r' $'x\032y\nz' $'\n\n\r\n' "$(head -c 511 /dev/zero | tr '\0' 'a')"$'\r\n'
	"$(for _ in $(seq 200); do printf 'line %d\n' "$RANDOM"; done)" "$(head -c 3000 /dev/urandom | tr -d '\032\000')")
r=0
for t in "${texts[@]}"; do
	r=$((r + 1))
	printf '%s' "$t" >"$p/RT/T$r.TXT"
	add 'C:\RT' "RT$r.EXE"
done
raw 'ECHO end > C:\R\END'

# side NAME BUILD: the files, this program in every tool folder, the
# runtime cases made with this runtime; then the batch.
side() {
	local c=$work/$1
	cp -a "$p" "$c"
	for f in "$c"/*/QEB2EXE.SRC; do
		cp "$2/QEB2EXE.EXE" "$(dirname "$f")/"
	done
	for f in "$c"/RT/T*.TXT; do
		cat "$2/QEBBASE.DAT" "$f" >"${f%.TXT}.EXE"
		rm "$f"
		mv "${f%.TXT}.EXE" "$c/RT/R$(basename "${f%.TXT}" | tr -d T).EXE"
	done
	rename_rt "$c"
	sed -i "s|{HOST}|$c|" "$c/RUN.BAT"
	rundos "$c" 280
	mv "$work/dosbox.log" "$work/$1.log"
	[ -f "$c/R/END" ] || bad "$1: the batch did not finish ($(tail -n 3 "$work/$1.log"))"
}
rename_rt() {
	local f
	for f in "$1"/RT/R*.EXE; do
		mv "$f" "$1/RT/RT${f##*/R}"
	done
}
side new "$new"
side ref "$ref"

# cmdof N: case N's command.
cmdof() { sed -n "s/^>C:\\\\R\\\\$1\\.OUT //p" "$bat" | tr -d '\r'; }
for i in $(seq 1 $n); do
	if ! cmp -s "$work/new/R/$i.OUT" "$work/ref/R/$i.OUT"; then
		bad "case $i ($(cmdof $i)): printed $(od -An -c "$work/new/R/$i.OUT" | tr -s ' ' | head -c 200), the reference $(od -An -c "$work/ref/R/$i.OUT" | tr -s ' ' | head -c 200)"
	elif ! cmp -s "$work/new/R/$i.ST" "$work/ref/R/$i.ST"; then
		bad "case $i ($(cmdof $i)): exit $(cat "$work/new/R/$i.ST"), the reference $(cat "$work/ref/R/$i.ST")"
	else
		pass=$((pass + 1))
	fi
done
# The files left behind, the outputs among them; each program's own file
# stays as it was.
for i in $huge; do
	said=$M_COMPILING$M_TOOBIG
	printf "$said" | sed 's/$/\r/' | cmp -s - "$work/new/R/$i.OUT" ||
		bad "case $i ($(cmdof $i)): printed $(od -An -c "$work/new/R/$i.OUT" | tr -s ' ' | head -c 200), not the message for 4 GiB"
done
for s in new ref; do
	# the same names and lengths as before, H1.EXE as it was
	got=$(cd "$work/$s" && stat -c '%n %s' HUGE/* THUGE/Q*[CT])
	[ "$got" = "$(cd "$p" && stat -c '%n %s' HUGE/* THUGE/Q*[CT])" ] && [ "$(cat "$work/$s/HUGE/H1.EXE")" = keep ] ||
		bad "$s: the files of 4 GiB and more changed, or an output was left: $got"
done
if d=$(diff -r -x QEB2EXE.EXE -x RT -x R -x HUGE -x THUGE -x RUN.BAT "$work/new" "$work/ref" 2>&1); then
	pass=$((pass + 1))
else
	bad "the files differ: $(printf '%s\n' "$d" | head -n 20)"
fi
for s in new:$new ref:$ref; do
	for f in "$work/${s%%:*}"/*/QEB2EXE.EXE; do
		[ "$f" = "$work/${s%%:*}/T2V/QEB2EXE.EXE" ] && continue
		cmp -s "$f" "${s#*:}/QEB2EXE.EXE" || bad "${s%%:*}: $f changed"
	done
	holds "${s%%:*}: the tool's own file under DOS 2" "$work/${s%%:*}/T2V/QEB2EXE.EXE" \
		"$p/T2V/QEBBASE.DAT" "$p/T2V/QEB2EXE.SRC"
done
echo "dosdiff: $n cases"
report dosdiff
