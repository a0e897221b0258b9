#!/bin/bash
# Signals mid-copy, every one from 1 to 64 whose default ends a process
# (SIGKILL aside, which nothing can catch): the run dies of it as it would
# have unguarded, with status 128 + the signal, and the half-written
# output goes with it. The two the tool ignores itself, SIGPIPE and
# SIGXFSZ, change nothing; nor does a SIGHUP the caller ignores (nohup).
# A signal the caller blocked stays blocked for the whole run. Mid-copy
# the run holds every such signal blocked, to be answered between copy
# pieces, and catches only the faults, which it cannot hold.
# strace stops each run (SIGSTOP) once its first call that puts bytes
# into the output is done; the run stays stopped, however long the machine
# takes, until the test has seen the stop and the part-written output,
# sent its signal and let the run go on (SIGCONT). Exit 77 (skipped)
# without strace.
# Usage: signals.sh TOOL [SIGNAL...]: only those signals, by number or
# name, where the C library keeps some of the others for itself.
set -u
tool=$(realpath "$1")
. "$(dirname "$0")/lib.sh"
straced "the signal cases"

head -c 100000 /dev/urandom >"$work/qebbase.dat"
head -c 300001 /dev/urandom >"$work/GAME.SRC"
cat "$work/qebbase.dat" "$work/GAME.SRC" >"$work/want.exe"
full=$(stat -c %s "$work/want.exe")
declare -A pids at
# Where to stop, as a run beforehand shows.
mkdir "$work/census" && cp "$tool" "$work/census/qeb2exe" && cp "$work/qebbase.dat" "$work/GAME.SRC" "$work/census/" || exit 1
stopnear "$work/census" qeb2exe after "$fills" GAME.exe

# start CASE [PREFIX...]: the tool, renamed after the case so that it can
# be signalled alone, converts GAME.SRC in $work/CASE, under PREFIX,
# stopped part-way; its exit status goes to $work/CASE/status. (The shell
# would forget a status it kept too long: on a busy machine a later child
# may be given the same process number.) The shell's own note of a death
# goes to /dev/null.
start() {
	local c=$1 d=$work/$1
	shift
	mkdir "$d" && cp "$tool" "$d/q$$-$c" && cp "$work/qebbase.dat" "$work/GAME.SRC" "$d/" || exit 1
	(cd "$d" && ulimit -c 0 && "${dfl[@]}" "$@" strace -qq -o "$d/trace" "${hold[@]//"$work/census/"/"$d/"}" \
		"${launch[@]}" "./q$$-$c" GAME.SRC >"$d/log" 2>/dev/null
	echo $? >"$d/status") 2>/dev/null &
	pids[$c]=$!
}
# Each run starts with every signal at its default, whatever the caller
# ignored: a test started in the background by a shell ignores SIGINT and
# SIGQUIT, and the tool rightly keeps what its caller ignored.
dfl=(perl -e '$SIG{$_} = "DEFAULT" for keys %SIG; exec @ARGV or die')

# hold CASE: waits until the run is stopped, or has ended without it, and
# keeps in at[CASE] how many bytes the output then holds.
hold() {
	waitstop "$work/$1/trace" "${pids[$1]}"
	at[$1]=$(stat -c %s "$work/$1/GAME.exe" 2>/dev/null || echo 0)
}

# send SIGNAL CASE: the signal, then SIGCONT, to the stopped run. The
# signal goes to the run's first thread itself (tgkill), which under an
# emulator is the program's and not one of the emulator's own threads.
send() {
	local s=$1
	[[ $s == [0-9]* ]] || s=$(kill -l "$s")
	local p
	p=$(tracee "${pids[$2]}")
	tkill "${p:-0}" "$s"
	kill -CONT "${p:-0}"
}

# held NAME CASE: the stop happened, and the output was part-way then.
held() {
	if ! heldat "$work/$2/trace" after "$fills" GAME.exe; then
		bad "$1: the run was not stopped after its first copy into the output; re-aim the hold"
		return 1
	fi
	if [ "${at[$2]}" -le 0 ] || [ "${at[$2]}" -ge "$full" ]; then
		bad "$1: the output held ${at[$2]} of $full bytes when signalled"
		return 1
	fi
}

# complete NAME CASE STATUS: the run finished, with the right bytes.
complete() {
	if [ "$3" = 0 ] && cmp -s "$work/$2/GAME.exe" "$work/want.exe" &&
		[ "$(cat "$work/$2/log")" = "$(printf "$M_COMPILING$M_DONE")" ]; then
		pass=$((pass + 1))
	else
		bad "$1: exit $3, printed $(tr '\n' '|' <"$work/$2/log")"
	fi
}

