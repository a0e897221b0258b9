#!/bin/bash
# Fault sweeps over real runs of the built tool. strace's fault injection
# fails the N-th call of one kind on one file, for every N the run makes;
# then come calls held or interrupted at chosen points, the permission
# cases as an unprivileged user and a real full disk (a small tmpfs).
# Every run must either succeed with exactly the right bytes, or exit 1
# with one refusal, no "Done", and no output. strace's own log says which
# calls a run makes and which of them it faulted or held, so the cases
# follow whatever calls the C library makes; a fault or hold that did not
# happen fails its case. Exit 77 (skipped) without strace.
set -u
tool=$(realpath "$1")
. "$(dirname "$0")/lib.sh"
chmod 755 "$work"
straced "the fault sweep"

# Inputs of several work buffers and a part, so that the copy through the
# buffer takes whole blocks and a rest from each.
datasize=$((3 * BUFSIZE + BUFSIZE / 8))
qebsize=$((9 * BUFSIZE + BUFSIZE / 2 + 1))
w=$work/sweep
mkdir "$w"
cp "$tool" "$w/qeb2exe"
head -c "$datasize" /dev/urandom >"$w/qebbase.dat"
head -c "$qebsize" /dev/urandom >"$w/GAME.SRC"
cat "$w/qebbase.dat" "$w/GAME.SRC" >"$work/want.exe"

# Set to "ok" where the fault must not fail the run at all.
want=
# Set to what an output there before each run holds; empty: none there.
old=

# verdict NAME STATUS OUTFILE: success with the right bytes, or one
# refusal and nothing left behind (or, with $old, the output that was
# there before, as it was).
verdict() {
	local name=$1 st=$2 out=$3
	if [ "$want" = ok ] && [ "$st" != 0 ]; then
		bad "$name: a fault the copy can go around ended the run: $(tr '\n' '|' <"$out")"
	elif [ "$st" = 0 ]; then
		if said "$out" "$M_COMPILING$M_DONE" && cmp -s "$w/GAME.exe" "$work/want.exe"; then
			pass=$((pass + 1))
		else
			bad "$name: exit 0 but wrong output or messages: $(cat "$out")"
		fi
	elif [ "$st" = 1 ] && refused "$out" && { [ ! -e "$w/GAME.exe" ] ||
		{ [ -n "$old" ] && [ "$(cat "$w/GAME.exe")" = "$old" ]; }; }; then
		pass=$((pass + 1))
	else
		bad "$name: exit $st, printed $(tr '\n' '|' <"$out"), output left: $([ -e "$w/GAME.exe" ] && echo yes || echo no)"
	fi
}

# Calls that strace changes on every run while set, as words NAME:ACTION
# (ACTION as -e inject takes it), so that the copy goes another way.
around=
# No clone: the answer of a file system that never shares blocks, which
# then goes the way the kernel says it is.
noclone=ioctl:error=EOPNOTSUPP
# The kernel copy refused, so that the work buffer copies everything.
nocopy="splice:error=EINVAL copy_file_range:error=EINVAL $noclone"
# The calls by the names of the processor strace sees them on: the
# program's own, or under an emulator the build machine's, which the
# emulator's calls are. 32-bit systems have 64-bit forms of the calls on
# offsets and sizes, and the newer ones open by openat alone.
m=$(elfmachine "$tool")
emulated "$tool" && m=$(hostmachines | cut -d' ' -f1)
lseek=lseek ftruncate=ftruncate fstatfs=fstatfs opens=open,openat readlinks=readlink,readlinkat
case $m in
3 | 40) lseek=_llseek ftruncate=ftruncate64 fstatfs=fstatfs64 ;;
183 | 243 | 258) opens=openat readlinks=readlinkat ;;
esac
# The output's file system said to be tmpfs, or said to be nothing
# known: the copy then goes the way it goes there, whatever it really is.
# f_type, the first field of what fstatfs fills in, set to TMPFS_MAGIC
# (0x01021994): 8 bytes little-endian on 64-bit systems, 4 on 32-bit ones
# (whose fstatfs64 takes the size before the buffer) and on s390x, which
# is big-endian.
case $m in
3 | 40) asmemory=$fstatfs:poke_exit=@arg3=94190201 ;;
22) asmemory=$fstatfs:poke_exit=@arg2=01021994 ;;
*) asmemory=$fstatfs:poke_exit=@arg2=9419020100000000 ;;
esac
asplain="$fstatfs:error=ENOSYS"

