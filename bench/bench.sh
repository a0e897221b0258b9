#!/bin/bash
# Times qeb2exe against what a user would run instead,
#     cat qebbase.dat GAME.SRC > GAME.exe
# on files in page cache, the output removed before every run of either.
# Rounds alternate which command goes first; each figure is the median of
# all runs. Peak RSS comes from /usr/bin/time. Needs hyperfine, python3 and
# /usr/bin/time (Debian packages hyperfine, python3, time).
# Usage: bench/bench.sh [BUILD_DIR] [WORK_DIR]
set -eu
tool=$(realpath "${1:-build}/qeb2exe")
work=${2:-$(dirname "$tool")/bench-work}
mkdir -p "$work"
cd "$work"
cp "$tool" ./qeb2exe
trap 'rm -f GAME.exe cat.out round*.json' EXIT

# medians JSON...: the median time of each command over all the files.
medians() {
	python3 - "$@" <<'PY'
import json, statistics, sys
runs = {}
for f in sys.argv[1:]:
    for r in json.load(open(f))["results"]:
        runs.setdefault(r["command"].split()[0], []).extend(r["times"])
q = statistics.median(runs["./qeb2exe"])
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

# bench NAME LABEL DATA_BYTES QEB_BYTES ROUNDS RUNS [ENV...]
bench() {
	local name=$1 label=$2 d=$3 q=$4 rounds=$5 runs=$6 r
	shift 6
	[ "$(stat -c %s qebbase.dat 2>/dev/null)" = "$d" ] || head -c "$d" /dev/urandom >qebbase.dat
	[ "$(stat -c %s GAME.SRC 2>/dev/null)" = "$q" ] || head -c "$q" /dev/urandom >GAME.SRC
	cat qebbase.dat GAME.SRC >/dev/null # into page cache
	local a="cat qebbase.dat GAME.SRC" b="./qeb2exe GAME.SRC"
	for r in $(seq "$rounds"); do
		local first=$a second=$b
		[ $((r % 2)) = 0 ] && first=$b second=$a
		env "$@" hyperfine -N -w 2 -r "$runs" --output=./cat.out \
			--prepare 'rm -f GAME.exe cat.out' --export-json "round$r.json" \
			--style none "$first" "$second" >/dev/null 2>&1
	done
	read -r tq tc ratio < <(medians round*.json)
	rm -f round*.json
	local mq mc
	mq=$(env "$@" bash -c "$(declare -f rss); rss ./qeb2exe GAME.SRC")
	mc=$(env "$@" bash -c "$(declare -f rss); rss cat qebbase.dat GAME.SRC")
	printf '| %s | %s | %s ms | %s ms | %s | %s KiB | %s KiB |\n' \
		"$name" "$label" "$tq" "$tc" "$ratio" "$mq" "$mc"
}

echo "| case | environment | qeb2exe | cat | ratio | qeb2exe RSS | cat RSS |"
echo "|---|---|---|---|---|---|---|"
bench "typical: 60 KB + 4 KB" "LANG=C.UTF-8" 61440 4096 6 100 LANG=C.UTF-8
bench "typical: 60 KB + 4 KB" "LANG unset" 61440 4096 6 100 -u LANG -u LC_ALL
bench "large: 100 KB + 1 GiB" "LANG=C.UTF-8" 102400 1073741824 4 4 LANG=C.UTF-8
rm -f qebbase.dat GAME.SRC
