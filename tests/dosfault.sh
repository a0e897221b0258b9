#!/bin/bash
# The DOS programs under fault, under DOSBox, whose disks never fail: the
# resident injector (tests/inject.asm), armed before each run, records
# every DOS call of one clean run of each main case (a new output, an
# existing one, one over 64 KiB across several work buffers, an existing
# output that is the tool itself through a second drive, which the tool
# must refuse however its look at it fails, and the demonstration runtime
# reading its own file); then, one run a case, it
# fails each call in turn, cuts each read and write short, has each
# write to the output said done but never made (as DOSBox does on a
# nearly full host disk: only the output's length tells), and raises
# Ctrl-C and a critical error at each call. The call log names each call's
# file (by name, or by the handle an open gave), which decides what the
# run must do: refuse with that file's message and status 1, never "Done"
# after a failure, no output left (an existing one untouched while the
# fault comes before it is cut), the inputs unchanged; a short read or
# write is either completed by the loop or reported. Each case's log must
# show that the fault hit the call it names. A drive that keeps no file
# dates (AX=5700h failing with error 1, an unknown function) makes the
# look at an existing output impossible: then it is not made, and the
# run goes on. The 8086 programs and the C++ reference run the same
# sweep, each in one DOSBox session.
# Usage: dosfault.sh BUILD/dos BUILD/dosref NASM. Exit 77 (skipped)
# without DOSBox.
set -u
sides=(new:$(realpath "$1") ref:$(realpath "$2"))
nasm=$3
src=$(cd "$(dirname "$0")/.." && pwd)
. "$src/tests/lib.sh"
needs dosbox "the DOS fault sweep"
"$nasm" -f bin -w+error -o "$work/INJECT.COM" "$src/tests/inject.asm" || exit 1
EOL=$'\r'

# The main cases: name | QEB file's size | an output there before.
MAINS="NEW|1000|
OLD|1000|5000
BIG|$((3 * BUFSIZE + 500))|
SELF|1000|
RT|600|"
in=$work/in
mkdir "$in"
while IFS="|" read -r m q o; do
	head -c "$q" /dev/urandom >"$in/$m.qeb"
	[ -n "$o" ] && head -c "$o" /dev/urandom >"$in/$m.old"
done <<<"$MAINS"
for i in $(seq 25); do printf 'line %d of the text\r\n' "$i"; done >"$in/RT.qeb"
ERR=5 # the DOS error code a failed call gives: access denied

# The calls a critical error can meet: those on a file or a path.
CRIT=" 3C 3D 3E 3F 40 41 43 4E 56 5B 6C "

# prep SIDE BUILD: the side's drive C: with the tool, the injector and a
# batch that mounts the same folder as D: too.
prep() {
	local c=$work/$1/c
	mkdir -p "$c/T" "$c/R"
	cp "$2/QEB2EXE.EXE" "$2/QEBBASE.DAT" "$c/T/"
	cp "$work/INJECT.COM" "$c/"
	printf 'MOUNT D %s\r\n' "$c" >"$c/RUN.BAT"
}

# add SIDE N MAIN ARMING: case N of main case MAIN, in folder C:\KN with
# fresh inputs, run with the injector armed by ARMING (mode, call, value).
add() {
	local c=$work/$1/c bat=$work/$1/c/RUN.BAT
	mkdir "$c/K$2"
	if [ "$3" = RT ]; then
		cat "$c/T/QEBBASE.DAT" "$in/RT.qeb" >"$c/K$2/RT.EXE"
	elif [ "$3" = SELF ]; then
		cp "$c/T/QEB2EXE.EXE" "$c/T/QEBBASE.DAT" "$c/K$2/"
		cp "$in/SELF.qeb" "$c/K$2/QEB2EXE.SRC"
	else
		cp "$in/$3.qeb" "$c/K$2/G.SRC"
		[ -f "$in/$3.old" ] && cp "$in/$3.old" "$c/K$2/G.EXE"
	fi
	printf 'C:\\INJECT.COM C:\\R\\%s.LOG %s\r\nCD \\K%s\r\n' "$2" "$4" "$2" >>"$bat"
	if [ "$3" = RT ]; then
		printf 'RT.EXE > C:\\R\\%s.OUT\r\n' "$2" >>"$bat"
	elif [ "$3" = SELF ]; then
		printf 'C:\\K%s\\QEB2EXE.EXE D:\\K%s\\QEB2EXE.SRC > C:\\R\\%s.OUT\r\n' "$2" "$2" "$2" >>"$bat"
	else
		printf 'C:\\T\\QEB2EXE.EXE G.SRC > C:\\R\\%s.OUT\r\n' "$2" >>"$bat"
	fi
	dosstatus "$2"
}

