#!/bin/bash
# The Windows program under wine, in a wine prefix of its own: messages
# (CR LF), exit status and output bytes, compared exactly.
# Usage: win.sh BUILD/win. Exit 77 (skipped) without wine.
set -u
win=$(realpath "$1")
wine=$(command -v wine || command -v wine64 || true)
if [ -z "$wine" ]; then
	echo "SKIPPED: wine is not installed, the Windows tests did not run"
	exit 77
fi
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/cases.sh"
wineprefix
EOL=$'\r'
t=$work/t
# Holds a file as a run does, to stand for another run.
winhold
mkdir -p "$t/bin" "$t/run/sub" "$t/nodat" "$t/cases"
cp "$win/qeb2exe.exe" "$win/qebbase.dat" "$t/bin/"
cp "$win/qeb2exe.exe" "$t/nodat/"
cd "$t/run" || exit 1
Q=$t/bin/qeb2exe.exe
D=$t/bin/qebbase.dat
printf 'q' >ONE.SRC
printf 'q' >TWO.SRC
printf 'q' >sub/G.SRC
printf 'qeb' >SELF.EXE
printf 'q' >LINKED.SRC
ln LINKED.SRC LINKED.exe
printf 'q' >DAT.SRC
ln -s "$D" DAT.exe
printf 'q' >PIPE.SRC
mkfifo FIFO.SRC PIPE.exe
printf 'q' >BUSY.SRC
printf 'other' >BUSY.exe
head -c 100000 /dev/urandom >BIG.SRC
cp BIG.SRC LIM.SRC
printf 'old' >TARGET
ln -s TARGET LIM.exe
printf 'q' >"$t/bin/qeb2exe.SRC"

# The cases every platform shares, in a folder of their own.
cd "$t/cases" || exit 1
fixture .
kits "$t" "$Q" "$DATANAME"
while IFS="|" read -r name args which st msg out; do
	eval "set -- $args"
	m=RUN_$msg
	case $which in
	tool) tool=$Q d=$D ;;
	*) tool=$t/$which/qeb2exe.exe d=$t/$which/$DATANAME ;;
	esac
	expect "$name" "$st" "${!m}" "$wine" "$tool" "$@"
	checkcase . "$name" "$args" "$out" "$d"
done < <(cases)
cd "$t/run" || exit 1

