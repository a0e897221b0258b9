#!/bin/bash
# End-to-end cases: the built tool runs on real files in a temporary folder;
# its messages, exit status and output bytes are compared exactly, and the
# folder must hold nothing it should not. How the program finds its data
# file, however it was started, is tests/self.sh's.
# Usage: e2e.sh TOOL
set -u
tool=$(realpath "$1")
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/cases.sh"

# A new tree: t/bin holds the tool and its data file, t/run is the
# current folder.
fresh() {
	cd "$work" && rm -rf t && mkdir -p t/bin t/run || exit 1
	cp "$tool" t/bin/qeb2exe
	printf 'MZrt\r\n\032\0' >t/bin/qebbase.dat
	cd t/run || exit 1
	Q="$work/t/bin/qeb2exe"
	D="$work/t/bin/qebbase.dat"
}

# only NAME ENTRIES...: the current folder holds exactly these.
only() {
	local name=$1 got
	shift
	got=$(ls -A | tr '\n' ' ')
	[ "$got" = "$(printf '%s ' "$@")" ] || bad "$name: folder holds: $got"
}

# The cases every platform shares.
fresh
fixture .
mkdir "$work/t/nodat" && cp "$Q" "$work/t/nodat/"
kits "$work/t" "$Q" "$DATANAME"
while IFS="|" read -r name args which st msg out; do
	eval "set -- $args"
	m=RUN_$msg
	case $which in
	tool) t=$Q d=$D ;;
	*) t=$work/t/$which/qeb2exe d=$work/t/$which/$DATANAME ;;
	esac
	expect "$name" "$st" "${!m}" "${launch[@]}" "$t" "$@"
	checkcase . "$name" "$args" "$out" "$d"
done < <(cases)
# What a refusal found at the output's name stays as it was.
holds "QEB file named .exe" SELF.exe <(printf 'qeb')
[ -d DIR.exe ] || bad "folder at the output name: the folder is gone"
only "shared cases" BIN.SRC BIN.exe DIR.SRC DIR.exe $(for e in $EDGES; do echo "E$e.SRC E$e.exe"; done) \
	EMPTY.SRC GAME.SRC GAME.exe NOEXT NOEXT.exe OLD.SRC OLD.exe ONE.SRC ONE.exe SELF.exe SUB

# Nothing is created when the command line or the QEB file is wrong.
fresh
printf 'q' >GAME.SRC
: >EMPTY.SRC
for a in "" "GAME.SRC GAME.SRC" NONE.SRC EMPTY.SRC; do
	"${launch[@]}" "$Q" $a >/dev/null
done
only "nothing created" EMPTY.SRC GAME.SRC

# The layout at block boundaries: data file, then QEB file, nothing else.
# Data files of whole 4 KiB blocks let a file system share the QEB file's
# blocks; 3 MiB takes more than one pipe's worth.
for d in 1 4096 $((BUFSIZE - 1)) $BUFSIZE $((BUFSIZE + 1)) $((2 * BUFSIZE + 1)) 65536; do
	for q in 1 $BUFSIZE 65537 200001 3145729; do
		fresh
		head -c "$d" /dev/urandom >"$D"
		head -c "$q" /dev/urandom >GAME.SRC
		expect "copy $d+$q" 0 "$RUN_OK" "${launch[@]}" "$Q" GAME.SRC
		holds "copy $d+$q" GAME.exe "$D" GAME.SRC
		only "copy $d+$q" GAME.SRC GAME.exe
	done
done

# An existing output is cut and rewritten in place, keeping its mode; a
# new one gets the ordinary mode under the umask.
fresh
printf 'qq' >GAME.SRC
head -c 100000 /dev/zero >GAME.exe
chmod 600 GAME.exe
expect "replace" 0 "$RUN_OK" "${launch[@]}" "$Q" GAME.SRC
holds "replace" GAME.exe "$D" GAME.SRC
[ "$(stat -c %a GAME.exe)" = 600 ] || bad "replace: mode $(stat -c %a GAME.exe)"
rm GAME.exe
(umask 022 && "${launch[@]}" "$Q" GAME.SRC >/dev/null)
[ "$(stat -c %a GAME.exe)" = 644 ] || bad "new output: mode $(stat -c %a GAME.exe)"

# The data file must exist and hold a byte; without it nothing is written.
fresh
printf 'q' >GAME.SRC
rm "$D"
expect "no data file" 1 "$RUN_NODAT" "${launch[@]}" "$Q" GAME.SRC
: >"$D"
expect "empty data file" 1 "$RUN_NODAT" "${launch[@]}" "$Q" GAME.SRC
rm "$D" && mkdir "$D"
expect "data file is a folder" 1 "$RUN_NODAT" "${launch[@]}" "$Q" GAME.SRC
only "no data file" GAME.SRC