# session SIDE: the side's batch, in DOSBox; both sides run at once.
session() {
	printf 'ECHO end > C:\\R\\END\r\n' >>"$work/$1/c/RUN.BAT"
	(work=$work/$1 && rundos "$work/c" 280)
	[ -f "$work/$1/c/R/END" ] || bad "$1: the batch did not finish ($(tail -n 3 "$work/$1/dosbox.log"))"
}
both() {
	local s
	for s in "${sides[@]}"; do session "${s%%:*}" & done
	wait
}

# calls LOG: one line a call, "INDEX CALL KIND": KIND is the file the
# call is on (qeb, dat, out, self the tool's own file, rt the runtime's,
# stdout, mem for the memory calls, - for none), from the name it gives
# or the handle an open gave back; out2 is the closing of a second handle
# on the output after the first, probe a look at an existing output to
# tell whether it is the tool's own file.
calls() {
	tr -d '\r' <"$1" | awk '
	BEGIN { lastread = -1 }
	function kindof(n) {
		n = toupper(n)
		if (n == "G.SRC" || n == "QEB2EXE.SRC") return "qeb"
		if (n == "QEBBASE.DAT") return "dat"
		if (n == "G.EXE") return "out"
		if (n == "QEB2EXE.EXE") return "self"
		if (n == "RT.EXE") return "rt"
		return "other"
	}
	{
		match($0, /^[0-9A-F]+/); call = substr($0, 1, RLENGTH); k = "-"
		if (match($0, /,[0-9A-F]+/)) call = call substr($0, RSTART, RLENGTH)
		if (match($0, /\[[^]]*\]/)) k = kindof(substr($0, RSTART + 1, RLENGTH - 2))
		if (match($0, /^[0-9A-F]+\.[0-9A-F][0-9A-F]/)) {
			h = substr($0, RLENGTH - 1, 2)
			k = h == "01" ? "stdout" : (h in hk ? hk[h] : "other")
		}
		if (call == "48" || call == "4A") k = "mem"
		# the output once one of its handles is closed: nothing is left to write
		if (call == "3E" && k == "out" && closed++) k = "out2"
		if (match($0, /=[0-9A-F][0-9A-F]$/)) hk[substr($0, RSTART + 1, 2)] = k
		calls[NR - 1] = call; kinds[NR - 1] = k
		if (k == "out" && call ~ /^3F/) lastread = NR - 1
	}
	END {
		# what reads the output only looks at it, to tell whether it is the
		# tool itself: the reads, the seeks before the last of them and the
		# seeks back straight after it
		back = lastread
		while (lastread >= 0 && kinds[back + 1] == "out" && calls[back + 1] ~ /^42/) back++
		for (i = 0; i < NR; i++) {
			k = kinds[i]
			if (k == "out" && i <= back && calls[i] ~ /^(3F|42)/) k = "probe"
			print i, calls[i], k
		}
	}'
}

# The clean runs, one a main case: the calls each makes.
for s in "${sides[@]}"; do
	prep "${s%%:*}" "${s#*:}"
	while IFS="|" read -r m _; do add "${s%%:*}" "${m}0" "$m" "R 0"; done <<<"$MAINS"
done
both

# must CALL KIND CALLS: whether a failure of this call must end the run.
# The rest (the version, the vectors, a device query, a canonical name,
# the closing of an input or of a second handle on the output once the
# first closed well, the look for an existing output, a message) may be
# gone around, if the run then still makes exactly the right output. The
# comparison of an existing output with the tool's own file is no such
# call: unjudged, the output is refused.
# Shrinking the program's memory matters only to a run that then
# allocates its work buffer (AH=48h in CALLS); the reference keeps its
# buffer in its own segment and asks again for what DOS offers.
must() {
	case $1:$2 in
	4A:*) grep -q ' 48 ' "$3" ;;
	57:* | 3D:self | 3E:self) return 0 ;;
	3F:* | 42*:* | 40:out | 3E:out | 3C:* | 5B:* | 41:out | 48:*) return 0 ;;
	3D:qeb | 3D:dat | 3D:rt) return 0 ;;
	esac
	return 1
}
# msgof KIND CALL: the message of the step that failed ("" for any).
msgof() {
	case $1:$2 in
	qeb:*) echo "$M_NOQEB" ;; dat:*) echo "$M_NODAT" ;; out*:* | self:* | probe:*) echo "$M_NOEXE" ;;
	mem:*) echo "$M_NOMEM" ;; rt:3D) echo "$RT_NOOPEN" ;; rt:3F | rt:42*) echo "$RT_NOREAD" ;;
	esac
}

