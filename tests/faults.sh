#!/bin/bash
# Fault sweeps over real runs of the built tool. strace's fault injection
# fails the N-th call of one kind on one file, for N across the whole run;
# then come the permission cases as an unprivileged user and a real full
# disk (a small tmpfs). Every run must either succeed with exactly the
# right bytes, or exit 1 with one "Error:" line, no "Done", and no output.
# Exit 77 (skipped) without strace.
set -u
tool=$(realpath "$1")
if ! command -v strace >/dev/null; then
	echo "SKIPPED: strace is not installed, the fault sweep did not run"
	exit 77
fi
work=$(mktemp -d)
# LeakSanitizer cannot run under ptrace; the other tests look for leaks.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
. "$(dirname "$0")/lib.sh"

w=$work/sweep
mkdir "$w"
cp "$tool" "$w/qeb2exe"
head -c 100000 /dev/urandom >"$w/qebbase.dat"
head -c 300001 /dev/urandom >"$w/GAME.SRC"
cat "$w/qebbase.dat" "$w/GAME.SRC" >"$work/want.exe"

# Set to "ok" where the fault must not fail the run at all.
want=

# verdict NAME STATUS OUTFILE: success with the right bytes, or one error
# line and nothing left behind.
verdict() {
	local name=$1 st=$2 out=$3
	if [ "$want" = ok ] && [ "$st" != 0 ]; then
		bad "$name: a fault the copy can go around ended the run: $(tr '\n' '|' <"$out")"
	elif [ "$st" = 0 ]; then
		if [ "$(cat "$out")" = "$(printf 'Compiling...\nDone')" ] &&
			cmp -s "$w/GAME.exe" "$work/want.exe"; then
			pass=$((pass + 1))
		else
			bad "$name: exit 0 but wrong output or messages: $(cat "$out")"
		fi
	elif [ "$st" = 1 ] && [ "$(grep -c '^Error: ' "$out")" = 1 ] &&
		! grep -q '^Done' "$out" && [ ! -e "$w/GAME.exe" ] &&
		[ "$(sed '/^Compiling\.\.\.$/d' "$out" | wc -l)" = 1 ]; then
		pass=$((pass + 1))
	else
		bad "$name: exit $st, printed $(tr '\n' '|' <"$out"), output left: $([ -e "$w/GAME.exe" ] && echo yes || echo no)"
	fi
}

# Calls on the file that fail every time, when set: the copy then goes
# the way those calls would have spared it.
off=

# sweep FILE SYSCALL FAULT MAX: inject FAULT into the N-th SYSCALL on FILE.
sweep() {
	local file=$1 call=$2 fault=$3 max=$4 n st trace=$2 also=()
	if [ -n "$off" ]; then
		trace=$call,$off
		also=(-e inject="$off":error=EINVAL)
	fi
	for n in $(seq 1 "$max"); do
		rm -f "$w/GAME.exe"
		# Both forms of the name: strace matches a path as the call
		# spells it (relative) and a handle's path as it resolves it.
		(cd "$w" && strace -qq -o /dev/null -f -P "$file" -P "$w/$file" -e trace="$trace" \
			-e inject="$call:$fault:when=$n" "${also[@]}" ./qeb2exe GAME.SRC >"$work/out" 2>"$work/err")
		st=$?
		# strace says how it resolved the relative name; the tool itself
		# must say nothing there.
		grep -v '^strace: Requested path' "$work/err" >>"$work/out"
		verdict "$call $fault #$n on $file" "$st" "$work/out"
	done
}

sweep GAME.exe write error=ENOSPC 5
sweep GAME.exe write error=EIO 5
sweep GAME.exe close error=EIO 2
sweep GAME.exe openat error=EACCES 2
sweep GAME.exe fallocate error=ENOSPC 2
sweep GAME.exe ftruncate error=EIO 2
sweep GAME.exe flock error=ENOLCK 1 # no locks there: the run goes on
sweep GAME.exe %fstat error=EIO 3 # glibc's fstat is newfstatat
for f in qebbase.dat GAME.SRC; do
	sweep "$f" read error=EIO 14
	sweep "$f" read retval=0 14 # the file seems to end early
	sweep "$f" lseek error=EIO 5
	sweep "$f" openat error=ENOENT 4
done