# The output is named from the last component of the QEB path.
fresh
mkdir -p ADV.1 sub
for f in ADV.1/GAME.SRC GAME.X.Y NOEXT sub/G.SRC; do printf 'q' >"$f"; done
printf 'q' >"$work/t/UP.SRC"
for c in "./GAME.X.Y:./GAME.exe" "ADV.1/GAME.SRC:ADV.1/GAME.exe" \
	"NOEXT:NOEXT.exe" "../UP.SRC:../UP.exe" "$PWD/sub/G.SRC:sub/G.exe"; do
	expect "name ${c%%:*}" 0 "$RUN_OK" "${launch[@]}" "$Q" "${c%%:*}"
	holds "name ${c%%:*}" "${c#*:}" "$D" "${c%%:*}"
done
only "names" ADV.1 GAME.X.Y GAME.exe NOEXT NOEXT.exe sub

# An output that would be one of the inputs is refused; the inputs stay.
fresh
printf 'qeb' >GAME.SRC
ln GAME.SRC GAME.exe
expect "hard link to the QEB file" 1 "$RUN_OVERQEB" "${launch[@]}" "$Q" GAME.SRC
rm GAME.exe && ln -s GAME.SRC GAME.exe
expect "symlink to the QEB file" 1 "$RUN_OVERQEB" "${launch[@]}" "$Q" GAME.SRC
holds "symlink to the QEB file" GAME.SRC <(printf 'qeb')
rm GAME.exe && ln -s "$D" GAME.exe
cp "$D" "$work/dat"
expect "symlink to the data file" 1 "$RUN_OVERDAT" "${launch[@]}" "$Q" GAME.SRC
holds "symlink to the data file" "$D" "$work/dat"

# Standard output sent to the output's name would put the closing message
# inside the finished file: refused. Any other file is fine.
rm GAME.exe
"${launch[@]}" "$Q" GAME.SRC >GAME.exe
st=$?
[ $st = 1 ] && [ "$(cat GAME.exe)" = "$(printf "$RUN_OVEROUT")" ] ||
	bad "stdout to the output: exit $st, GAME.exe holds $(head -c 100 GAME.exe | od -An -c)"
"${launch[@]}" "$Q" GAME.SRC >LOG.TXT && holds "stdout to a log" GAME.exe "$D" GAME.SRC
[ "$(cat LOG.TXT)" = "$(printf "$RUN_OK")" ] || bad "stdout to a log: $(cat LOG.TXT)"
rm LOG.TXT

# Standard output sent into an input (appended to it, as >> does) would
# change it with the first message: the run says why on standard error
# alone, and both inputs stay as they were, an empty one too. Standard
# output closed takes no message at all, and the run goes on.
fresh
printf 'qeb' >GAME.SRC
ln GAME.SRC LINK.SRC
: >EMPTY.SRC
cp "$D" "$work/dat"
: >"$work/nodat"
# into NAME FILE QEB MESSAGE [DATA]: the run on QEB, its standard output
# appended to FILE, ends with 1 and MESSAGE alone on standard error; FILE
# and the data file (DATA's bytes) are as they were, and no output made.
into() {
	local name=$1 file=$2 qeb=$3 st
	cp "${5:-$work/dat}" "$D"
	cp "$file" "$work/before"
	"${launch[@]}" "$Q" "$qeb" >>"$file" 2>"$work/err"
	st=$?
	if [ $st != 1 ] || ! cmp -s "$file" "$work/before" || [ "$(cat "$work/err")" != "$(printf "$4")" ] ||
		[ -e "${qeb%.*}.exe" ]; then
		bad "$name: exit $st, the file $(cmp -s "$file" "$work/before" && echo kept || echo changed), stderr: $(head -c 100 "$work/err")"
	else
		holds "$name: the data file" "$D" "${5:-$work/dat}"
	fi
}
into "standard output into the QEB file" GAME.SRC GAME.SRC "$M_INTOQEB"
into "standard output into the QEB file by another name" LINK.SRC GAME.SRC "$M_INTOQEB"
into "standard output into an empty QEB file" EMPTY.SRC EMPTY.SRC "$M_INTOQEB"
into "standard output into the data file" "$D" GAME.SRC "$M_INTODAT"
into "standard output into an empty data file" "$D" GAME.SRC "$M_INTODAT" "$work/nodat"
holds "standard output into an input: the QEB file" GAME.SRC <(printf 'qeb')
cp "$work/dat" "$D"
"${launch[@]}" "$Q" GAME.SRC >&- 2>"$work/err"
st=$?
[ $st = 0 ] && [ ! -s "$work/err" ] && holds "standard output closed" GAME.exe "$D" GAME.SRC ||
	bad "standard output closed: exit $st, stderr: $(head -c 100 "$work/err")"
