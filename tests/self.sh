#!/bin/bash
# The data file is the one beside the real program, however the program
# was started: by a relative path, from a folder named v1.0, through a
# link, a chain of relative links (40 of them, as many as the kernel
# follows), a link inside a linked folder, through PATH (past a file of
# that name that cannot run, and a folder). A data file in the current
# folder or beside a link is never taken, and where the program cannot
# find its own folder (PATH unset for a bare name, a memfd or a removed
# file) it says the data file is missing.
# Usage: self.sh TOOL [argv0|noproc]. With argv0, TOOL knows itself only
# by the name it was started by, looked up in PATH when bare. With noproc
# the cases run in a mount namespace with a tmpfs over /proc, as root or
# in a user namespace (skipped, 77, where neither can be had).
set -u
tool=$(realpath "$1")
mode=${2:-}
if [ "$mode" = noproc ] && [ -z "${QEB_NOPROC:-}" ]; then
	if [ "$(id -u)" = 0 ]; then ns=(unshare -m --propagation private); else ns=(unshare -Urm); fi
	if ! "${ns[@]}" true 2>/dev/null; then
		echo "SKIPPED: no mount namespace here, the cases without /proc did not run"
		exit 77
	fi
	exec "${ns[@]}" env QEB_NOPROC=1 bash -c \
		'mount -t tmpfs -o size=64k none /proc || exit 77; exec bash "$0" "$@"' "$0" "$@"
fi
. "$(dirname "$0")/lib.sh"

if [ "$mode" = noproc ] && [ -e /proc/self/exe ]; then
	bad "/proc is still there in the mount namespace"
fi

# The tree: t/bin holds the program and its data file, t/run is the
# current folder; every other data file is a decoy that must stay unused.
t=$work/t
mkdir -p "$t/bin" "$t/v1.0" "$t/links" "$t/chain" "$t/deep/b" "$t/noexec" "$t/nodir/qeb2exe" "$t/run"
cp "$tool" "$t/bin/qeb2exe"
printf 'MZrt\r\n\032\0' >"$t/bin/qebbase.dat"
cp "$tool" "$t/v1.0/qeb2exe"
printf 'MZv1' >"$t/v1.0/qebbase.dat"
ln -s "$t/bin/qeb2exe" "$t/links/qeb2exe"
ln -s ../links/qeb2exe "$t/chain/qeb2exe"
# Through the linked folder t/alias, "../../bin" leads from t/deep/b, the
# folder the link is really in, not from t/alias.
ln -s ../../bin/qeb2exe "$t/deep/b/qeb2exe"
ln -s deep/b "$t/alias"
cp "$tool" "$t/noexec/qeb2exe" && chmod 644 "$t/noexec/qeb2exe"
for d in run links chain deep/b noexec; do printf 'decoy' >"$t/$d/qebbase.dat"; done
cp "$tool" "$t/run/qeb2exe"
cd "$t/run" || exit 1
printf 'qeb' >GAME.SRC

# started NAME DATA COMMAND...: the run succeeds with DATA's bytes first.
started() {
	local name=$1 data=$2
	shift 2
	rm -f GAME.exe
	expect "$name" 0 "$M_COMPILING$M_DONE" "$@"
	holds "$name" GAME.exe "$data" GAME.SRC
}

D=$t/bin/qebbase.dat
started "started by a relative path" "$D" ../bin/qeb2exe GAME.SRC
started "started from a folder named v1.0" "$t/v1.0/qebbase.dat" ../v1.0/qeb2exe GAME.SRC
started "started through a link" "$D" "$t/links/qeb2exe" GAME.SRC
started "started through a chain of relative links" "$D" ../chain/qeb2exe GAME.SRC
started "started through a link in a linked folder" "$D" ../alias/qeb2exe GAME.SRC
started "started through PATH" "$D" env PATH="$t/bin:$PATH" qeb2exe GAME.SRC
started "started through PATH, to a link" "$D" env PATH="$t/links:$PATH" qeb2exe GAME.SRC
started "started through a relative folder in PATH" "$D" env PATH="../alias:$PATH" qeb2exe GAME.SRC
started "started through PATH, past what cannot run" "$D" \
	env PATH="$t/noexec:$t/nodir:$t/bin:$PATH" qeb2exe GAME.SRC

# A name the caller made up: Linux knows the path it started, a program
# that knows only that name looks for it in PATH, never in the current
# folder, and has no data file when it is in none.
rm -f GAME.exe
[ "$mode" = argv0 ] && want=1 msg=$M_NODAT || want=0 msg=$M_COMPILING$M_DONE
expect "started under a bare name found nowhere" "$want" "$msg" \
	env PATH="$t/nothing" /bin/bash -c 'exec -a qeb2exe "$0" GAME.SRC' "$t/bin/qeb2exe"
[ "$want" = 1 ] && [ -e GAME.exe ] && bad "started under a bare name found nowhere: an output was made"
started "started under a bare name found in PATH" "$D" \
	env PATH="$t/links" /bin/bash -c 'exec -a qeb2exe "$0" GAME.SRC' "$t/bin/qeb2exe"

# A chain of exactly as many links as the kernel follows (40), each
# relative to the one before, found to its end. On a busy machine the
# kernel's own walk of such a chain now and then gives up one short
# (ELOOP, which the shell reports before the program starts): only a
# start the kernel made counts, so such a refusal is tried again.
mkdir "$t/many"
ln -s ../bin/qeb2exe "$t/many/l40"
for i in $(seq 39 -1 1); do ln -s "l$((i + 1))" "$t/many/l$i"; done
for try in $(seq 1 50); do
	rm -f GAME.exe
	"$t/many/l1" GAME.SRC >"$work/out" 2>"$work/err" </dev/null
	st=$?
	[ $st = 126 ] && grep -q 'Too many levels of symbolic links' "$work/err" || break
