#!/bin/bash
# The DOS program under DOSBox: one batch file runs every case, recording
# each one's standard output and exit code (through IF ERRORLEVEL); the
# results are then compared here byte for byte.
# Usage: dos.sh BUILD/dos HELLO.QEB [NASM]. Exit 77 (skipped) without
# DOSBox, and without nasm (for the loader that passes an empty
# environment and the injector) or mtools (for the full floppy), whose
# cases then do not run.
set -u
dos=$(realpath "$1")
hello=$(realpath "$2")
nasm=${3:-nasm}
src=$(cd "$(dirname "$0")/.." && pwd)
. "$src/tests/lib.sh"
c=$work/c
needs dosbox "the DOS tests"
. "$src/tests/cases.sh"
mkdir -p "$c/TOOLS" "$c/WORK" "$c/NODAT" "$c/V1.0" "$c/R" "$work/home" \
	"$c/REL/ADV.1" "$c/REL/SUB" "$c/CASES"
fixture "$c/CASES"
kits "$c" "$dos/QEB2EXE.EXE" QEBBASE.DAT
cp "$dos/QEB2EXE.EXE" "$dos/QEBBASE.DAT" "$c/TOOLS/"
cp "$dos/QEB2EXE.EXE" "$c/NODAT/"
cp "$dos/QEB2EXE.EXE" "$dos/QEBBASE.DAT" "$c/V1.0/"
cp "$dos/QEBBASE.DAT" "$c/WORK/RT.EXE"
printf 'q' >"$c/WORK/ONE.SRC"
printf 'q' >"$c/TOOLS/V2.SRC"
# Under DOS 2, WXYZ.EXEX opens WXYZ.EXE: the QEB file is the output's
# name, and larger than a work buffer, so that a copy over it would fail.
head -c 40000 /dev/urandom >"$c/TOOLS/WXYZ.EXE"
cp "$c/TOOLS/WXYZ.EXE" "$work/wxyz"
printf 'q' >"$c/TOOLS/QEB2EXE.SRC"
printf 'keep' >"$c/WORK/SELF.EXE"
# The tool's own file through a second drive, the same folder as D:.
mkdir "$c/SELF"
cp "$dos/QEB2EXE.EXE" "$dos/QEBBASE.DAT" "$c/SELF/"
printf 'q' >"$c/SELF/QEB2EXE.SRC"
cp "$hello" "$c/WORK/HELLO.QEB"
# Relative paths with either slash: the output must land beside the QEB
# file, and ADV.EXE, which a dot in the folder's name points at, is no
# output at all.
head -c 3000 /dev/urandom >"$c/REL/ADV.1/GAME.SRC"
printf 'keep' >"$c/REL/ADV.EXE"
printf 'up' >"$c/REL/UP.SRC"
printf 'up2' >"$c/REL/UP2.SRC"
printf 'e' >"$c/WORK/ENV.SRC"

# A QEB file by a path of 125 characters, the most DOSBox's command tail
# holds after the blank, with no extension, so that the output's path is
# too long for the tool's buffers. DOSBox opens no path that long: the
# injector, if nasm can make it, answers its opens with a copy under a
# short name.
long='C:'$(printf '\\LONGPATH%.0s' $(seq 13))'\LONGQ'
longdir=$c$(printf '/LONGPATH%.0s' $(seq 13))
mkdir -p "$longdir" "$c/SHORT"
printf 'long' >"$longdir/LONGQ"
printf 'long' >"$c/SHORT/LONGQ"

# A loader that starts a program with an empty environment and the
# injector, if nasm can make them.
helpers=
if command -v "$nasm" >/dev/null; then
	"$nasm" -f bin -w+error -o "$c/NOENV.COM" "$src/tests/noenv.asm" &&
		"$nasm" -f bin -w+error -o "$c/INJECT.COM" "$src/tests/inject.asm" && helpers=1
else
	skipped "nasm missing, the empty-environment, long-path and recorded-edge cases did not run"
fi

# A floppy too full for the output, if mtools can make one.
floppy=
if command -v mformat >/dev/null && command -v mcopy >/dev/null; then
	floppy=$work/fd.img
	mformat -i "$floppy" -f 1440 -C ::
	head -c 1000000 /dev/urandom >"$work/FULL.SRC"
	mcopy -i "$floppy" "$work/FULL.SRC" ::/
else
	skipped "mtools missing, the full-disk case did not run"
fi

T='C:\TOOLS\QEB2EXE.EXE'