# The sweep: per side and main case, the cases from its clean run.
n=0
for s in "${sides[@]}"; do
	side=${s%%:*}
	: >"$work/$side.cases"
	while IFS="|" read -r m _; do
		log=$work/$side/c/R/${m}0.LOG
		[ -f "$log" ] || continue
		calls "$log" >"$work/$side.$m.calls"
		while read -r i call kind; do
			[ "${call:0:2}" = 4C ] && continue
			# of the runtime, its own file: its writes go a character at a time
			[ "$m" = RT ] && [ "$kind" = stdout ] && continue
			modes="F C"
			case $call in 3F,0000 | 40,0000) ;; 3F* | 40*) modes+=" S" ;; esac
			case $call:$kind in 40,0000:*) ;; 40*:out) modes+=" L" ;; esac
			case $CRIT in *" ${call:0:2} "*) modes+=" E" ;; esac
			# U: AX=5700h unknown to DOS there, on an output that is not the tool
			case $call in 5700) [ -f "$in/$m.old" ] && modes+=" U" ;; esac
			for mode in $modes; do
				n=$((n + 1))
				if [ "$mode" = U ]; then
					add "$side" $n "$m" "F $i 1"
				else
					add "$side" $n "$m" "$mode $i $ERR"
				fi
				echo "$n $m $mode $i $call $kind" >>"$work/$side.cases"
			done
		done <"$work/$side.$m.calls"
	done <<<"$MAINS"
done
both

# begins FILE BASE: FILE holds the start of the file BASE.
begins() {
	cmp -s "$1" <(head -c "$(stat -c %s "$1")" "$2")
}

# The clean runs must have been clean, and each main case's facts.
for s in "${sides[@]}"; do
	side=${s%%:*}
	c=$work/$side/c
	while IFS="|" read -r m _; do
		r=$c/R/${m}0
		if [ "$m" = RT ]; then
			cp "$r.OUT" "$work/$side.RT.said" 2>/dev/null
			cmp -s "$r.OUT" "$in/RT.qeb" || bad "$side: the runtime's clean run printed $(head -c 100 "$r.OUT" 2>&1)"
		elif [ "$m" = SELF ]; then
			said "$r.OUT" "$M_COMPILING$M_NOEXE" 2>/dev/null || bad "$side $m: the clean run printed $(cat "$r.OUT" 2>&1)"
			cmp -s "$c/K${m}0/QEB2EXE.EXE" "$c/T/QEB2EXE.EXE" || bad "$side $m: the clean run changed the tool"
		else
			said "$r.OUT" "$M_COMPILING$M_DONE" 2>/dev/null || bad "$side $m: the clean run printed $(cat "$r.OUT" 2>&1)"
			cat "$c/T/QEBBASE.DAT" "$in/$m.qeb" >"$work/$side.$m.full"
			cmp -s "$c/K${m}0/G.EXE" "$work/$side.$m.full" || bad "$side $m: the clean run's output is wrong"
			printf "$M_COMPILING$M_DONE" | sed 's/$/\r/' >"$work/$side.$m.said"
		fi
		# cut: the first call that changes the output, if any
		cut=$(awk '$3 == "out" && $2 ~ /^(3C|40|41)/ { print $1; exit }' \
			"$work/$side.$m.calls" 2>/dev/null)
		echo "${cut:-9999}" >"$work/$side.$m.cut"
	done <<<"$MAINS"
	echo "$side: $(wc -l <"$work/$side.NEW.calls") calls for a new output, $(wc -l <"$work/$side.BIG.calls") over 64 KiB, $(wc -l <"$work/$side.RT.calls") in the runtime (the exit counted)"