expect "no wildcard expansion" 1 "$RUN_NOQEB" "$wine" "$Q" '*.SRC'
expect "backslash" 0 "$RUN_OK" "$wine" "$Q" 'sub\G.SRC'
holds "backslash" sub/G.exe "$D" sub/G.SRC
expect "drive prefix" 0 "$RUN_OK" "$wine" "$Q" Z:ONE.SRC
holds "drive prefix" ONE.exe "$D" ONE.SRC
expect "started by a Windows path" 0 "$RUN_OK" "$wine" "Z:${Q//\//\\}" TWO.SRC
holds "started by a Windows path" TWO.exe "$D" TWO.SRC
expect "same name, other case" 1 "$RUN_OVERQEB" "$wine" "$Q" self.exe
holds "same name, other case" SELF.EXE <(printf 'qeb')
expect "hard link" 1 "$RUN_OVERQEB" "$wine" "$Q" LINKED.SRC
expect "link to the data file" 1 "$RUN_OVERDAT" "$wine" "$Q" DAT.SRC
# Redirected by cmd, as a Windows user would; wine's handles for a Unix
# shell's redirection carry no file identity.
"$wine" cmd /c "$(printf 'Z:%s' "${Q//\//\\}") ONE.SRC > ONE.exe" >/dev/null 2>&1
[ "$(cat ONE.exe)" = "$(printf "$RUN_OVEROUT" | sed 's/$/\r/')" ] ||
	bad "stdout to the output: ONE.exe holds $(head -c 100 ONE.exe | od -An -c)"

# Standard output into an input, by cmd's >>: nothing goes into it, the
# reason goes to standard error (CR LF), and no output is made. From a
# Unix shell wine's handle says which file it is but not on which drive,
# which cannot be told apart from the input: refused all the same.
cp "$D" "$work/dat"
# into NAME MESSAGE COMMAND...: COMMAND leaves INTO.SRC and the data file
# as they were, makes no output and prints MESSAGE in CR LF to INTO.ERR.
into() {
	local name=$1 msg=$2
	shift 2
	printf 'q' >INTO.SRC
	"$@" >/dev/null 2>&1
	printf "$msg" | sed 's/$/\r/' >"$work/want"
	if [ "$(cat INTO.SRC)" = q ] && cmp -s "$D" "$work/dat" && cmp -s INTO.ERR "$work/want" && [ ! -e INTO.exe ]; then
		pass=$((pass + 1))
	else
		bad "$name: INTO.SRC holds $(head -c 60 INTO.SRC | od -An -c), stderr $(od -An -c INTO.ERR | head -2)"
	fi
	cp "$work/dat" "$D"
}
wq=$(printf 'Z:%s' "${Q//\//\\}")
into "stdout into the QEB file" "$M_INTOQEB" "$wine" cmd /c "$wq INTO.SRC >> INTO.SRC 2> INTO.ERR"
into "stdout into the data file" "$M_INTODAT" "$wine" cmd /c "$wq INTO.SRC >> Z:${D//\//\\} 2> INTO.ERR"
into "stdout into the QEB file from a Unix shell" "$M_NOQEB" \
	bash -c '"$0" "$1" INTO.SRC >>INTO.SRC 2>INTO.ERR' "$wine" "$Q"
rm -f INTO.SRC INTO.ERR INTO.exe

# Devices (with or without an extension) and FIFOs are no files to read:
# refused before a byte is read, where reading would wait for ever.
# Under load wine has once failed to start such a run at all: nothing
# printed, status 1. The tool never ends that way (every exit 1 follows a
# message), so that run alone is tried once more; a hang still fails, at
# a bound that a slow start of wine on a busy machine stays well within.
again() {
	local out st
	out=$("$@"; echo "~$?")
	st=${out##*~}
	if [ "$st" = 1 ] && [ "$out" = "~1" ]; then
		echo "note: no output from $*, tried once more" >>"$work/retried"
		out=$("$@"; echo "~$?")
		st=${out##*~}
	fi
	printf '%s' "${out%~*}"
	return "$st"
}
for dev in AUX COM1 CON NUL AUX.SRC FIFO.SRC; do
	expect "$dev as QEB file" 1 "$RUN_NOQEB" again timeout 60 "$wine" "$Q" "$dev"
done
expect "FIFO as output" 1 "$RUN_NOEXE" timeout 60 "$wine" "$Q" PIPE.SRC
[ -p PIPE.exe ] || bad "FIFO as output: the FIFO is gone"

# Another run holds the output: refused, and that run's file is left as it
# is. Once it lets go, a run writes the file.
mkfifo "$work/hold"
"$wine" "$hold" BUSY.exe <"$work/hold" >"$work/held" 2>/dev/null &
exec 3>"$work/hold"
awaitfile "$work/held" $!
[ -s "$work/held" ] || bad "second run: the helper holds nothing"
expect "second run" 1 "$RUN_BUSY" "$wine" "$Q" BUSY.SRC
holds "second run" BUSY.exe <(printf 'other')
exec 3>&-
wait $!
expect "after the other run" 0 "$RUN_OK" "$wine" "$Q" BUSY.SRC
holds "after the other run" BUSY.exe "$D" BUSY.SRC

# Writes beyond 64 KiB fail (EFBIG) as on a full disk; the signal that
# would end the run is ignored, and wine leaves it so.
limited() {
	bash -c 'ulimit -f 64 && trap "" XFSZ && exec "$0" "$@"' "$@"
}
expect "failed write" 1 "$RUN_NOEXE" limited "$wine" "$Q" BIG.SRC
[ ! -e BIG.exe ] || bad "failed write: BIG.exe is left"
# Through a link, the link stays and the file it reaches is emptied.
expect "failed write through a link" 1 "$RUN_NOEXE" limited "$wine" "$Q" LIM.SRC
[ -L LIM.exe ] && [ -f TARGET ] && [ ! -s TARGET ] ||
	bad "failed write through a link: $(ls -l LIM.exe TARGET 2>&1)"

# The running program as its own output, from the program's folder.
cd "$t/bin" || exit 1
expect "the program itself" 1 "$RUN_NOEXE" "$wine" qeb2exe.exe qeb2exe.SRC
cmp -s qeb2exe.exe "$win/qeb2exe.exe" || bad "the program itself: qeb2exe.exe changed"
cd "$t/run" || exit 1

# Names no ANSI code page holds, each in the QEB file's own name, in a
# folder on its path, and in the folder the tool sits in, whose data file
# (its bytes naming the folder) must be the one read. Wine reads the
# command line and Unix names as UTF-8 only in a UTF-8 locale.
u=$t/names
mkdir -p "$u"
cd "$u" || exit 1
head -c 100000 /dev/urandom >big
printf 'q' >A.SRC
while read -r n; do
	mkdir "$n" "$t/$n-bin"
	printf 'q%s' "$n" >"$n.src"
	printf 'q' >"$n/G.SRC"
	cp "$Q" "$t/$n-bin/"
	printf 'data in %s' "$n" >"$t/$n-bin/qebbase.dat"
	cp big "$n-big.src"
	cp big "$n/big.src"
	printf 'old' >"$n/target"
	ln -s target "$n/big.exe"
	ln "$n.src" "$n-link.src"
	ln "$n.src" "$n-link.exe"
	while IFS="|" read -r what tool qeb st msg exe parts; do
		name="$n: $what"
		expect "$name" "$st" "${!msg}" env LC_ALL=C.UTF-8 "$wine" "$tool" "$qeb"
		eval "set -- $parts"
		[ -z "$exe" ] || holds "$name" "$exe" "$@"
	done <<-EOF
		QEB file|$Q|$n.src|0|RUN_OK|$n.exe|"$D" "$n.src"
		folder|$Q|$n\G.SRC|0|RUN_OK|$n/G.exe|"$D" "$n/G.SRC"
		tool's folder|$t/$n-bin/qeb2exe.exe|A.SRC|0|RUN_OK|A.exe|"$t/$n-bin/qebbase.dat" A.SRC
		missing QEB file|$Q|$n-none.src|1|RUN_NOQEB||
		hard link|$Q|$n-link.src|1|RUN_OVERQEB|$n-link.exe|"$n.src"
	EOF
	expect "$n: failed write" 1 "$RUN_NOEXE" limited env LC_ALL=C.UTF-8 "$wine" "$Q" "$n-big.src"
	[ ! -e "$n-big.exe" ] || bad "$n: failed write: $n-big.exe is left"
	expect "$n: failed write through a link" 1 "$RUN_NOEXE" limited env LC_ALL=C.UTF-8 "$wine" "$Q" "$n/big.src"
	[ -L "$n/big.exe" ] && [ -f "$n/target" ] && [ ! -s "$n/target" ] ||
		bad "$n: failed write through a link: $(ls -l "$n/big.exe" "$n/target" 2>&1)"
done <<-EOF
	игра
	游戏
	🎮
EOF

# The tool deep in folders of such names, its path over 600 characters,
# far longer than MAX_PATH.
c=$(printf 'и%.0s' $(seq 120))
deep=$t/$c/$c/$c/$c/$c
mkdir -p "$deep"
cp "$Q" "$deep/"
printf 'data deep down' >"$deep/qebbase.dat"
expect "tool's long path" 0 "$RUN_OK" env LC_ALL=C.UTF-8 "$wine" "$deep/qeb2exe.exe" A.SRC
holds "tool's long path" A.exe "$deep/qebbase.dat" A.SRC

# Only the first PATHMAX bytes of the QEB path are looked at, and each of
# these characters takes two: "./" repeated brings the limit into the last
# name, before its dot. Cut between characters, the output is named after
# those before the cut; cut inside one, the name spells no file and is
# refused.
pre=$(((PATHMAX - 200) / 2))
dots=$(printf './%.0s' $(seq "$pre"))
cyr=$(printf 'и%.0s' $(seq 110))
room=$((PATHMAX - 2 * pre))
for head in a ab; do
	printf 'q' >"$head$cyr.src"
	if [ $(((room - ${#head}) % 2)) = 0 ]; then
		kept=$head${cyr:0:$(((room - ${#head}) / 2))}
		expect "cut between characters" 0 "$RUN_OK" env LC_ALL=C.UTF-8 "$wine" "$Q" "$dots$head$cyr.src"
		holds "cut between characters" "$kept.exe" "$D" "$head$cyr.src"
	else
		before=$(ls)
		expect "cut inside a character" 1 "$RUN_NOEXE" env LC_ALL=C.UTF-8 "$wine" "$Q" "$dots$head$cyr.src"
		[ "$(ls)" = "$before" ] || bad "cut inside a character: made $(comm -13 <(echo "$before") <(ls))"
	fi
done
cd "$t/run" || exit 1

got=$(LC_ALL=C ls | tr '\n' ' ')
[ "$got" = "BIG.SRC BUSY.SRC BUSY.exe DAT.SRC DAT.exe FIFO.SRC LIM.SRC LIM.exe LINKED.SRC LINKED.exe ONE.SRC ONE.exe PIPE.SRC PIPE.exe SELF.EXE TARGET TWO.SRC TWO.exe sub " ] ||
	bad "the folder holds: $got"

[ -s "$work/retried" ] && cat "$work/retried"
report win