# loadfix EXE: how many KB LOADFIX must take so that EXE still loads but
# finds no room for its work buffer. Loading takes the PSP (256 bytes), the
# image that the MZ header declares less the header, and the header's
# minimum allocation (data and stack); the work buffer then needs BUFSIZE
# more, and 16 bytes of block header where it is a DOS block of its own.
# What stays free is half a buffer short of that, in the middle of the gap.
# The free memory is what DOSBox's MEM reports before the cases run.
loadfix() {
	local w
	w=($(od -An -tu2 -N12 "$1"))
	local image=$((w[2] * 512 - (w[1] ? 512 - w[1] : 0) - w[4] * 16))
	local need=$((256 + image + w[5] * 16 + BUFSIZE + 16))
	echo $(((freekb * 1024 - (need - BUFSIZE / 2)) / 1024))
}
mkdir -p "$work/mem"
printf 'MEM > C:\\MEM.TXT\r\n' >"$work/mem/RUN.BAT"
rundos "$work/mem" 30
freekb=$(sed -n 's/^ *\([0-9]*\) Kb free conventional.*/\1/p' "$work/mem/MEM.TXT" 2>/dev/null)
[ -n "$freekb" ] || bad "MEM reported no free memory: $(cat "$work/mem/MEM.TXT" 2>&1)"
freekb=${freekb:-632}

n=0
names=() status=() msgs=()
bat=$c/RUN.BAT
: >"$bat"

# run NAME FOLDER STATUS MESSAGE COMMAND: one case of the batch file.
run() {
	n=$((n + 1))
	names[n]=$1 status[n]=$3 msgs[n]=$4
	printf '%s\r\nCD %s\r\n%s > C:\\R\\%d.OUT\r\n' "${2:0:2}" "${2:2}" "$5" $n >>"$bat"
	dosstatus $n
}

# The cases every platform shares; a DOS command line takes the table's
# arguments as they stand.
while IFS="|" read -r name args which st msg out; do
	m=RUN_$msg
	case $which in
	tool) tool=$T ;;
	nodat) tool='C:\NODAT\QEB2EXE.EXE' ;;
	*) tool="C:\\$which\\QEB2EXE.EXE" ;;
	esac
	run "$name" 'C:\CASES' "$st" "${!m}" "$tool $args"
done < <(cases)
run "folder as QEB file, from its parent" 'C:\' 1 "$RUN_NOQEB" "$T WORK"
# The tool never replaces its own file, and still runs afterwards.
run "own file as output" 'C:\WORK' 1 "$RUN_NOEXE" 'C:\TOOLS\QEB2EXE.EXE C:\TOOLS\QEB2EXE.SRC'
run "own file by a relative name" 'C:\TOOLS' 1 "$RUN_NOEXE" 'QEB2EXE.EXE qeb2exe.src'
raw "MOUNT D $c"
run "own file through a second drive" 'C:\WORK' 1 "$RUN_NOEXE" 'C:\SELF\QEB2EXE.EXE D:\SELF\QEB2EXE.SRC'
run "folder with a dot" 'C:\WORK' 0 "$RUN_OK" 'C:\V1.0\QEB2EXE.EXE HELLO.QEB'
run "forward slash after a dotted folder" 'C:\REL' 0 "$RUN_OK" "$T ADV.1/GAME.SRC"
run "parent folder, forward slash" 'C:\REL\SUB' 0 "$RUN_OK" "$T ../UP.SRC"
run "parent folder, slashes mixed" 'C:\REL\SUB' 0 "$RUN_OK" "$T ..\\SUB/../UP2.SRC"
run "NUL as the QEB file" 'C:\WORK' 1 "$RUN_NOQEB" "$T NUL"
run "same name" 'C:\WORK' 1 "$RUN_OVERQEB" "$T SELF.EXE"
run "other case" 'C:\WORK' 1 "$RUN_OVERQEB" "$T self.exe"
run "demonstration runtime" 'C:\WORK' 0 "@$hello" 'HELLO.EXE'
run "runtime alone" 'C:\WORK' 0 "$RT_NODATA" 'RT.EXE'
raw "LOADFIX -$(loadfix "$dos/QEB2EXE.EXE")"
run "little memory" 'C:\WORK' 1 "$RUN_NOMEM" "$T ONE.SRC"
raw 'LOADFIX -D'
raw 'VER SET 2 11'
run "DOS 2: bare name found" 'C:\TOOLS' 0 "$RUN_OK" 'QEB2EXE.EXE V2.SRC'
run "DOS 2: bare name missing" 'C:\WORK' 1 "$RUN_NODAT" "$T ONE.SRC"
run "DOS 2: QEB file by a longer form of its name" 'C:\TOOLS' 1 "$RUN_OVERQEB" 'QEB2EXE.EXE WXYZ.EXEX'
raw 'VER SET 5 0'
if [ -n "$helpers" ]; then
	# Started with an empty environment, each program still finds its own
	# path: the tool its data file, the runtime its appended bytes.
	run "empty environment" 'C:\WORK' 0 "$RUN_OK" "C:\NOENV.COM $T ENV.SRC"
	run "runtime, empty environment" 'C:\WORK' 0 "@$hello" 'C:\NOENV.COM C:\WORK\HELLO.EXE'