done
judge "started through a chain of 40 links" $st 0 "$M_COMPILING$M_DONE"
holds "started through a chain of 40 links" GAME.exe "$D" GAME.SRC

# PATH unset: the shell found a bare name on a default path of its own,
# which it does not export, so that no one can say where. A copy in
# /usr/bin (a folder of the test's own bound over it in a mount namespace
# of its own), with a decoy beside it, stands where a default path would
# lead. A program that knows only that name has no data file then.
if [ "$(id -u)" = 0 ]; then ns=(unshare -m --propagation private); else ns=(unshare -Urm); fi
mkdir "$t/usrbin"
cp "$tool" "$t/usrbin/qeb2exe"
printf 'decoy' >"$t/usrbin/qebbase.dat"
rm -f GAME.exe
if ! "${ns[@]}" true 2>/dev/null; then
	echo "note: no mount namespace here, the case of PATH unset is left out"
elif [ "$mode" = argv0 ]; then
	expect "started under a bare name, PATH unset" 1 "$M_NODAT" "${ns[@]}" /bin/bash -c \
		'mount --bind "$1" /usr/bin && unset PATH && exec -a qeb2exe "$0" GAME.SRC' "$t/bin/qeb2exe" "$t/usrbin"
	[ -e GAME.exe ] && bad "started under a bare name, PATH unset: an output was made"
else
	started "started under a bare name, PATH unset" "$D" "${ns[@]}" /bin/bash -c \
		'mount --bind "$1" /usr/bin && unset PATH && exec -a qeb2exe "$0" GAME.SRC' "$t/bin/qeb2exe" "$t/usrbin"
fi

# Started through a handle on a file that has no folder: a memfd (which
# /proc names "/memfd:qeb2exe (deleted)"), or a file removed before the
# start with a decoy left in its folder. There is no folder to take a data
# file from, and none is looked for; strace's log, where there is strace,
# shows that no data file is opened at all.
if command -v python3 >/dev/null; then
	mkdir "$t/gone"
	printf 'decoy' >"$t/gone/qebbase.dat"
	fdstart='import os, sys
if sys.argv[1] == "memfd":
    fd = os.memfd_create("qeb2exe")
    os.write(fd, open(sys.argv[2], "rb").read())
else:
    fd = os.open(sys.argv[2], os.O_RDONLY)
    os.unlink(sys.argv[2])
os.execve(fd, ["qeb2exe"] + sys.argv[4:], {"PATH": sys.argv[3]})'
	for how in memfd removed; do
		name="started from a $how file"
		cp "$tool" "$t/gone/qeb2exe"
		rm -f GAME.exe
		expect "$name" 1 "$M_NODAT" python3 -c "$fdstart" "$how" "$t/gone/qeb2exe" "$t/nothing" GAME.SRC
		[ -e GAME.exe ] && bad "$name: an output was made"
		if command -v strace >/dev/null; then
			cp "$tool" "$t/gone/qeb2exe"
			strace -f -qq -o "$work/trace" -e trace=open,openat \
				python3 -c "$fdstart" "$how" "$t/gone/qeb2exe" "$t/nothing" GAME.SRC >/dev/null 2>&1
			grep -q 'qebbase\.dat' "$work/trace" && bad "$name: a data file was looked for: $(grep qebbase "$work/trace" | head -2)"
		fi
	done
else
	echo "note: python3 missing, the cases started from a memfd or a removed file are left out"
fi

# The program's folder renamed after it started, while strace holds its
# first call: the path it was started by leads nowhere now. Linux finds
# the new one in /proc; without /proc, or knowing only that path, there
# is no folder to take a data file from.
if command -v strace >/dev/null; then
	export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
	cp -r "$t/bin" "$t/move"
	rm -f GAME.exe
	# Stopped at its first open, however long the machine takes, until the
	# folder has moved. The log names the stopped process (-f), which is
	# let go by its number: without /proc nothing else can find it.
	# strace counts each call's name apart: only the name of the run's
	# first open, as a run beforehand shows, stops it, and only once.
	first=$(strace -qq -e trace=open,openat "$t/bin/qeb2exe" GAME.SRC 2>&1 >/dev/null |
		sed -nE 's/^(open|openat)\(.*/\1/p' | head -1)
	rm -f GAME.exe
	stop='^([0-9]+) +--- stopped by SIGSTOP ---$'
	strace -f -qq -o "$work/trace" -e trace="${first:-openat}" -e inject="${first:-openat}":signal=STOP:when=1 \
		"$t/move/qeb2exe" GAME.SRC >"$work/out" 2>"$work/err" &
	spid=$!
	waitstop "$work/trace" $spid
	mv "$t/move" "$t/moved"
	kill -CONT "$(sed -nE "s/$stop/\\1/p" "$work/trace" | head -1)" 2>/dev/null
	wait $spid
	st=$?
	if ! stopped "$work/trace"; then
		bad "folder renamed after the start: strace stopped no open, the case needs re-aiming"
	elif [ "$mode" = "" ]; then
		judge "folder renamed after the start" $st 0 "$M_COMPILING$M_DONE"
		holds "folder renamed after the start" GAME.exe "$t/moved/qebbase.dat" GAME.SRC
	else
		judge "folder renamed after the start" $st 1 "$M_NODAT"
		[ -e GAME.exe ] && bad "folder renamed after the start: an output was made"
	fi
else
	skipped "strace missing, the renamed folder case did not run"
fi

report "self${mode:+ ($mode)}"