rm -f GAME.exe
only "standard output into an input" EMPTY.SRC GAME.SRC LINK.SRC

# An output that cannot be written is reported, and only what this run
# created is removed: a device or a folder at that path stays.
fresh
printf 'q' >GAME.SRC
ln -s /dev/full GAME.exe
expect "full disk" 1 "$RUN_NOEXE" "${launch[@]}" "$Q" GAME.SRC
[ -L GAME.exe ] || bad "full disk: the link is gone"
rm GAME.exe
head -c 100000 /dev/urandom >BIG.SRC
expect "file size limit" 1 "$RUN_NOEXE" bash -c 'ulimit -f 64 && exec "$@" BIG.SRC' _ "${launch[@]}" "$Q"
# Through a link to a plain file: the link stays, the cut file is emptied.
printf 'old' >TARGET && ln -s TARGET BIG.exe
expect "limit through a link" 1 "$RUN_NOEXE" bash -c 'ulimit -f 64 && exec "$@" BIG.SRC' _ "${launch[@]}" "$Q"
[ -L BIG.exe ] && [ ! -s TARGET ] || bad "limit through a link: $(ls -l BIG.exe TARGET)"
rm BIG.SRC BIG.exe TARGET
# With no room at all, not even the first message fits in standard
# output's file: the run still ends with status 1, not of SIGXFSZ, and
# leaves no output. Through a pipe the messages show; when only the
# messages meet the limit, the run is not the worse for it.
printf 'q' >ONE.SRC
bash -c 'ulimit -f 0 && exec "$@" ONE.SRC' _ "${launch[@]}" "$Q" >LOG.TXT 2>"$work/err"
st=$?
[ $st = 1 ] && [ ! -s LOG.TXT ] && [ ! -s "$work/err" ] && [ ! -e ONE.exe ] && pass=$((pass + 1)) ||
	bad "no room, standard output to a file: exit $st, $(ls | tr '\n' ' ')"
expect "no room, standard output to a pipe" 1 "$RUN_NOEXE" \
	bash -c '(ulimit -f 0 && exec "$@" ONE.SRC) | cat; exit ${PIPESTATUS[0]}' _ "${launch[@]}" "$Q"
head -c 8192 /dev/zero >LOG.TXT
bash -c 'ulimit -f 4 && exec "$@" ONE.SRC' _ "${launch[@]}" "$Q" >>LOG.TXT
st=$?
[ $st = 0 ] && [ "$(stat -c %s LOG.TXT)" = 8192 ] && holds "messages past the limit" ONE.exe "$D" ONE.SRC ||
	bad "messages past the limit: exit $st, log $(stat -c %s LOG.TXT) bytes"
rm -f LOG.TXT ONE.SRC ONE.exe
only "unwritable output" GAME.SRC

# Only plain files are read or written: a FIFO, a socket or a device is
# refused at once, before a byte is read or cut, and never waited for.
fresh
printf 'q' >GAME.SRC
printf 'q' >FIFO.SRC && mkfifo PIPE.SRC FIFO.exe
ln -s /dev/zero ZERO.SRC
printf 'q' >NULL.SRC && ln -s /dev/null NULL.exe
expect "FIFO as QEB file" 1 "$RUN_NOQEB" timeout 5 "${launch[@]}" "$Q" PIPE.SRC
expect "device as QEB file" 1 "$RUN_NOQEB" timeout 5 "${launch[@]}" "$Q" ZERO.SRC
expect "FIFO as output" 1 "$RUN_NOEXE" timeout 5 "${launch[@]}" "$Q" FIFO.SRC
expect "device as output" 1 "$RUN_NOEXE" timeout 5 "${launch[@]}" "$Q" NULL.SRC
[ -p FIFO.exe ] && [ -L NULL.exe ] || bad "special outputs: $(ls -l FIFO.exe NULL.exe)"
if command -v python3 >/dev/null; then
	python3 -c 'import socket,sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' SOCK.SRC
	expect "socket as QEB file" 1 "$RUN_NOQEB" timeout 5 "${launch[@]}" "$Q" SOCK.SRC
	rm SOCK.SRC
fi
rm "$D" && mkfifo "$D"
expect "FIFO as data file" 1 "$RUN_NODAT" timeout 5 "${launch[@]}" "$Q" GAME.SRC
only "special files" FIFO.SRC FIFO.exe GAME.SRC NULL.SRC NULL.exe PIPE.SRC ZERO.SRC