fi
run "argument longer than the command line" 'C:\WORK' 1 "$RUN_NOQEB" "$T $(printf 'A%.0s' $(seq 200))"
if [ -n "$helpers" ]; then
	# The largest edge of the table again, every call recorded: no read or
	# write may ask for more than the work buffer holds, however the
	# output comes out.
	big=${EDGES##* }
	mkdir "$c/EDGE"
	cp "$c/CASES/E$big.SRC" "$c/EDGE/"
	raw 'C:\INJECT.COM C:\R\EDGE.LOG R 0'
	run "edges, every call recorded" 'C:\EDGE' 0 "$RUN_OK" "C:\\D$big\\QEB2EXE.EXE E$big.SRC"
	# The QEB file opens and reads, but its output's path is refused before
	# DOS is given it, but for one open that looks for why (the log shows
	# every call). Last but the floppy and CON: the injector stays
	# resident.
	raw 'C:\INJECT.COM C:\R\LONG.LOG A 0 C:\SHORT\LONGQ'
	run "output path too long" 'C:\WORK' 1 "$RUN_NOEXE" "$T $long"
fi
if [ -n "$floppy" ]; then
	raw "IMGMOUNT A $floppy -t floppy"
	run "full disk" 'A:\' 1 "$RUN_NOEXE" "$T FULL.SRC"
fi
raw 'C:'
# Last, as the one case that could hang: reading CON waits for a key.
run "CON as the QEB file" 'C:\WORK' 1 "$RUN_NOQEB" "$T CON.QEB"

rundos "$c" 120

# A host disk that fills: DOSBox then counts every write in full though
# the file stops growing. A limit on the size of the files that DOSBox
# writes (ulimit -f, with its signal ignored so that the write fails
# instead) does the same without a disk of its own. A session of its own,
# its results beside the others.
lim=$work/lim
mkdir -p "$lim/R"
cp "$dos/QEB2EXE.EXE" "$dos/QEBBASE.DAT" "$lim/"
head -c 100001 /dev/urandom >"$lim/BIG.SRC"
bat=$lim/RUN.BAT
: >"$bat"
run "host disk that fills" 'C:\' 1 "$RUN_NOEXE" 'QEB2EXE.EXE BIG.SRC'
(trap '' XFSZ && ulimit -f 64 && rundos "$lim" 60)
cp "$lim"/R/* "$c/R/"

for k in $(seq 1 $n); do
	# Every line leaves DOS with CR LF; "@FILE" is a text file's lines.
	if [ "${msgs[k]:0:1}" = @ ]; then
		sed 's/$/\r/' "${msgs[k]:1}"
	else
		printf "${msgs[k]}" | sed 's/$/\r/'
	fi >"$work/want"
	if [ ! -f "$c/R/$k.ST" ]; then
		bad "${names[k]}: no result (DOSBox log: $(tail -n 3 "$work/dosbox.log"))"
	elif [ "$(tr -dc 0-9 <"$c/R/$k.ST")" != "${status[k]}" ]; then
		bad "${names[k]}: exit $(tr -dc 0-9 <"$c/R/$k.ST"), not ${status[k]}"
	elif ! cmp -s "$work/want" "$c/R/$k.OUT"; then
		bad "${names[k]}: printed $(od -An -c "$c/R/$k.OUT" | tr -s ' ')"
	else
		pass=$((pass + 1))
	fi
done

D=$c/TOOLS/QEBBASE.DAT
while IFS="|" read -r name args which st msg out; do
	d=$D
	[ "$which" = tool ] || d=$c/$which/QEBBASE.DAT
	checkcase "$c/CASES" "$name" "$args" "$out" "$d"
done < <(cases)
holds "data file beside a tool in V1.0" "$c/WORK/HELLO.EXE" "$c/V1.0/QEBBASE.DAT" "$c/WORK/HELLO.QEB"
holds "DOS 2 output" "$c/TOOLS/V2.EXE" "$D" "$c/TOOLS/V2.SRC"
holds "DOS 2: QEB file left alone" "$c/TOOLS/WXYZ.EXE" "$work/wxyz"
[ -z "$helpers" ] || holds "output, empty environment" "$c/WORK/ENV.EXE" "$D" "$c/WORK/ENV.SRC"
holds "own file left alone" "$c/TOOLS/QEB2EXE.EXE" "$dos/QEB2EXE.EXE"
holds "own file through a second drive left alone" "$c/SELF/QEB2EXE.EXE" "$dos/QEB2EXE.EXE"
holds "output beside a QEB file behind a slash" "$c/REL/ADV.1/GAME.EXE" "$D" "$c/REL/ADV.1/GAME.SRC"
holds "unrelated file left alone" "$c/REL/ADV.EXE" <(printf 'keep')
holds "output in the parent folder" "$c/REL/UP.EXE" "$D" "$c/REL/UP.SRC"
holds "output in the parent folder, slashes mixed" "$c/REL/UP2.EXE" "$D" "$c/REL/UP2.SRC"
holds "refused output left alone" "$c/WORK/SELF.EXE" <(printf 'keep')
[ -d "$c/CASES/DIR.exe" ] || bad "output is a folder: the folder is gone"
got=$(cd "$c/WORK" && ls | tr '\n' ' ')
want="HELLO.EXE HELLO.QEB ONE.SRC RT.EXE SELF.EXE "
[ -z "$helpers" ] || want="ENV.EXE ENV.SRC $want"
[ "$got" = "$want" ] ||
	bad "the work folder holds: $got"
got=$(cd "$c/REL" && find . | sort | tr '\n' ' ')
[ "$got" = ". ./ADV.1 ./ADV.1/GAME.EXE ./ADV.1/GAME.SRC ./ADV.EXE ./SUB ./UP.EXE ./UP.SRC ./UP2.EXE ./UP2.SRC " ] ||
	bad "the relative-path folder holds: $got"
if [ -n "$helpers" ]; then
	holds "edges, every call recorded" "$c/EDGE/E$big.EXE" "$c/D$big/QEBBASE.DAT" "$c/EDGE/E$big.SRC"
	# The counts of the reads (3F) and writes (40), in hex.
	got=$(tr -d '\r' <"$c/R/EDGE.LOG" 2>/dev/null | sed -n 's/^\(3F\|40\)[^,]*,\([0-9A-F]\{4\}\).*/\2/p')
	over=$(for x in $got; do [ $((16#$x)) -le "$BUFSIZE" ] || printf '%d ' $((16#$x)); done)
	if [ -z "$got" ]; then
		bad "edges, every call recorded: no read or write in the log: $(head -c 300 "$c/R/EDGE.LOG" 2>&1)"
	elif [ -n "$over" ]; then
		bad "edges, every call recorded: calls of more than a work buffer ($BUFSIZE bytes): $over"
	else
		pass=$((pass + 1))
	fi
	# The opens of the QEB file answered, and the output's path given to
	# one open alone, the look for why the output was refused.
	tr -d '\r' <"$c/R/LONG.LOG" >"$work/long.log" 2>/dev/null
	got=$(grep -i 'LONGQ\.EXE' "$work/long.log" | tr '\n' ' ')
	if ! grep -q '^3D\[LONGQ\]\*=' "$work/long.log"; then
		bad "output path too long: the QEB file's open was not answered: $(head -c 300 "$work/long.log")"
	elif [ "${got^^}" != '3D[LONGQ.EXE] ' ]; then
		bad "output path too long: DOS was given the output's path in: $got"
	else
		pass=$((pass + 1))
	fi
	for d in "$longdir" "$c/SHORT"; do
		[ "$(ls "$d")" = LONGQ ] || bad "output path too long: ${d#$c/} holds $(ls "$d" | tr '\n' ' ')"
		holds "output path too long: QEB file left alone" "$d/LONGQ" <(printf 'long')
	done
fi
if [ -n "$floppy" ]; then
	if mdir -i "$floppy" ::FULL.EXE >/dev/null 2>&1; then
		bad "full disk: the partial output was left"
	else
		pass=$((pass + 1))
	fi
fi

if [ -e "$lim/BIG.EXE" ]; then
	bad "host disk that fills: the short output was left"
else
	pass=$((pass + 1))
fi

report dos