# An existing output that cannot be cut, or judged at all, stays as it was.
for call in ftruncate %fstat; do
	printf 'old output' >"$w/GAME.exe"
	(cd "$w" && strace -qq -o /dev/null -P GAME.exe -P "$w/GAME.exe" -e trace="$call" \
		-e inject="$call:error=EIO:when=1" ./qeb2exe GAME.SRC >"$work/out" 2>/dev/null)
	st=$?
	if [ "$st" = 1 ] && [ "$(cat "$work/out")" = "$(printf 'Compiling...\nError: cannot write EXE file')" ] &&
		[ "$(cat "$w/GAME.exe")" = "old output" ]; then
		pass=$((pass + 1))
	else
		bad "existing output, $call fails: exit $st, printed $(cat "$work/out"), GAME.exe holds $(head -c 40 "$w/GAME.exe")"
	fi
done
rm -f "$w/GAME.exe"

# The copy inside the system: blocks shared (copy_file_range, where the
# file system can) or pages handed on through a pipe (splice). A fault
# there only ends that copy; the work buffer takes over and meets the
# fault itself if it is real: one that strace makes only once must not
# fail the run. A splice into the output that fails leaves bytes in the
# pipe, which are read again from the input.
# Where blocks can be shared, a data file of whole blocks lets the QEB
# file's be shared too; one that ends mid-block sends it through the pipe.
want=ok
sweep GAME.exe fstatfs error=EIO 1
for d in 102400 100000; do
	head -c "$d" /dev/urandom >"$w/qebbase.dat"
	cat "$w/qebbase.dat" "$w/GAME.SRC" >"$work/want.exe"
	for f in qebbase.dat GAME.SRC GAME.exe; do
		for fault in error=EIO error=ENOSPC retval=0; do
			sweep "$f" splice "$fault" 3
			sweep "$f" copy_file_range "$fault" 2
		done
	done
done
want=
# And the copy through the work buffer, where the system's copy refuses.
off=splice,copy_file_range
sweep GAME.exe write error=ENOSPC 5
sweep GAME.exe write retval=0 5
for f in qebbase.dat GAME.SRC; do
	sweep "$f" read error=EIO 14
	sweep "$f" read retval=0 14
	sweep "$f" lseek error=EIO 6
done
off=
# Without a pipe the work buffer copies everything.
rm -f "$w/GAME.exe"
(cd "$w" && strace -qq -o /dev/null -f -e trace=pipe2 -e inject=pipe2:error=EMFILE \
	./qeb2exe GAME.SRC >"$work/out" 2>&1)
want=ok verdict "no pipe" $? "$work/out"

# start FOLDER TOOL STRACE-ARGS...: starts TOOL GAME.SRC in FOLDER under
# strace, in the background (its pid in $bg).
start() {
	local dir=$1 tool=$2
	shift 2
	(cd "$dir" && ulimit -c 0 && exec strace -qq -o /dev/null -P GAME.exe -P "$dir/GAME.exe" \
		"$@" "./$tool" GAME.SRC >"$dir/log" 2>/dev/null) &
	bg=$!
}

# settle FILE...: waits until each file exists, and a little more.
settle() {
	local f
	for f in "$@"; do
		for _ in $(seq 200); do
			[ -e "$f" ] && break
			sleep 0.02
		done
	done
	sleep 0.3
}

# held FOLDER TOOL STRACE-ARGS...: start, then wait for the output.
held() {
	start "$@"
	settle "$1/GAME.exe"
}

# A copy of the sweep folder for one case run alongside the others.
copyof() {
	rm -rf "$1" && mkdir "$1" && cp "$w/qeb2exe" "$1/$2" && cp "$w/qebbase.dat" "$w/GAME.SRC" "$1/"
}

# The calls that put bytes into the output, one of which strace holds
# once it is done, to have a run stopped mid-copy.
mid=write,splice,copy_file_range

# A signal while the output is half-written: the run dies of it, and the
# output goes with it. strace holds the first call that wrote to the
# output for three seconds, so the signal is sure to arrive mid-copy. All
# of them at once.
sigs="HUP INT QUIT TERM USR1 USR2 ALRM VTALRM PROF XCPU IO STKFLT PWR SYS ABRT RTMIN RTMAX-1"
k=0
for sig in $sigs; do
	k=$((k + 1))
	copyof "$work/sig$k" "qs$$-$k"
	start "$work/sig$k" "qs$$-$k" -e trace=$mid -e inject=$mid:delay_exit=3000000:when=1
	pids[k]=$bg
	outs[k]=$work/sig$k/GAME.exe