# One writer at a time: while another run holds the output's lock (here
# the test, on a handle of its own, until it lets go), this run leaves the
# file alone.
fresh
printf 'q' >GAME.SRC
printf 'theirs' >GAME.exe
exec 4<GAME.exe
flock -n 4 || bad "the test could not lock GAME.exe"
expect "output locked by another run" 1 "$RUN_BUSY" "${launch[@]}" "$Q" GAME.SRC
holds "output locked by another run" GAME.exe <(printf 'theirs')
exec 4<&-
expect "lock released" 0 "$RUN_OK" "${launch[@]}" "$Q" GAME.SRC
holds "lock released" GAME.exe "$D" GAME.SRC

# A failed run empties the file it opened even where the name stays: a
# second hard link keeps an empty file, with no blocks reserved; a file
# created through a dangling link is left empty, the link kept.
fresh
head -c 100000 /dev/urandom >BIG.SRC
printf 'old' >BIG.exe && ln BIG.exe OTHER
expect "hard-linked output" 1 "$RUN_NOEXE" bash -c 'ulimit -f 64 && exec "$@" BIG.SRC' _ "${launch[@]}" "$Q"
[ ! -e BIG.exe ] && [ ! -s OTHER ] && [ "$(stat -c %b OTHER)" = 0 ] ||
	bad "hard-linked output: $(ls -ls BIG.exe OTHER 2>&1)"
rm OTHER && ln -s NEW BIG.exe
expect "dangling link as output" 1 "$RUN_NOEXE" bash -c 'ulimit -f 64 && exec "$@" BIG.SRC' _ "${launch[@]}" "$Q"
[ -L BIG.exe ] && [ -f NEW ] && [ ! -s NEW ] || bad "dangling link as output: $(ls -l BIG.exe NEW 2>&1)"
only "emptied outputs" BIG.SRC BIG.exe NEW

# A reader that went away costs the message, not the run: the exit status
# still says whether the output is complete. The run's standard output is
# a pipe whose reading end is closed before the run starts.
fresh
printf 'q' >GAME.SRC
closed() {
	perl -e 'pipe(my $r, my $w) or die; close $r; open(STDOUT, ">&", $w) or die; exec @ARGV' "$@"
}
closed "${launch[@]}" "$Q" GAME.SRC
st=$?
[ "$st" = 0 ] || bad "closed pipe, success: exit $st"
holds "closed pipe, success" GAME.exe "$D" GAME.SRC
closed "${launch[@]}" "$Q" NONE.SRC
st=$?
[ "$st" = 1 ] || bad "closed pipe, error: exit $st"

# A QEB file between 2 and 4 GiB, past what a signed 32-bit offset holds,
# converts: on a 32-bit system too. It is sparse, with a mark at its end,
# and the output, which is not, is checked at both ends and at its length
# and removed at once. Left out where the folder has no room for it.
fresh
big=$((5 << 29)) # 2.5 GiB
truncate -s $((big - 4)) BIG.SRC
printf 'MARK' >>BIG.SRC
room=$(df -Pk . | awk 'NR == 2 { print $4 }')
if [ "$room" -gt $((big / 1024 + 262144)) ]; then
	expect "QEB file of 2.5 GiB" 0 "$RUN_OK" "${launch[@]}" "$Q" BIG.SRC
	size=$(stat -c %s BIG.exe 2>/dev/null)
	dsize=$(stat -c %s "$D")
	if [ "$size" != $((dsize + big)) ] || ! cmp -s -n "$dsize" BIG.exe "$D" ||
		[ "$(tail -c 4 BIG.exe)" != MARK ]; then
		bad "QEB file of 2.5 GiB: the output is ${size:-missing} bytes, or not the inputs"
	fi
	rm -f BIG.exe
else
	# The file systems onfs.sh makes are small by design: there the case
	# is plain e2e's.
	[ -n "${ONFS:-}" ] || skipped "no room for a 2.5 GiB output here, that case did not run"
fi
rm BIG.SRC

# Lengths that 32 bits cannot hold are refused before anything is written
# (sparse files: no disk space is used).
fresh
truncate -s 4G BIG.SRC
expect "QEB file of 4 GiB" 1 "$RUN_BIG" "${launch[@]}" "$Q" BIG.SRC
truncate -s 4294967295 "$D"
printf 'q' >GAME.SRC
expect "sum of 4 GiB" 1 "$RUN_BIG" "${launch[@]}" "$Q" GAME.SRC
only "too large" BIG.SRC GAME.SRC

report e2e