done

# state FILE MAIN SIDE: what is left at the output: none, old (as it
# was), full (exactly right), or other.
state() {
	if [ ! -e "$1" ]; then
		echo none
	elif [ -f "$in/$2.old" ] && cmp -s "$1" "$in/$2.old"; then
		echo old
	elif cmp -s "$1" "$work/$3.$2.full"; then
		echo full
	else
		echo "other ($(stat -c %s "$1") bytes)"
	fi
}

# verdict SIDE N MAIN MODE INDEX CALL KIND: "" when the case is right,
# else what is wrong.
verdict() {
	local side=$1 k=$2 m=$3 mode=$4 i=$5 call=$6 kind=$7
	local r=$work/$side/c/R/$k dir=$work/$side/c/K$k
	local st line said=$work/$side.$m.said want cut out left
	[ -f "$r.ST" ] || { echo "no result"; return; }
	st=$(tr -dc 0-9 <"$r.ST")
	line=$(tr -d '\r' <"$r.LOG" 2>/dev/null | sed -n "$((i + 1))p")
	case $line in *"*"*) ;; *) echo "the fault never hit call $i (its log: $line)"; return ;; esac
	if [ "$mode" = E ]; then # the handler's answer decides
		case ${line#*\*} in
		0* | 3*) mode=F ;; 1*) mode=R ;; 2*) mode=C ;;
		*) echo "no answer from the critical-error handler"; return ;;
		esac
	fi
	cut=$(cat "$work/$side.$m.cut")
	if [ "$m" = SELF ]; then
		# the output is the tool itself: refused whatever fails, all kept
		cmp -s "$dir/QEB2EXE.EXE" "$work/$side/c/T/QEB2EXE.EXE" || { echo "the tool's own file changed"; return; }
		cmp -s "$dir/QEB2EXE.SRC" "$in/SELF.qeb" || { echo "the QEB file changed"; return; }
		[ "$(ls "$dir" | wc -l)" = 3 ] || { echo "its folder holds $(ls "$dir" | tr '\n' ' ')"; return; }
		if [ "$mode" = C ]; then
			[ "$st" = 3 ] || echo "exit $st after Ctrl-C, where DOS ends the run"
			return
		fi
		[ "$st" = 1 ] || { echo "exit $st"; return; }
		[ "$kind" = stdout ] && return
		want=$(msgof "$kind" "${call:0:2}")
		said "$r.OUT" "$M_COMPILING$M_NOEXE" ||
			{ [ -n "$want" ] && { said "$r.OUT" "$want" || said "$r.OUT" "$M_COMPILING$want"; }; } ||
			echo "exit 1, printed $(od -An -c "$r.OUT" | tr -s ' ' | head -c 200)"
		return
	fi
	if [ "$m" = RT ]; then
		out=$dir/RT.EXE
		cmp -s "$out" <(cat "$work/$side/c/T/QEBBASE.DAT" "$in/RT.qeb") || { echo "its own file changed"; return; }
		left=full
	else
		out=$dir/G.EXE
		cmp -s "$dir/G.SRC" "$in/$m.qeb" || { echo "the QEB file changed"; return; }
		left=$(state "$out" "$m" "$side")
	fi
	want=$(msgof "$kind" "${call:0:2}")
	if [ "$mode" = U ]; then
		[ "$st" = 0 ] && [ "$left" = full ] && cmp -s "$r.OUT" "$said" ||
			echo "exit $st, the output $left, where the drive keeps no dates"
		return
	fi
	# the run went on: exactly the clean run's messages and output
	if [ "$st" = 0 ]; then
		if [ "$mode" = L ]; then
			echo "exit 0 though a write never reached the disk (no check of the output's length before Done): the output $left"
		elif [ "$mode" = F ] && must "${call:0:2}" "$kind" "$work/$side.$m.calls"; then
			echo "exit 0 after a failed $call on the $kind file$([ "$kind" = rt ] && echo ", taken for the end of the text")"
		elif [ "$left" != full ]; then
			echo "exit 0, the output $left"
		elif [ "$kind" != stdout ] || [ "$mode" = S ]; then
			cmp -s "$r.OUT" "$said" || echo "exit 0, printed $(od -An -c "$r.OUT" | tr -s ' ' | head -c 200)"
		fi
		return
	fi
	if [ "$mode" = R ]; then
		echo "exit $st where the call was retried"
		return
	fi
	if grep -q "Done" "$r.OUT" && { [ "$st" != 3 ] || [ "$left" != full ]; }; then
		echo "Done after a failure, exit $st"
		return
	fi
	if [ "$m" = RT ]; then
		# what it printed first is the start of the text
		local said2=$work/$side/said.$k
		if [ "$st" = 1 ] && [ -n "$want" ]; then
			printf "$want" | sed 's/$/\r/' >"$work/msg"
			head -c -"$(stat -c %s "$work/msg")" "$r.OUT" >"$said2"
			if ! cmp -s "$work/msg" <(tail -c "$(stat -c %s "$work/msg")" "$r.OUT") || ! begins "$said2" "$said"; then
				echo "exit 1, printed $(od -An -c "$r.OUT" | tail -c 200 | tr -s ' ')"
			fi
		elif [ "$st" = 3 ] && [ "$mode" = C ]; then
			begins "$r.OUT" "$said" || echo "exit 3, printed $(od -An -c "$r.OUT" | tail -c 200 | tr -s ' ')"
		else
			echo "exit $st, printed $(od -An -c "$r.OUT" | tail -c 200 | tr -s ' ')"
		fi
		return
	fi
	# the output: gone, or the old one untouched before its cut
	local gone=none
	[ -f "$in/$m.old" ] && [ "$i" -lt "$cut" ] && gone=old
	# a failed cut itself may leave the old output or drop it
	[ -f "$in/$m.old" ] && [ "$i" = "$cut" ] && [ "$left" = old ] && gone=old
	if [ "$st" = 3 ] && [ "$mode" = C ] && [ "$side" = ref ]; then
		# The reference has no Ctrl-C handler (doc/design.md): DOS ends
		# it, and the output stays as far as it got.
		return
	fi
	if [ "$st" = 3 ] && [ "$mode" = C ]; then
		# DOS's own ending, where the output holds none of this run's bytes
		if [ "$left" != "$gone" ] && [ "$left" != full ]; then
			if [ "$(awk -v i="$i" '$1 < i && $3 == "out" && ($2 == "3C" || $2 == "5B") { f = 1 } $1 < i && $2 == "2523" { h = 1 } END { print f && !h }' "$work/$side.$m.calls")" = 1 ]; then
				echo "Ctrl-C after the output's creation and before INT 23h is hooked ended the run the DOS way: the output is left ($left)"
			else
				echo "exit 3, the output $left"
			fi
		fi
		begins "$r.OUT" "$said" || echo "exit 3, printed $(od -An -c "$r.OUT" | tr -s ' ' | head -c 200)"
		return
	fi
	if [ "$st" != 1 ]; then
		echo "exit $st"
	elif [ "$left" != "$gone" ]; then
		echo "exit 1, the output $left, not $gone"
	elif [ "$mode" = C ]; then
		begins "$r.OUT" "$said" || echo "exit 1, printed $(od -An -c "$r.OUT" | tr -s ' ' | head -c 200)"
	elif [ -n "$want" ]; then
		said "$r.OUT" "$want" || said "$r.OUT" "$M_COMPILING$want" ||
			echo "exit 1, printed $(od -An -c "$r.OUT" | tr -s ' ' | head -c 200), not the $kind file's message"
	else
		refused "$r.OUT" || echo "exit 1, printed $(od -An -c "$r.OUT" | tr -s ' ' | head -c 200)"
	fi
}

for s in "${sides[@]}"; do
	side=${s%%:*}
	cmp -s "$work/$side/c/T/QEBBASE.DAT" "${s#*:}/QEBBASE.DAT" || bad "$side: the data file changed"
	cmp -s "$work/$side/c/T/QEB2EXE.EXE" "${s#*:}/QEB2EXE.EXE" || bad "$side: the tool's own file changed"
	while read -r k m mode i call kind; do
		v=$(verdict "$side" "$k" "$m" "$mode" "$i" "$call" "$kind")
		if [ -n "$v" ]; then
			bad "$side $m, $mode at call $i ($call on ${kind/-/no file}): $v"
		else
			pass=$((pass + 1))
		fi
	done <"$work/$side.cases"
done
echo "dosfault: $n cases"
report dosfault