# traced FILE CALLS STRACE-ARGS...: one run in the sweep folder, strace
# logging the calls of CALLS (as -e trace takes them) on FILE, and those
# of $around, to $work/trace; FILE "-" is every file. A clone is a call on
# the output that names the input inside its argument, which strace
# cannot match to the input: with an ioctl in $around, the output's calls
# are traced too. The tool's output goes to $work/out, what strace says
# of the paths it was given aside.
traced() {
	local file=$1 calls=$2 a st opts=() f
	shift 2
	for a in $around; do
		calls+=,${a%%:*}
		opts+=(-e inject="$a")
	done
	[[ " $around" != *" ioctl:"* ]] || [ "$file" = - ] || set -- -P GAME.exe -P "$w/GAME.exe" "$@"
	case $file in
	-) ;;
	/*) opts+=(-P "$file") ;;
	# Every form of the name: strace matches a path as the call spells it
	# (relative, or through the tool's own "./qeb2exe") and a handle's path
	# as it resolves it.
	*) opts+=(-P "$file" -P "./$file" -P "$w/$file") ;;
	esac
	rm -f "$w/GAME.exe"
	[ -z "$old" ] || printf '%s' "$old" >"$w/GAME.exe"
	(cd "$w" && strace -qq -f -y -o "$work/trace" -e trace="$calls" "${opts[@]}" "$@" \
		"${launch[@]}" ./qeb2exe GAME.SRC >"$work/out" 2>"$work/err")
	st=$?
	grep -v '^strace: Requested path' "$work/err" >>"$work/out"
	return $st
}

# lines LOG [NAMES]: the calls that LOG records, one a line without the
# process number, of the names in NAMES (a regular expression) or of any.
lines() {
	sed -E 's/^[0-9]+ +//' "$1" | grep -E "^(${2:-[a-z0-9_]+})\("
}

# aims FILE: each call on FILE that the last traced run made, those of
# $around aside, as "NAME N": the N-th call of that name that strace
# traced, as -e inject's when= counts them, whatever else it traced.
aims() {
	local a skip=
	for a in $around; do
		skip+="|${a%%:*}"
	done
	lines "$work/trace" | awk -v f="$1" -v skip="^(${skip#|})\$" '
		{ call = substr($0, 1, index($0, "(") - 1); n[call]++ }
		call ~ skip { next }
		index($0, "/" f ">") || index($0, "\"" f "\"") || index($0, "/" f "\"") { print call, n[call] }'
}

# made NAMES: how many calls of NAMES strace faulted in the last run.
made() {
	lines "$work/trace" "$1" | grep -c '(INJECTED)$'
}

# sweep FILE CALLS FAULT: FAULT in the N-th call on FILE, for each name of
# CALLS that a run with no fault makes there and each N it reaches.
sweep() {
	local file=$1 set=$2 fault=$3 plan call n st any=
	traced "$file" "$set"
	plan=$(aims "$file") # read whole before the runs below write the trace again
	while read -r call n; do
		[ -n "$call" ] || continue
		any=1
		traced "$file" "$call" -e inject="$call:$fault:when=$n"
		st=$?
		if [ "$(made "$call")" = 1 ]; then
			verdict "$call $fault #$n on $file" "$st" "$work/out"
		else
			bad "$call $fault #$n on $file: strace made no fault, the sweep needs re-aiming"
		fi
	done <<<"$plan"
	[ -n "$any" ] || bad "$set $fault on $file: the run makes no such call, the sweep needs re-aiming"
}

sweep GAME.exe close error=EIO
sweep GAME.exe $opens error=EACCES
around="$noclone $asplain" sweep GAME.exe fallocate error=ENOSPC
# A file the run created itself and found empty is not cut: the cut is
# made on an output that was there before, which a failed cut leaves as
# it was.
old='old output' sweep GAME.exe $ftruncate error=EIO
sweep GAME.exe flock error=ENOLCK # no locks there: the run goes on
sweep GAME.exe %%stat error=EIO
for f in qebbase.dat GAME.SRC; do
	sweep "$f" read error=EIO
	sweep "$f" read retval=0 # the file seems to end early
	sweep "$f" $lseek,%fstat error=EIO # the length comes from fstat
	sweep "$f" $opens error=ENOENT
done

# The program's own path: where following it fails, /proc has it; where
# that fails too, there is no folder to take a data file from.
sweep qeb2exe $readlinks error=EIO
traced - $readlinks -e inject=$readlinks:error=EIO
st=$?
# The sanitizers read /proc/self/exe too, and say so when that fails.
sed -i '/^==[0-9]*==WARNING: reading executable name failed/d' "$work/out"
if [ "$(made 'readlink(at)?')" -lt 1 ]; then
	bad "no own path: strace made no fault, the case needs re-aiming"
elif [ "$st" = 1 ] && said "$work/out" "$M_NODAT" && [ ! -e "$w/GAME.exe" ]; then
	pass=$((pass + 1))
else
	bad "no own path: exit $st, printed $(tr '\n' '|' <"$work/out")"
fi

# An existing output that cannot be cut, or judged at all, stays as it was.
for call in $ftruncate %fstat; do
	printf 'old output' >"$w/GAME.exe"
	(cd "$w" && strace -qq -o "$work/trace" -P GAME.exe -P "$w/GAME.exe" -e trace="$call" \
		-e inject="$call:error=EIO:when=1" "${launch[@]}" ./qeb2exe GAME.SRC >"$work/out" 2>/dev/null)
	st=$?
	if [ "$(made '[a-z0-9_]+')" != 1 ]; then
		bad "existing output, $call fails: strace made no fault, the case needs re-aiming"
	elif [ "$st" = 1 ] && said "$work/out" "$M_COMPILING$M_NOEXE" &&
		[ "$(cat "$w/GAME.exe")" = "old output" ]; then
		pass=$((pass + 1))
	else
		bad "existing output, $call fails: exit $st, printed $(cat "$work/out"), GAME.exe holds $(head -c 40 "$w/GAME.exe")"
	fi
done
rm -f "$w/GAME.exe"

# The output's name a hard link to the QEB file, and each fstat of the
# output failing in turn: a file that cannot be told apart from an input
# is never cut, so the QEB file stays whole whichever look fails.
cp "$w/GAME.SRC" "$work/qeb.keep"
hardlinked() {
	ln -f "$w/GAME.SRC" "$w/GAME.exe"
	(cd "$w" && strace -qq -o "$work/trace" -P GAME.exe -P "$w/GAME.exe" -e trace=%fstat "$@" \
		"${launch[@]}" ./qeb2exe GAME.SRC >"$work/out" 2>/dev/null)
}
hardlinked
for n in $(seq 1 "$(lines "$work/trace" | wc -l)"); do
	hardlinked -e inject="%fstat:error=EIO:when=$n"
	st=$?
	if [ "$(made '[a-z0-9_]+')" != 1 ]; then
		bad "output a link to the QEB file, fstat #$n fails: strace made no fault, the case needs re-aiming"
	elif [ "$st" = 1 ] && { said "$work/out" "$M_COMPILING$M_NOEXE" || said "$work/out" "$M_COMPILING$M_OVERQEB"; } &&
		cmp -s "$w/GAME.SRC" "$work/qeb.keep"; then
		pass=$((pass + 1))
	else
		bad "output a link to the QEB file, fstat #$n fails: exit $st, printed $(cat "$work/out"), GAME.SRC $(cmp -s "$w/GAME.SRC" "$work/qeb.keep" && echo whole || echo changed)"
	fi
done
rm -f "$w/GAME.exe"

# The copy inside the system: blocks shared (copy_file_range, where the
# file system can) or pages handed on through a pipe (splice). A fault
# there only ends that copy; the work buffer takes over and meets the
# fault itself if it is real: one that strace makes only once must not
# fail the run. A splice into the output that fails leaves bytes in the
# pipe, which are read again from the input. Each way is taken on every
# file system: splice with copy_file_range refused, copy_file_range with
# the file system said to be tmpfs. Every copy_file_range call writes the
# output, so one sweep there meets them all.
# Where blocks can be shared, a data file of whole blocks lets the QEB
# file's be shared too; one that ends mid-block sends it through the pipe.
# A clone that fails or whose positions cannot be moved leaves the copy
# to the other ways.
want=ok
around=$noclone sweep GAME.exe $fstatfs error=EIO
for d in 102400 "$datasize"; do
	head -c "$d" /dev/urandom >"$w/qebbase.dat"
	cat "$w/qebbase.dat" "$w/GAME.SRC" >"$work/want.exe"
	for fault in error=EIO error=ENOSPC retval=0; do
		for f in qebbase.dat GAME.SRC GAME.exe; do
			around="$noclone copy_file_range:error=EINVAL" sweep "$f" splice "$fault"
		done
		around="$noclone $asmemory" sweep GAME.exe copy_file_range "$fault"
	done
	sweep GAME.exe ioctl error=EIO
	sweep GAME.exe $lseek error=EIO
done
# Where the data file was cloned: the output's position moved past it,
# then neither the input's moved nor the output's back. The output holds
# the bytes all the same, and the run goes on past them.
both=(-P GAME.exe -P "$w/GAME.exe")
traced qebbase.dat "$lseek,ioctl" "${both[@]}"
k=$(lines "$work/trace" "$lseek|ioctl" | awk -v l="$lseek" '
	{ call = substr($0, 1, index($0, "(") - 1) }
	call == l { n++; if (cloned && ++after == 2) { print n; exit } }
	call == "ioctl" && / = 0$/ { cloned = 1 }')
if [ -n "$k" ]; then
	traced qebbase.dat "$lseek" "${both[@]}" -e inject="$lseek:error=EIO:when=$k..$((k + 1))"
	st=$?
	if [ "$(made "$lseek")" = 2 ]; then
		verdict "cloned, neither position moved again" "$st" "$work/out"
	else
		bad "cloned, neither position moved again: strace made $(made "$lseek") faults, not 2; the case needs re-aiming"
	fi
elif [ "$(stat -f -c %T "$w")" = xfs ]; then
	bad "no clone on xfs: the case of its positions needs re-aiming"
fi
# xfs made without sharing refuses a clone as unsupported: the copy then
# goes the plain way, reserved and piped, where copy_file_range would copy
# a whole input in one call that no signal is answered within.
if [ "$(stat -f -c %T "$w")" = xfs ]; then
	around=$noclone traced GAME.exe "$fstatfs,fallocate,splice,copy_file_range"
	verdict "xfs without sharing" $? "$work/out"
	if [ -z "$(lines "$work/trace" fallocate)" ] || [ -z "$(lines "$work/trace" splice)" ] ||
		[ -n "$(lines "$work/trace" copy_file_range)" ]; then
		bad "xfs without sharing: not reserved and piped: $(lines "$work/trace" | tr '\n' '|')"
	fi
fi
# A small output, the typical one: one copy_file_range an input and
# nothing asked of the file system, reserved or piped before; a fault
# there sends the rest through the work buffer.
cp "$w/GAME.SRC" "$work/qeb.big"
head -c 61440 /dev/urandom >"$w/qebbase.dat"
head -c 4096 /dev/urandom >"$w/GAME.SRC"
cat "$w/qebbase.dat" "$w/GAME.SRC" >"$work/want.exe"
traced - "$fstatfs,fallocate,pipe2,copy_file_range"
verdict "small output" $? "$work/out"
if [ -n "$(lines "$work/trace" "$fstatfs|fallocate|pipe2")" ] ||
	[ "$(lines "$work/trace" copy_file_range | grep -c ' = [1-9]')" != 2 ]; then
	bad "small output: not one copy_file_range an input alone: $(lines "$work/trace" | tr '\n' '|')"
fi
for fault in error=EIO error=ENOSPC retval=0; do
	for f in qebbase.dat GAME.SRC GAME.exe; do
		sweep "$f" copy_file_range "$fault"
	done
done
head -c "$datasize" /dev/urandom >"$w/qebbase.dat"
cp "$work/qeb.big" "$w/GAME.SRC"
cat "$w/qebbase.dat" "$w/GAME.SRC" >"$work/want.exe"
want=
# And the copy through the work buffer, where the system's copy refuses.
around=$nocopy
sweep GAME.exe write error=ENOSPC
sweep GAME.exe write error=EIO
sweep GAME.exe write retval=0
for f in qebbase.dat GAME.SRC; do
	sweep "$f" read error=EIO
	sweep "$f" read retval=0
	sweep "$f" $lseek,%fstat error=EIO
done
around=
# Without a pipe the work buffer copies everything.
around=copy_file_range:error=EINVAL traced - pipe2 -e inject=pipe2:error=EMFILE
st=$?
if [ "$(made pipe2)" -ge 1 ]; then
	want=ok verdict "no pipe" $st "$work/out"
else
	bad "no pipe: strace made no fault, the case needs re-aiming"
fi

# Standard output appended to the QEB file, or to a log, while each look
# at standard output itself (each fstat of handle 1, as a run beforehand
# shows them) fails in turn: where standard output goes cannot be told,
# so the run refuses, with no output made, and puts nothing into the QEB
# file; only the output's own check may still print its refusal there.
# Under an emulator strace sees the emulator's own calls, whose looks at
# handle 1 are not the program's: the case is left to the native runs.
cp "$w/GAME.SRC" "$work/qeb.keep"
[ ${#launch[@]} = 0 ] && tos="GAME.SRC LOG.TXT" || { tos=; echo "note: emulated: the looks at handle 1 are not failed"; }
for to in $tos; do
	: >"$w/LOG.TXT"
	(cd "$w" && strace -qq -y -o "$work/trace" -e trace=%fstat ./qeb2exe GAME.SRC >>"$to" 2>/dev/null)
	cp "$work/qeb.keep" "$w/GAME.SRC"
	rm -f "$w/GAME.exe"
	looks=$(lines "$work/trace" | awk '{ call = substr($0, 1, index($0, "(") - 1); n[call]++ }
		index($0, "(1<") { print call ":when=" n[call] }')
	[ -n "$looks" ] || bad "standard output to $to: the run never looks at handle 1, the case needs re-aiming"
	for at in $looks; do
		name="standard output to $to, ${at%%:*} #${at#*when=} of handle 1 fails"
		: >"$w/LOG.TXT"
		(cd "$w" && strace -qq -o "$work/trace" -e trace="${at%%:*}" -e inject="${at%%:*}:error=EIO:${at#*:}" \
			./qeb2exe GAME.SRC >>"$to" 2>"$work/err")
		st=$?
		cat "$w/LOG.TXT" "$work/err" >"$work/out"
		if [ "$(made '[a-z0-9_]+')" != 1 ]; then
			bad "$name: strace made no fault, the case needs re-aiming"
		elif [ "$st" = 1 ] && refused "$work/out" && [ ! -e "$w/GAME.exe" ] && cmp -s "$w/GAME.SRC" "$work/qeb.keep"; then
			pass=$((pass + 1))
		else
			bad "$name: exit $st, printed $(tr '\n' '|' <"$work/out"), GAME.SRC $(cmp -s "$w/GAME.SRC" "$work/qeb.keep" && echo whole || echo changed)"
		fi
		cp "$work/qeb.keep" "$w/GAME.SRC"
		rm -f "$w/GAME.exe"
	done
done
rm -f "$w/LOG.TXT"

# A call that a signal interrupts before it did anything fails with EINTR
# (strace makes it fail so, once); it is made again at once, the same call
# on the same file, and the run goes on. One case for each call the tool
# makes again.
# retried NAMES: in the last traced run, the first call of NAMES that was
# faulted is followed by the same call on the same file, its arguments
# alike but for what the call itself wrote and the result.
retried() {
	lines "$work/trace" "$1" |
		sed -E 's/"([^"\\]|\\.)*"/_/g; s/0x[0-9a-f]+/_/g; s/ = .*\(INJECTED\)$/ INJECTED/; s/ = .*//' |
		awk '/ INJECTED$/ { sub(/ INJECTED$/, ""); want = $0; next }
			want != "" { found = $0 == want; exit } END { exit !found }'
}
# eintr FILE CALLS [AROUND]: the first call of CALLS on FILE interrupted.
eintr() {
	local file=$1 set=$2 st
	around=${3:-} traced "$file" "$set" -e inject="$set:error=EINTR:when=1"
	st=$?
	if [ "$(made "${set//,/|}")" != 1 ]; then
		bad "$set on $file interrupted: strace made no fault, the case needs re-aiming"
	elif ! retried "${set//,/|}"; then
		bad "$set on $file interrupted: not made again at once: $(lines "$work/trace" "${set//,/|}" | head -3 | tr '\n' '|')"
	else
		want=ok verdict "$set on $file interrupted" "$st" "$work/out"
	fi
}
eintr GAME.SRC $opens
eintr GAME.SRC read
old='old output' eintr GAME.exe $ftruncate
eintr GAME.exe write "$nocopy"
eintr qebbase.dat splice "$noclone copy_file_range:error=EINVAL"
eintr GAME.exe copy_file_range "$noclone $asmemory"
eintr GAME.exe ioctl
eintr "$work/out" write # the message

# start FOLDER TOOL STRACE-ARGS...: starts TOOL GAME.SRC in FOLDER under
# strace, in the background (its pid in $bg); strace logs to FOLDER/TOOL.trace,
# the tool to FOLDER/TOOL.out.
start() {
	local dir=$1 tool=$2
	shift 2
	(cd "$dir" && ulimit -c 0 && exec strace -qq -y -o "$dir/$tool.trace" "$@" \
		"${launch[@]}" "./$tool" GAME.SRC >"$dir/$tool.out" 2>/dev/null) &
	bg=$!
}

# go PID: the stopped run that strace PID traces goes on.
go() {
	kill -CONT "$(tracee "$1")"
}

# A copy of the sweep folder for one case run alongside the others.
copyof() {
	rm -rf "$1" && mkdir "$1" && cp "$w/qeb2exe" "$1/$2" && cp "$w/qebbase.dat" "$w/GAME.SRC" "$1/"
}

# midcopy DIR TOOL: strace's options, in $hold, that stop TOOL in DIR once
# its first call that puts bytes into the output is done.
midcopy() {
	stopnear "$1" "$2" after "$fills" GAME.exe
	rm -f "$1/GAME.exe"
}

# Races on the output's name, made certain by stopping the run at a call
# while another process swaps the name.
# 1. The name becomes a link to the QEB file while the output is being
#    opened: the opened file is recognised as the QEB file and left alone.
r=$work/race1
copyof "$r" qr1-$$
printf 'old' >"$r/GAME.exe"
stopnear "$r" qr1-$$ before "${opens//,/|}" GAME.exe
printf 'old' >"$r/GAME.exe"
start "$r" qr1-$$ "${hold[@]}"
waitstop "$r/qr1-$$.trace" $bg
ln -sfn GAME.SRC "$r/GAME.exe"
go $bg
wait $bg
st=$?
if ! heldat "$r/qr1-$$.trace" before "${opens//,/|}" GAME.exe; then
	bad "name swapped at the open: the run was not stopped before it opened the output, the case needs re-aiming"
elif [ "$st" = 1 ] && cmp -s "$r/GAME.SRC" "$w/GAME.SRC" && said "$r/qr1-$$.out" "$M_COMPILING$M_OVERQEB"; then
	pass=$((pass + 1))
else
	bad "name swapped at the open: exit $st, printed $(cat "$r/qr1-$$.out"), QEB file $(stat -c %s "$r/GAME.SRC") bytes"
fi
# 2. Mid-copy the output is moved away and its name made a link to the QEB
#    file, then the run is ended: the clean-up empties the file it wrote,
#    under its new name, and neither follows nor removes the link.
r=$work/race2
copyof "$r" qr2-$$
midcopy "$r" qr2-$$
start "$r" qr2-$$ "${hold[@]}"
waitstop "$r/qr2-$$.trace" $bg
mv "$r/GAME.exe" "$r/MOVED" && ln -s GAME.SRC "$r/GAME.exe"
tkill "$(tracee $bg)" 15
go $bg
{ wait $bg; } 2>/dev/null
if ! heldat "$r/qr2-$$.trace" after "$fills" GAME.exe; then
	bad "name swapped mid-copy: the run was not stopped mid-copy, the case needs re-aiming"
elif cmp -s "$r/GAME.SRC" "$w/GAME.SRC" && [ -L "$r/GAME.exe" ] && [ ! -s "$r/MOVED" ]; then
	pass=$((pass + 1))
else
	bad "name swapped mid-copy: QEB file $(stat -c %s "$r/GAME.SRC") bytes, $(ls -l "$r" | tr '\n' '|')"
fi
# 3. A second run while the first is writing is refused, and the first
#    still ends with the right bytes.
r=$work/race3
copyof "$r" qr3-$$
midcopy "$r" qr3-$$
start "$r" qr3-$$ "${hold[@]}"
waitstop "$r/qr3-$$.trace" $bg
got=$(cd "$r" && "${launch[@]}" ./qr3-$$ GAME.SRC)
st=$?
go $bg
wait $bg
st1=$?
if ! heldat "$r/qr3-$$.trace" after "$fills" GAME.exe; then
	bad "two runs: the first was not stopped mid-copy, the case needs re-aiming"
elif [ "$st" = 1 ] && [ "$got" = "$(printf "$M_COMPILING$M_BUSY")" ] &&
	[ "$st1" = 0 ] && cmp -s "$r/GAME.exe" "$work/want.exe"; then
	pass=$((pass + 1))
else
	bad "two runs: second exit $st printed $got; first exit $st1, $(cat "$r/qr3-$$.out")"
fi
# 4. A run that opened the file another run is writing is stopped before
#    its lock while the other run is ended and removes the file. The lock
#    then goes through on a file that no longer has the name: the run must
#    see that and start again on a new file, or refuse. It must never say
#    "Done" about the removed file.
r=$work/race4
copyof "$r" qra-$$
cp "$w/qeb2exe" "$r/qrb-$$"
midcopy "$r" qra-$$
start "$r" qra-$$ "${hold[@]}"
a=$bg
waitstop "$r/qra-$$.trace" $a
stopnear "$r" qrb-$$ before flock GAME.exe
start "$r" qrb-$$ "${hold[@]}"
b=$bg
waitstop "$r/qrb-$$.trace" $b
tkill "$(tracee $a)" 15
go $a
{ wait $a; } 2>/dev/null
sta=$?
go $b
wait $b
st=$?
if ! heldat "$r/qra-$$.trace" after "$fills" GAME.exe || ! heldat "$r/qrb-$$.trace" before flock GAME.exe ||
	[ "$sta" -le 128 ]; then
	bad "lock taken after the file went: the first run (exit $sta) was not stopped mid-copy and ended while the second was stopped before its lock, the case needs re-aiming"
elif [ "$st" = 0 ] && said "$r/qrb-$$.out" "$M_COMPILING$M_DONE" && cmp -s "$r/GAME.exe" "$work/want.exe"; then
	pass=$((pass + 1))
elif [ "$st" = 1 ] && said "$r/qrb-$$.out" "$M_COMPILING$M_BUSY"; then
	pass=$((pass + 1))
else
	bad "lock taken after the file went: exit $st, printed $(tr '\n' '|' <"$r/qrb-$$.out"), output $(ls -l "$r/GAME.exe" 2>&1)"
fi

# An input cut short after it was measured, while the run is stopped
# before the call that moves its bytes: the copy ends early and the run
# reports the input. That call is the second of read, splice,
# copy_file_range and a clone on the input (the first is the one-byte
# read that looked into the file), whichever the copy takes.
moves='read|splice|copy_file_range|ioctl'
for c in "qebbase.dat:$M_NODAT" "GAME.SRC:$M_NOQEB"; do
	r=$work/shrink
	copyof "$r" qk-$$
	f=${c%%:*}
	stopnear "$r" qk-$$ before "$moves" "$f" 2
	rm -f "$r/GAME.exe"
	start "$r" qk-$$ "${hold[@]}"
	waitstop "$r/qk-$$.trace" $bg
	truncate -s 1000 "$r/$f"
	go $bg
	wait $bg
	st=$?
	if ! heldat "$r/qk-$$.trace" before "$moves" "$f" 2; then
		bad "$f shrinks mid-copy: the run was not stopped before the copy from it, the case needs re-aiming"
	elif [ "$st" = 1 ] && [ ! -e "$r/GAME.exe" ] && said "$r/qk-$$.out" "$M_COMPILING${c#*:}"; then
		pass=$((pass + 1))
	else
		bad "$f shrinks mid-copy: exit $st, printed $(cat "$r/qk-$$.out"), output left: $([ -e "$r/GAME.exe" ] && echo yes || echo no)"
	fi
done

# Permissions, as a user that root's rights do not cover.
as=()
if [ "$(id -u)" = 0 ]; then
	if command -v setpriv >/dev/null; then
		as=(setpriv --reuid=65534 --regid=65534 --clear-groups)
	else
		skipped "setpriv missing, the permission cases did not run"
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
		local st
		"${as[@]}" "${launch[@]}" "$p/bin/qeb2exe" "$3" >"$work/out"
		st=$?
		if [ "$st" = 1 ] && said "$work/out" "$2"; then
			pass=$((pass + 1))
		else
			bad "$1: exit $st, printed $(cat "$work/out")"
		fi
	}
	perm "unreadable QEB file" "$M_NOQEB" "$p/rw/SECRET.SRC"
	perm "folder without write access" "$M_COMPILING$M_NOEXE" "$p/ro/GAME.SRC"
	perm "read-only output" "$M_COMPILING$M_NOEXE" "$p/rw/OLD.SRC"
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
	"${ns[@]}" bash -c '
		mount -t tmpfs -o size=128k none "$1" || exit 99
		cp "$2" "$1/GAME.SRC"
		cd "$1" && "${@:3}" GAME.SRC
		echo "status $?"
		ls
		cmp -s GAME.SRC "$2" && echo intact' _ "$d" "$work/full.src" "${launch[@]}" "$w/qeb2exe" >"$work/out"
	if said "$work/out" "$M_COMPILING${M_NOEXE}status 1\nGAME.SRC\nintact\n"; then
		pass=$((pass + 1))
	else
		bad "full tmpfs: $(cat "$work/out")"
	fi
else
	skipped "no mount namespace here, the full-disk case did not run"
fi

# The tool and its data file on another file system, as an installed
# tool's are, and the output on xfs: the data file's clone is refused as
# crossing file systems, and the output is taken for a sharing one by its
# file system's name. The QEB file's clone then refused as unsupported
# (xfs made without sharing) sends the rest the plain way, reserved.
if [ "$(stat -f -c %T "$w")" = xfs ] && "${ns[@]}" true 2>/dev/null; then
	o=$work/elsewhere
	mkdir "$o"
	rm -f "$w/GAME.exe"
	"${ns[@]}" bash -c '
		mount -t tmpfs -o size=256m none "$1" || exit 99
		cp "$2/qeb2exe" "$2/qebbase.dat" "$1/" && cd "$2" &&
			exec strace -qq -f -o "$3" -e trace=ioctl,fallocate,splice \
				-e inject=ioctl:error=EOPNOTSUPP:when=2 "${@:4}" "$1/qeb2exe" GAME.SRC' \
		_ "$o" "$w" "$work/trace" "${launch[@]}" >"$work/out" 2>/dev/null
	st=$?
	if [ "$st" = 99 ]; then
		skipped "no tmpfs in a mount namespace, the data file elsewhere did not run"
	elif [ "$(lines "$work/trace" ioctl | grep -c 'EXDEV')" != 1 ] || [ "$(made ioctl)" != 1 ]; then
		bad "data file elsewhere: not one clone across file systems, then one refused: $(lines "$work/trace" ioctl | tr '\n' '|')"
	elif [ -z "$(lines "$work/trace" fallocate)" ]; then
		bad "data file elsewhere, xfs without sharing: not reserved: $(lines "$work/trace" | tr '\n' '|')"
	else
		want=ok verdict "data file elsewhere, xfs without sharing" "$st" "$work/out"
	fi
fi

[ -n "${KEEP:-}" ] && cp -r "$work" "$KEEP"
report faults