done
settle "${outs[@]}"
k=0
for sig in $sigs; do
	k=$((k + 1))
	pkill -"$(kill -l "$sig")" -x "qs$$-$k"
done
k=0
for sig in $sigs; do
	k=$((k + 1))
	{ wait "${pids[k]}"; } 2>/dev/null
	st=$?
	if [ "$st" -le 128 ] || [ -e "$work/sig$k/GAME.exe" ]; then
		bad "SIG$sig mid-copy: exit $st, output left: $([ -e "$work/sig$k/GAME.exe" ] && echo yes || echo no)"
	else
		pass=$((pass + 1))
	fi
done

# A signal the caller ignores stays ignored: nohup's SIGHUP mid-copy
# changes nothing, and the run completes.
r=$work/nohup
copyof "$r" qn$$
(trap "" HUP && start "$r" "qn$$" -e trace=$mid -e inject=$mid:delay_exit=1000000:when=1 && wait $bg) &
ign=$!
settle "$r/GAME.exe"
pkill -HUP -x "qn$$"
wait $ign
st=$?
if [ "$st" = 0 ] && cmp -s "$r/GAME.exe" "$work/want.exe"; then
	pass=$((pass + 1))
else
	bad "ignored SIGHUP mid-copy: exit $st, $(cat "$r/log")"
fi

# Races on the output's name, made certain by holding a call for a second
# while another process swaps the name.
# 1. The name becomes a link to the QEB file while the output is being
#    opened: the opened file is recognised as the QEB file and left alone.
r=$work/race1
copyof "$r" qr1
printf 'old' >"$r/GAME.exe"
start "$r" qr1 -e trace=openat -e inject=openat:delay_enter=1000000:when=1
sleep 0.5
ln -sfn GAME.SRC "$r/GAME.exe"
wait $bg
st=$?
if [ "$st" = 1 ] && cmp -s "$r/GAME.SRC" "$w/GAME.SRC" &&
	[ "$(cat "$r/log")" = "$(printf 'Compiling...\nError: EXE file would overwrite the QEB file')" ]; then
	pass=$((pass + 1))
else
	bad "name swapped at the open: exit $st, printed $(cat "$r/log"), QEB file $(stat -c %s "$r/GAME.SRC") bytes"
fi
# 2. Mid-copy the output is moved away and its name made a link to the QEB
#    file, then the run is ended: the clean-up empties the file it wrote,
#    under its new name, and neither follows nor removes the link.
r=$work/race2
copyof "$r" qr2
held "$r" qr2 -e trace=$mid -e inject=$mid:delay_exit=2000000:when=1
mv "$r/GAME.exe" "$r/MOVED" && ln -s GAME.SRC "$r/GAME.exe"
pkill -TERM -x qr2
{ wait $bg; } 2>/dev/null
if cmp -s "$r/GAME.SRC" "$w/GAME.SRC" && [ -L "$r/GAME.exe" ] && [ ! -s "$r/MOVED" ]; then
	pass=$((pass + 1))
else
	bad "name swapped mid-copy: QEB file $(stat -c %s "$r/GAME.SRC") bytes, $(ls -l "$r" | tr '\n' '|')"
fi
# 3. A second run while the first is writing is refused, and the first
#    still ends with the right bytes.
r=$work/race3
copyof "$r" qr3
held "$r" qr3 -e trace=$mid -e inject=$mid:delay_exit=1000000:when=1
got=$(cd "$r" && ./qr3 GAME.SRC)
st=$?
wait $bg
st1=$?
if [ "$st" = 1 ] && [ "$got" = "$(printf 'Compiling...\nError: EXE file is being written by another run')" ] &&
	[ "$st1" = 0 ] && cmp -s "$r/GAME.exe" "$work/want.exe"; then
	pass=$((pass + 1))
else
	bad "two runs: second exit $st printed $got; first exit $st1, $(cat "$r/log")"
fi

