#!/bin/bash
# Times qeb2exe against what a user would run instead,
#     cat qebbase.dat GAME.SRC > GAME.exe
# on files in page cache, on each file system the copy treats in its own
# way. As root, with no WORK_DIR, it mounts a tmpfs and loop-mounted ext4
# and xfs images of its own in a temporary folder (a file system that
# cannot be had is reported as skipped) and unmounts them afterwards;
# otherwise it measures in WORK_DIR alone. The output is removed before
# every run of either command, or, in the "existing output" case, replaced
# by one of the same size. Rounds alternate which command goes first; each
# figure is the median of all runs. Peak RSS comes from /usr/bin/time.
# Needs hyperfine, python3 and /usr/bin/time (Debian packages hyperfine,
# python3, time; xfsprogs for the xfs image).
# Usage: bench/bench.sh [BUILD_DIR] [WORK_DIR]
set -eu
tool=$(realpath "${1:-build}/qeb2exe")
mnt=

# medians JSON...: the median time of each command over all the files.
medians() {
	python3 - "$@" <<'PY'
import json, statistics, sys
runs = {}
for f in sys.argv[1:]:
    for r in json.load(open(f))["results"]:
        who = "tool" if "qeb2exe" in r["command"] else "cat"
        runs.setdefault(who, []).extend(r["times"])
q = statistics.median(runs["tool"])
c = statistics.median(runs["cat"])
print(f"{q * 1000:.3f} {c * 1000:.3f} {q / c:.2f}")
PY
}

# rss COMMAND...: the largest peak RSS in KiB over five runs.
rss() {
	local best=0 k
	for _ in 1 2 3 4 5; do
		rm -f GAME.exe cat.out
		k=$(/usr/bin/time -f %M "$@" 2>&1 >cat.out | tail -n 1)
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
	local a="cat qebbase.dat GAME.SRC" b="./qeb2exe GAME.SRC" pa pb opts
	if [ "$how" = existing ]; then
		# hyperfine would cut cat's output before the clock starts: a
		# shell cuts it inside the timed run, and both get a shell.
		a="sh -c 'exec cat qebbase.dat GAME.SRC >cat.out'"
		b="sh -c 'exec ./qeb2exe GAME.SRC >/dev/null'"
		cat qebbase.dat GAME.SRC >old.exe
		sync
		pa='cp old.exe cat.out' pb='cp old.exe GAME.exe'
		opts=(--output=null)
	else
		pa='rm -f GAME.exe cat.out' pb=$pa
		opts=(--output=./cat.out)
	fi
	for r in $(seq "$rounds"); do
		local first=$a second=$b p1=$pa p2=$pb
		[ $((r % 2)) = 0 ] && first=$b second=$a p1=$pb p2=$pa
		env "$@" hyperfine -N -w 2 -r "$runs" "${opts[@]}" --prepare "$p1" --prepare "$p2" \
			--export-json "round$r.json" --style none "$first" "$second" >/dev/null 2>&1
	done
	read -r tq tc ratio < <(medians round*.json)
	rm -f round*.json old.exe
	local mq mc
	mq=$(env "$@" bash -c "$(declare -f rss); rss ./qeb2exe GAME.SRC")
	mc=$(env "$@" bash -c "$(declare -f rss); rss cat qebbase.dat GAME.SRC")
	printf '| %s | %s | %s | %s ms | %s ms | %s | %s KiB | %s KiB |\n' \
		"$fs" "$name" "$label" "$tq" "$tc" "$ratio" "$mq" "$mc"
}

# cases FS: every case, in the current folder.
cases() {
	local fs=$1
	cp "$tool" ./qeb2exe
	bench "$fs" "typical: 60 KB + 4 KB" "LANG=C.UTF-8" 61440 4096 6 100 fresh LANG=C.UTF-8
	bench "$fs" "typical: 60 KB + 4 KB" "LANG unset" 61440 4096 6 100 fresh -u LANG -u LC_ALL
	bench "$fs" "middle: 60 KB + 10 MB" "LANG=C.UTF-8" 61440 10485760 6 30 fresh LANG=C.UTF-8
	bench "$fs" "large: 100 KB + 1 GiB" "LANG=C.UTF-8" 102400 1073741824 4 4 fresh LANG=C.UTF-8
	# A data file that ends mid-block: no file system can share the
	# QEB file's blocks then.
	bench "$fs" "large, data file ending mid-block: 100000 B + 1 GiB" "LANG=C.UTF-8" 100000 1073741824 4 4 fresh LANG=C.UTF-8
	bench "$fs" "existing output: 100 KB + 1 GiB" "LANG=C.UTF-8" 102400 1073741824 4 4 existing LANG=C.UTF-8
	rm -f qebbase.dat GAME.SRC GAME.exe cat.out qeb2exe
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

echo "| file system | case | environment | qeb2exe | cat | ratio | qeb2exe RSS | cat RSS |"
echo "|---|---|---|---|---|---|---|---|"
if [ $# -ge 2 ] || [ "$(id -u)" != 0 ]; then
	work=${2:-$(dirname "$tool")/bench-work}
	mkdir -p "$work"
	cd "$work"
	trap 'rm -f GAME.exe cat.out old.exe round*.json' EXIT
	cases "$(stat -f -c %T .)"
	exit 0
fi
mnt=$(mktemp -d)
trap 'cd /; unmountall' EXIT
for kind in ext4 xfs tmpfs; do
	if ! mountfs "$kind" "$mnt/$kind" >/dev/null 2>&1; then
		echo "| $kind | skipped: cannot be mounted here | | | | | | |"
		continue
	fi
	(cd "$mnt/$kind" && cases "$kind")
	umount "$mnt/$kind"
done
