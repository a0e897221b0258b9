#!/bin/bash
# Times the DOS tool in emulated time, under DOSBox (core=normal,
# cycles=fixed 3000), against LOOP.COM (bench/dosloop.asm), the least an
# 8086 program does for the job: one 32000-byte buffer, one read and one
# write a block. TIMER.COM (bench/dostimer.asm) reads the PIT around one
# EXEC of each run. The data file is 61440 bytes; the outputs are 64 KiB,
# 1 MiB and 8 MiB, each removed before every run, each program in a
# folder of its own, messages to a file. Rounds rotate which program goes
# first. DOSBox ends its stretch of emulation between two timer or video
# events at every long read or write, so a run's time depends on where
# among those events it starts: each figure is the median of all rounds,
# with the lowest and highest. One more run of each program at 64 KiB under
# the call recorder (tests/inject.asm) counts its DOS calls, the exit
# included.
# Usage: bench/dosbench.sh [BUILD_DIR] [NAME=DIR...]: the programs timed
# are DIR/QEB2EXE.EXE, by default qeb2exe=BUILD_DIR/dos and
# reference=BUILD_DIR/dosref. ROUNDS in the environment (default 21).
# Needs dosbox, nasm and python3.
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-build}")
shift || true
progs=("$@")
[ ${#progs[@]} -gt 0 ] || progs=("qeb2exe=$build/dos" "reference=$build/dosref")
rounds=${ROUNDS:-21}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
c=$work/c
mkdir -p "$c/R" "$work/home"
for f in TIMER:dostimer LOOP:dosloop; do
	nasm -f bin -w+error -I"$src/bench/" -o "$c/${f%%:*}.COM" "$src/bench/${f#*:}.asm"
done
nasm -f bin -w+error -o "$c/INJECT.COM" "$src/tests/inject.asm"
DATA=61440
SIZES="65536 1048576 8388608"
head -c $DATA /dev/urandom >"$work/dat"
k=0
for s in $SIZES; do
	k=$((k + 1))
	head -c $((s - DATA)) /dev/urandom >"$work/S$k.SRC"
done
# Program 0 is the loop; program i the i-th tool, in C:\Ti with the data
# file; each runs size k in C:\Pi_k.
names=(loop)
i=0
for p in "${progs[@]}"; do
	i=$((i + 1))
	names+=("${p%%=*}")
	mkdir "$c/T$i"
	cp "${p#*=}/QEB2EXE.EXE" "$c/T$i/"
	cp "$work/dat" "$c/T$i/QEBBASE.DAT"
done
cp "$work/dat" "$c/QEBBASE.DAT"
np=${#names[@]}

# command I K: program I's command line for size K, run in its folder.
command() {
	if [ "$1" = 0 ]; then
		printf 'C:\\LOOP.COM C:\\QEBBASE.DAT S%d.SRC S%d.EXE' "$2" "$2"
	else
		printf 'C:\\T%d\\QEB2EXE.EXE S%d.SRC' "$1" "$2"
	fi
}

# One session: every round, size and program.
bat=$c/RUN.BAT
: >"$bat"
for i in $(seq 0 $((np - 1))); do
	k=0
	for _ in $SIZES; do
		k=$((k + 1))
		mkdir "$c/P${i}_$k"
		ln "$work/S$k.SRC" "$c/P${i}_$k/S$k.SRC"
	done
done
for r in $(seq "$rounds"); do
	k=0
	for _ in $SIZES; do
		k=$((k + 1))
		for j in $(seq 0 $((np - 1))); do
			i=$(((j + r) % np))
			printf 'CD \\P%d_%d\r\nIF EXIST S%d.EXE DEL S%d.EXE\r\n' $i $k $k $k >>"$bat"
			printf 'C:\\TIMER.COM C:\\R\\%d_%d_%d.T %s > C:\\R\\%d_%d.OUT\r\n' \
				$i $k "$r" "$(command $i $k)" $i $k >>"$bat"
		done
	done
done
printf 'ECHO end > C:\\R\\END\r\n' >>"$bat"
printf '[cpu]\ncore=normal\ncycles=fixed 3000\n' >"$work/bench.conf"
rundos() {
	(cd "$work" && HOME=$work/home SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
		timeout 3000 dosbox -noconsole -conf "$work/bench.conf" -c "mount c $c" -c "c:" \
		-c "CALL RUN.BAT" -c exit >"$work/dosbox.log" 2>&1)
}
rundos
[ -f "$c/R/END" ] || { echo "the batch did not finish: $(tail -n 3 "$work/dosbox.log")"; exit 1; }

# Every run ended with 0 and, for the tools, said so; every output is
# the data file and the QEB file.
for i in $(seq 0 $((np - 1))); do
	k=0
	for _ in $SIZES; do
		k=$((k + 1))
		if cat "$c/R/${i}_${k}_"*.T | tr -d '\r' | grep -qv ' 0$'; then
			echo "${names[i]}: a run at size $k failed"; exit 1
		fi
		if ! cat "$work/dat" "$work/S$k.SRC" | cmp -s - "$c/P${i}_$k/S$k.EXE"; then
			echo "${names[i]}: the output at size $k is wrong"; exit 1
		fi
	done
done

# The calls: one recorded run of each program at the smallest size.
: >"$bat"
for i in $(seq 0 $((np - 1))); do
	printf 'C:\\INJECT.COM C:\\R\\%d.LOG R 0\r\nCD \\P%d_1\r\nDEL S1.EXE\r\n%s > NUL\r\n' \
		$i $i "$(command $i 1)" >>"$bat"
done
rundos

python3 - "$c/R" "$SIZES" "${names[@]}" <<'PY'
import glob, os, statistics, sys
r, sizes, names = sys.argv[1], sys.argv[2].split(), sys.argv[3:]
CLOCK = 1193182 / 1000  # PIT clocks a millisecond
def times(i, k):
    return sorted(int(open(f).read().split()[0]) for f in glob.glob(f"{r}/{i}_{k}_*.T"))
def label(s):
    s = int(s)
    return f"{s >> 20} MiB" if s >= 1 << 20 else f"{s >> 10} KiB"
def calls(i):
    try:
        return str(sum(1 for _ in open(f"{r}/{i}.LOG", "rb")))
    except OSError:
        return "?"
print("| output | program | DOS calls | emulated time | lowest-highest | / loop |")
print("|---|---|---|---|---|---|")
for k, s in enumerate(sizes, 1):
    base = statistics.median(times(0, k))
    for i, n in enumerate(names):
        t = times(i, k)
        m = statistics.median(t)
        print(f"| {label(s)} | {n} | {calls(i) if k == 1 else ''} | {m / CLOCK:.2f} ms "
              f"| {t[0] / CLOCK:.2f}-{t[-1] / CLOCK:.2f} ms | {m / base:.2f} |")
PY