# An input cut short after it was measured, while the copy inside the
# system is held: the copy ends early and the run reports the input.
for c in "qebbase.dat:the [qebbase.dat] datafile" "GAME.SRC:QEB file"; do
	r=$work/shrink
	copyof "$r" qk
	f=${c%%:*}
	start "$r" qk -P "$f" -e trace=splice,copy_file_range \
		-e inject=splice,copy_file_range:delay_enter=1000000:when=1
	sleep 0.5
	truncate -s 1000 "$r/$f"
	wait $bg
	st=$?
	if [ "$st" = 1 ] && [ ! -e "$r/GAME.exe" ] &&
		[ "$(cat "$r/log")" = "$(printf 'Compiling...\nError: cannot read %s' "${c#*:}")" ]; then
		pass=$((pass + 1))
	else
		bad "$f shrinks mid-copy: exit $st, printed $(cat "$r/log"), output left: $([ -e "$r/GAME.exe" ] && echo yes || echo no)"
	fi
done

# Permissions, as a user that root's rights do not cover.
as=()
if [ "$(id -u)" = 0 ]; then
	if command -v setpriv >/dev/null; then
		as=(setpriv --reuid=65534 --regid=65534 --clear-groups)
	else
		echo "note: setpriv missing, the permission cases are left out"
	fi
fi
if [ "$(id -u)" != 0 ] || [ ${#as[@]} != 0 ]; then
	p=$work/perm
	mkdir -p "$p/bin" "$p/ro" "$p/rw"
	chmod 755 "$p" "$p/bin" "$p/rw"
	cp "$tool" "$p/bin/qeb2exe"
	cp "$w/qebbase.dat" "$p/bin/"
	printf 'q' >"$p/ro/GAME.SRC"
	printf 'q' >"$p/rw/SECRET.SRC"
	printf 'q' >"$p/rw/OLD.SRC"
	printf 'keep' >"$p/rw/OLD.exe"
	chmod 000 "$p/rw/SECRET.SRC"
	chmod 444 "$p/rw/OLD.exe"
	[ "$(id -u)" = 0 ] && chown -R 65534:65534 "$p/rw" "$p/ro"
	chmod 555 "$p/ro"
	chmod -R a+rX "$p/bin"
	# perm NAME MESSAGE QEB: one case, then the folder is checked.
	perm() {
		local got st
		got=$("${as[@]}" "$p/bin/qeb2exe" "$3")
		st=$?
		if [ "$st" = 1 ] && [ "$got" = "$(printf "$2")" ]; then
			pass=$((pass + 1))
		else
			bad "$1: exit $st, printed $got"
		fi
	}
	perm "unreadable QEB file" 'Error: cannot read QEB file' "$p/rw/SECRET.SRC"
	perm "folder without write access" 'Compiling...\nError: cannot write EXE file' "$p/ro/GAME.SRC"
	perm "read-only output" 'Compiling...\nError: cannot write EXE file' "$p/rw/OLD.SRC"
	[ "$(cat "$p/rw/OLD.exe")" = keep ] || bad "read-only output: it was changed"
	[ -e "$p/ro/GAME.exe" ] && bad "folder without write access: an output appeared"
	[ -e "$p/rw/SECRET.exe" ] && bad "unreadable QEB file: an output appeared"
fi

# A real full disk: the output runs out of space part-way on a 128 KiB
# tmpfs, in a mount namespace of its own.
if [ "$(id -u)" = 0 ]; then ns=(unshare -m --propagation private); else ns=(unshare -Urm); fi
d=$work/full
mkdir "$d"
head -c 90000 /dev/urandom >"$work/full.src"
if "${ns[@]}" true 2>/dev/null; then
	got=$("${ns[@]}" bash -c '
		mount -t tmpfs -o size=128k none "$1" || exit 99
		cp "$2" "$1/GAME.SRC"
		cd "$1" && "$3" GAME.SRC
		echo "status $?"
		ls
		cmp -s GAME.SRC "$2" && echo intact' _ "$d" "$work/full.src" "$w/qeb2exe")
	want=$(printf 'Compiling...\nError: cannot write EXE file\nstatus 1\nGAME.SRC\nintact')
	if [ "$got" = "$want" ]; then
		pass=$((pass + 1))
	else
		bad "full tmpfs: $got"
	fi
else
	echo "note: no mount namespace here, the full-disk case is left out"
fi

report faults