# Every signal whose default ends the process, by number: all but those
# that stop, continue or are ignored by default, and SIGKILL.
# Under qemu-user, numbers are the host's: qemu itself dies of 32 and its
# C library keeps 33, and host 34 to 64 reach the program as its 32 to 62.
emu=
if emulated "$tool"; then
	emu=1
	echo "note: emulated: signals 32 and 33 are left out, and the program's 63 and 64 cannot be reached"
fi
sigs=()
for n in $(seq 1 64); do
	case $(kill -l "$n") in
	KILL | STOP | TSTP | TTIN | TTOU | CONT | CHLD | URG | WINCH) ;;
	*) [ -n "$emu" ] && [ "$n" -ge 32 ] && [ "$n" -le 33 ] || sigs+=("$n") ;;
	esac
done
if [ $# -gt 1 ]; then
	sigs=()
	for s in "${@:2}"; do
		[[ $s == [0-9]* ]] && sigs+=("$s") || sigs+=("$(kill -l "$s")")
	done
fi
for n in "${sigs[@]}"; do
	start "s$n"
done
# Started with SIGTERM and a real-time signal blocked, the run keeps both
# blocked, and a SIGTERM sent then waits, pending, while the run completes.
start blocked perl -MPOSIX -e 'sigprocmask(SIG_BLOCK, POSIX::SigSet->new(SIGTERM, 40)) or die; exec @ARGV'
# Started with SIGHUP ignored, the run leaves it ignored and completes.
start ignored nohup

for n in "${sigs[@]}"; do
	hold "s$n"
	send "$n" "s$n"
done
hold blocked
pid=$(tracee "${pids[blocked]}")
blk=$(sed -n 's/^SigBlk:\t//p' "/proc/$pid/status" 2>/dev/null)
cgt=$(sed -n 's/^SigCgt:\t//p' "/proc/$pid/status" 2>/dev/null)
send TERM blocked
hold ignored
send HUP ignored
declare -A ends
for c in "${!pids[@]}"; do
	wait "${pids[$c]}"
	ends[$c]=$(cat "$work/$c/status")
done

for n in "${sigs[@]}"; do
	st=${ends[s$n]}
	nm=$(kill -l "$n")
	name="signal $n${nm:+ (SIG$nm)} mid-copy"
	held "$name" "s$n" || continue
	case $nm in
	PIPE | XFSZ) complete "$name" "s$n" "$st" ;;
	*)
		if [ "$st" = $((128 + n)) ] && [ ! -e "$work/s$n/GAME.exe" ]; then
			pass=$((pass + 1))
		else
			bad "$name: exit $st, output left: $([ -e "$work/s$n/GAME.exe" ] && echo yes || echo no)"
		fi
		;;
	esac
done
# inmask HEX N: signal N is in HEX, a mask as /proc shows it.
inmask() {
	[ -n "$1" ] && (((16#$1 >> ($2 - 1)) & 1))
}
# guarded BLOCKED CAUGHT: what was wrong with the masks of the blocked
# case mid-copy: the caller's two still blocked; of the signals sent, the
# faults caught and let through, every other one held, and not caught.
guarded() {
	local n wrong=
	for n in 15 40; do
		inmask "$1" "$n" || wrong+=" $n unblocked;"
	done
	for n in "${sigs[@]}"; do
		case $(kill -l "$n") in
		ILL | TRAP | BUS | FPE | SEGV | SYS)
			inmask "$1" "$n" && wrong+=" $n blocked;"
			inmask "$2" "$n" || wrong+=" $n not caught;"
			;;
		*)
			inmask "$1" "$n" || wrong+=" $n not held;"
			inmask "$2" "$n" && wrong+=" $n caught;"
			;;
		esac
	done
	echo "$wrong"
}
if held "blocked SIGTERM" blocked; then
	# An emulator's masks are its own, not the program's.
	wrong=$([ -n "$emu" ] || guarded "$blk" "$cgt")
	[ -z "$wrong" ] && pass=$((pass + 1)) ||
		bad "blocked SIGTERM: mid-copy (blocked $blk, caught $cgt):$wrong"
	complete "blocked SIGTERM" blocked "${ends[blocked]}"
fi
held "ignored SIGHUP" ignored && complete "ignored SIGHUP" ignored "${ends[ignored]}"

report signals
