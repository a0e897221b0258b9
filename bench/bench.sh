#!/bin/bash
# Times qeb2exe against what a user would run instead,
#     cat qebbase.dat GAME.SRC > GAME.exe
# and against the floor, bench/floor.c: the least one process can do for
# the job (the same opens, a plain copy inside the kernel, no checks),
# built static, with musl where musl-tools is there. Files in page cache,
# on each file system the copy treats in its own way. As root, with no WORK_DIR, it mounts a tmpfs and loop-mounted ext4
# and xfs images of its own in a temporary folder (a file system that
# cannot be had is reported as skipped) and unmounts them afterwards;
# otherwise it measures in WORK_DIR alone. The output is removed before
# every run of each command, or, in the "existing output" case, replaced
# by one of the same size. Rounds rotate which command goes first; each
# figure is the median of all runs. Peak memory is each program's own
# (VmHWM, read as it exits by bench/peak.c, which traces it), beside that
# of a static program that does nothing (bench/nothing.c) and of cat.
# Needs hyperfine and python3 (Debian packages hyperfine, python3;
# xfsprogs for the xfs image).
# Usage: bench/bench.sh [BUILD_DIR] [WORK_DIR]; with TYPICAL=1 in the
# environment, the typical cases alone.
set -eu
tool=$(realpath "${1:-build}/qeb2exe")
mnt=
floor=$(dirname "$tool")/bench-floor
nothing=$(dirname "$tool")/bench-nothing
peak=$(dirname "$tool")/bench-peak
cc=$(command -v musl-gcc || command -v cc)
"$cc" -static -O2 -s -o "$floor" "$(dirname "$0")/floor.c"
"$cc" -static -O2 -s -o "$nothing" "$(dirname "$0")/nothing.c"
cc -O2 -o "$peak" "$(dirname "$0")/peak.c"

# medians JSON...: the median time of qeb2exe, the floor and cat over
# all the files, and qeb2exe's over the floor's and over cat's.
medians() {
	python3 - "$@" <<'PY'
import json, statistics, sys
runs = {}
for f in sys.argv[1:]:
    for r in json.load(open(f))["results"]:
        c = r["command"]
        who = "tool" if "qeb2exe" in c else "floor" if "floor" in c else "cat"
        runs.setdefault(who, []).extend(r["times"])
q, f, c = (statistics.median(runs[w]) for w in ("tool", "floor", "cat"))
print(f"{q * 1000:.3f} {f * 1000:.3f} {c * 1000:.3f} {q / f:.2f} {q / c:.2f}")
PY
}

# rss COMMAND...: the command's own largest peak memory in KiB over five
# runs, read as it exits.
rss() {
	local best=0 k
	for _ in 1 2 3 4 5; do
		rm -f GAME.exe cat.out
		k=$("$peak" "$@" 2>&1 >cat.out | tail -n 1)
		k=${k%% *}
		[ "$k" -gt "$best" ] && best=$k
	done
	echo "$best"
}

# bench FS NAME LABEL DATA_BYTES QEB_BYTES ROUNDS RUNS fresh|existing [ENV...]
bench() {
	local fs=$1 name=$2 label=$3 d=$4 q=$5 rounds=$6 runs=$7 how=$8 r
	shift 8
	[ "$(stat -c %s qebbase.dat 2>/dev/null)" = "$d" ] || head -c "$d" /dev/urandom >qebbase.dat
	[ "$(stat -c %s GAME.SRC 2>/dev/null)" = "$q" ] || head -c "$q" /dev/urandom >GAME.SRC
	sync
	cat qebbase.dat GAME.SRC >/dev/null # into page cache
	local cmds preps opts k
	if [ "$how" = existing ]; then
		# hyperfine would cut cat's output before the clock starts: a
		# shell cuts it inside the timed run, and all three get a shell.
		cmds=("sh -c 'exec cat qebbase.dat GAME.SRC >cat.out'"
			"sh -c 'exec ./floor qebbase.dat GAME.SRC floor.out'"
			"sh -c 'exec ./qeb2exe GAME.SRC >/dev/null'")
		cat qebbase.dat GAME.SRC >old.exe
		sync
		preps=('cp old.exe cat.out' 'cp old.exe floor.out' 'cp old.exe GAME.exe')
		opts=(--output=null)
	else
		cmds=("cat qebbase.dat GAME.SRC" "./floor qebbase.dat GAME.SRC floor.out" "./qeb2exe GAME.SRC")
		preps=('rm -f GAME.exe cat.out floor.out')
		preps+=("${preps[0]}" "${preps[0]}")
		opts=(--output=./cat.out)
	fi
	for r in $(seq "$rounds"); do
		local pre=() run=()
		for k in $(((r + 1) % 3)) $(((r + 2) % 3)) $((r % 3)); do
			pre+=(--prepare "${preps[k]}")
			run+=("${cmds[k]}")
		done
		env "$@" hyperfine -N -w 2 -r "$runs" "${opts[@]}" "${pre[@]}" --export-json "round$r.json" \
			--style none "${run[@]}" >/dev/null 2>&1
	done
	read -r tq tf tc rf ratio < <(medians round*.json)
	rm -f round*.json old.exe
	local mq mn mc
	mq=$(env "$@" peak="$peak" bash -c "$(declare -f rss); rss ./qeb2exe GAME.SRC")
	mn=$(env "$@" peak="$peak" bash -c "$(declare -f rss); rss ./nothing")
	mc=$(env "$@" peak="$peak" bash -c "$(declare -f rss); rss cat qebbase.dat GAME.SRC")
	printf '| %s | %s | %s | %s ms | %s ms | %s ms | %s | %s | %s KiB | %s KiB | %s KiB |\n' \
		"$fs" "$name" "$label" "$tq" "$tf" "$tc" "$rf" "$ratio" "$mq" "$mn" "$mc"
}

