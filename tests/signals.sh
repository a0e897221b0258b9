#!/bin/bash
# Signals mid-copy, every one from 1 to 64 whose default ends a process
# (SIGKILL aside, which nothing can catch): the run dies of it as it would
# have unguarded, with status 128 + the signal, and the half-written
# output goes with it. The two the tool ignores itself, SIGPIPE and
# SIGXFSZ, change nothing. A signal the caller blocked stays blocked for
# the whole run. strace holds the first call that puts bytes into the
# output, so that each signal is sure to arrive mid-copy; its log shows
# that the hold happened. Exit 77 (skipped) without strace.
# Usage: signals.sh TOOL [SIGNAL...]: only those signals, by number or
# name, where the C library keeps some of the others for itself.
set -u
tool=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/lib.sh"
straced "the signal cases"

head -c 100000 /dev/urandom >"$work/qebbase.dat"
head -c 300001 /dev/urandom >"$work/GAME.SRC"
cat "$work/qebbase.dat" "$work/GAME.SRC" >"$work/want.exe"
full=$(stat -c %s "$work/want.exe")
mid=write,splice,copy_file_range
declare -A pids

# start CASE SECONDS [PREFIX...]: the tool, renamed after the case so
# that it can be signalled alone, converts GAME.SRC in $work/CASE, under
# PREFIX, with its first call that fills the output held SECONDS.
start() {
	local c=$1 d=$work/$1 secs=$2
	shift 2
	mkdir "$d" && cp "$tool" "$d/q$$-$c" && cp "$work/qebbase.dat" "$work/GAME.SRC" "$d/" || exit 1
	(cd "$d" && ulimit -c 0 && exec "$@" strace -qq -o "$d/trace" -P GAME.exe -P "$d/GAME.exe" \
		-e trace=$mid -e inject=$mid:delay_exit="${secs}000000":when=1 \
		"./q$$-$c" GAME.SRC >"$d/log" 2>/dev/null) &
	pids[$c]=$!
}

# settle CASE...: waits for each output to exist, and a little more.
settle() {
	local c
	for c in "$@"; do
		for _ in $(seq 200); do
			[ -e "$work/$c/GAME.exe" ] && break
			sleep 0.02
		done
	done
	sleep 0.3
}

# bytes CASE: how many bytes the output holds now.
bytes() {
	stat -c %s "$work/$1/GAME.exe" 2>/dev/null || echo 0
}

# held NAME CASE BYTES: the hold happened, and the output was part-way.
held() {
	if ! grep -q 'DELAYED' "$work/$2/trace"; then
		bad "$1: strace held no call; re-aim the hold"
		return 1
	fi
	if [ "$3" -le 0 ] || [ "$3" -ge "$full" ]; then
		bad "$1: the output held $3 of $full bytes when signalled"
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
cases=()
for n in "${sigs[@]}"; do
	start "s$n" 4
	cases+=("s$n")
done
settle "${cases[@]}"
# The shell's own notes of the deaths go to /dev/null.
exec 3>&2 2>/dev/null
# Every run's process and output size read at once, then every signal
# sent at once, so that all arrive while the runs are held, however slow
# the machine.
declare -A pidof
while read -r p c; do
	pidof[$c]=$p
done < <(ps -e -o pid=,comm=)
sends=()
for n in "${sigs[@]}"; do
	sends+=("${pidof[q$$-s$n]:-0}" "$n")
	at[n]=0
done
while read -r size f; do
	f=${f%/GAME.exe}
	at[${f##*/s}]=$size
done < <(stat -c '%s %n' "$work"/s*/GAME.exe 2>/dev/null)
tkill "${sends[@]}"
for n in "${sigs[@]}"; do
	wait "${pids[s$n]}"
	ends[n]=$?
done
exec 2>&3 3>&-
for n in "${sigs[@]}"; do
	st=${ends[n]}
	nm=$(kill -l "$n")
	name="signal $n${nm:+ (SIG$nm)} mid-copy"
	held "$name" "s$n" "${at[n]}" || continue
	case $(kill -l "$n") in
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

# Started with SIGTERM and a real-time signal blocked, the run keeps both
# blocked (its mask mid-copy is the caller's, bits 15 and 40 counted from
# 1), and a SIGTERM sent then waits, pending, while the run completes.
start blocked 2 perl -MPOSIX -e 'sigprocmask(SIG_BLOCK, POSIX::SigSet->new(SIGTERM, 40)) or die; exec @ARGV'
settle blocked
at=$(bytes blocked)
pid=$(pgrep -x "q$$-blocked")
mask=$(sed -n 's/^SigBlk:\t//p' "/proc/$pid/status" 2>/dev/null)
pkill -TERM -x "q$$-blocked"
wait "${pids[blocked]}"
st=$?
if held "blocked SIGTERM" blocked "$at"; then
	# An emulator's mask is its own, not the program's.
	[ -n "$emu" ] || [ "$mask" = 0000008000004000 ] && pass=$((pass + 1)) ||
		bad "blocked SIGTERM: the mask mid-copy was $mask"
	complete "blocked SIGTERM" blocked "$st"
fi

report signals