# cases FS: every case, in the current folder.
cases() {
	local fs=$1
	cp "$tool" ./qeb2exe
	cp "$floor" ./floor
	cp "$nothing" ./nothing
	bench "$fs" "typical: 60 KB + 4 KB" "LANG=C.UTF-8" 61440 4096 6 100 fresh LANG=C.UTF-8
	bench "$fs" "typical: 60 KB + 4 KB" "LANG unset" 61440 4096 6 100 fresh -u LANG -u LC_ALL
	[ -n "${TYPICAL:-}" ] || large "$fs"
	rm -f qebbase.dat GAME.SRC GAME.exe cat.out floor.out qeb2exe floor nothing
}

# large FS: the middle and large cases.
large() {
	local fs=$1
	bench "$fs" "middle: 60 KB + 10 MB" "LANG=C.UTF-8" 61440 10485760 6 30 fresh LANG=C.UTF-8
	bench "$fs" "large: 100 KB + 1 GiB" "LANG=C.UTF-8" 102400 1073741824 4 4 fresh LANG=C.UTF-8
	# A data file that ends mid-block: no file system can share the
	# QEB file's blocks then.
	bench "$fs" "large, data file ending mid-block: 100000 B + 1 GiB" "LANG=C.UTF-8" 100000 1073741824 4 4 fresh LANG=C.UTF-8
	bench "$fs" "existing output: 100 KB + 1 GiB" "LANG=C.UTF-8" 102400 1073741824 4 4 existing LANG=C.UTF-8
}

# mount KIND DIR: a new file system of that kind on DIR. The images are
# sparse and large, so that neither runs short of room, and ext4's tables
# are written at once instead of in the background during the runs.
mountfs() {
	local kind=$1 dir=$2 img=$mnt/$1.img
	mkdir "$dir"
	case $kind in
	tmpfs) mount -t tmpfs -o size=8g none "$dir" ;;
	ext4)
		truncate -s 16G "$img" &&
			mkfs.ext4 -q -F -E lazy_itable_init=0,lazy_journal_init=0 "$img" &&
			mount -o loop "$img" "$dir"
		;;
	xfs)
		command -v mkfs.xfs >/dev/null && truncate -s 16G "$img" &&
			mkfs.xfs -q -f "$img" && mount -o loop "$img" "$dir"
		;;
	esac
}

unmountall() {
	local d
	for d in "$mnt"/*/; do
		if mountpoint -q "$d"; then umount "$d" || umount -l "$d"; fi
	done
	rm -rf "$mnt"
}

echo "| file system | case | environment | qeb2exe | floor | cat | / floor | / cat | qeb2exe peak | do-nothing peak | cat peak |"
echo "|---|---|---|---|---|---|---|---|---|---|---|"
if [ $# -ge 2 ] || [ "$(id -u)" != 0 ]; then
	work=${2:-$(dirname "$tool")/bench-work}
	mkdir -p "$work"
	cd "$work"
	trap 'rm -f GAME.exe cat.out floor.out old.exe round*.json' EXIT
	cases "$(stat -f -c %T .)"
	exit 0
fi
mnt=$(mktemp -d)
trap 'cd /; unmountall' EXIT
for kind in ext4 xfs tmpfs; do
	if ! mountfs "$kind" "$mnt/$kind" >/dev/null 2>&1; then
		echo "| $kind | skipped: cannot be mounted here | | | | | | | | | |"
		continue
	fi
	(cd "$mnt/$kind" && cases "$kind")
	umount "$mnt/$kind"
done
