# Helpers shared by the shell tests: the scratch folder, the tool's
# messages and sizes, counters, byte-exact checks and the closing line.
# Sourced first thing, before the test makes any file.

# The messages (M_*, printf formats) and sizes (BUFSIZE, PATHMAX), as the
# build generated them from the sources; CTest passes the file's path.
if [ -z "${QEB_FACTS:-}" ] || ! . "$QEB_FACTS"; then
	echo "QEB_FACTS must name the build's gen/facts.sh"
	exit 1
fi
pass=0
fail=0
# What runs a program built for another processor, as the build names it
# (qemu-user and its options), put before the program's path; nothing
# for the build machine's own programs.
read -ra launch <<<"${QEB_LAUNCH:-}"

# The scratch folder, $work, and the temporary folder of everything the
# test runs (TMPDIR), inside it. It goes when the test ends, however it
# ends, even where a permission case left a part of it unwritable; with
# KEEP set it stays, and its path is said. What else a test must undo
# when it ends it gives to onexit.
work=$(mktemp -d) || exit 1
mkdir "$work/tmp"
export TMPDIR=$work/tmp
[ -z "${KEEP:-}" ] || echo "work: $work"
undo=
# onexit COMMAND: COMMAND runs as the test ends, before the scratch folder
# goes; the last given runs first.
onexit() {
	undo="$1; $undo"
}
scrub() {
	eval "$undo"
	[ -z "${KEEP:-}" ] || return 0
	chmod -R u+rwX "$work" 2>/dev/null
	rm -rf "$work"
}
trap scrub EXIT

# needs COMMAND WHAT: the test is skipped (exit 77) without COMMAND.
needs() {
	if ! command -v "$1" >/dev/null; then
		echo "SKIPPED: $1 is not installed, $2 did not run"
		exit 77
	fi
}

# straced WHAT: a test that runs the tool under strace is skipped without
# it, and LeakSanitizer, which cannot run under ptrace, is turned off.
straced() {
	needs strace "$1"
	export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
}
# The calls that put bytes into the output (ioctl: a clone, which shares
# the input's blocks).
fills='write|splice|copy_file_range|ioctl'

# calllines LOG: the calls that strace's log LOG records, one a line,
# without a process number.
calllines() {
	sed -E 's/^[0-9]+ +//' "$1" | grep -E '^[a-z0-9_]+\('
}

# oncall NAMES FILE: an awk test that a line is a call of NAMES (a regular
# expression) on FILE, as strace -y names a handle's path or as the call
# spells the name. A clone refused (ioctl failing) is no call on the file:
# it put nothing there.
oncall() {
	echo "(name = substr(\$0, 1, index(\$0, \"(\") - 1)) ~ /^($1)\$/ &&
		(index(\$0, \"/$2>\") || index(\$0, \"\\\"$2\\\"\")) &&
		!(name == \"ioctl\" && / = -1 /)"
}

# ownfiles DIR: strace's options that trace only the calls on the run's
# own files in DIR (the QEB file, the output, the data file), by every
# name a call may give them. An emulator makes calls of its own, whose
# number differs from run to run, but never on these files.
ownfiles() {
	local f
	for f in GAME.SRC GAME.exe qebbase.dat; do
		printf -- '-P\n%s\n' "$f" "./$f" "$1/$f"
	done
}

# stopnear DIR TOOL WHERE NAMES FILE [N]: strace's options, in $hold, that
# stop TOOL GAME.SRC in DIR (SIGSTOP) just before (WHERE "before") or just
# after ("after") its N-th (first unless given) call of NAMES on FILE. Of
# the run's calls on its own files, the stop is sent as the one next to
# that call starts, whichever a run beforehand in the same state (its log
# DIR/census) shows there; that call is let finish or, if it would wait,
# begun again when the run goes on. The run then stays stopped, however
# long the machine takes, until it gets SIGCONT. A run in another folder
# takes the options with DIR's paths made its own.
stopnear() {
	local dir=$1 tool=$2 where=$3 names=$4 file=$5 at own
	mapfile -t own < <(ownfiles "$dir")
	(cd "$dir" && strace -qq -y -o "$dir/census" "${own[@]}" "${launch[@]}" "./$tool" GAME.SRC >/dev/null 2>&1)
	at=$(calllines "$dir/census" | awk -v n="${6:-1}" -v where="$where" "
		{ call = substr(\$0, 1, index(\$0, \"(\") - 1); seen[call]++ }
		found { print call \":when=\" seen[call]; exit }
		$(oncall "$names" "$file") && ++k == n {
			if (where == \"before\" && prev != \"\") print prev \":when=\" pk
			if (where == \"before\") exit
			found = 1
		}
		{ prev = call; pk = seen[call] }")
	hold=(-y "${own[@]}")
	[ -n "$at" ] && hold+=(-e inject="${at%%:*}:signal=STOP:${at#*:}")
}

# heldat LOG WHERE NAMES FILE [N]: strace's log LOG shows the run stopped
# where stopnear put it, N-1 (before) or N (after) calls of NAMES on FILE
# made.
heldat() {
	local made want=$((${5:-1} - 1))
	[ "$2" = after ] && want=$((want + 1))
	stopped "$1" || return 1
	made=$(sed '/^--- stopped by SIGSTOP ---$/q' "$1" | calllines - |
		awk "$(oncall "$3" "$4") { k++ } END { print k + 0 }")
	[ "$made" = "$want" ]
}

# stopped LOG: strace's log LOG shows the run stopped (a log of -f names
# the process first).
stopped() {
	grep -Eq '^([0-9]+ +)?--- stopped by SIGSTOP ---$' "$1" 2>/dev/null
}

# waitstop LOG PID: waits, however long it takes, until LOG shows the run
# stopped or PID (strace, or what runs it) has ended.
waitstop() {
	while ! stopped "$1" && kill -0 "$2" 2>/dev/null; do
		sleep 0.02
	done
}
# awaitfile FILE PID: waits, however long it takes, until FILE holds
# something or PID has ended.
awaitfile() {
	while [ ! -s "$1" ] && kill -0 "$2" 2>/dev/null; do
		sleep 0.05
	done
}
EOL= # set to $'\r' where every line leaves as CR LF

bad() {
	echo "FAIL: $*"
	fail=$((fail + 1))
}

# said FILE FORMAT: FILE holds exactly what printf makes of FORMAT, each
# line ending in $EOL.
said() {
	printf "$2" | sed "s/\$/$EOL/" | cmp -s - "$1"
}

# refused FILE: FILE holds one refusal, any of the tool's, alone or after
# "Compiling...".
refused() {
	local m
	for m in "${!M_@}"; do
		case $m in M_COMPILING | M_DONE) continue ;; esac
		if said "$1" "${!m}" || said "$1" "$M_COMPILING${!m}"; then
			return 0
		fi
	done
	return 1
}

# judge NAME STATUS WANT MESSAGE: a run that ended with STATUS must have
# ended with WANT, printed exactly MESSAGE (a printf format) to
# $work/out and nothing to $work/err.
judge() {
	local name=$1 st=$2 want=$3
	printf "$4" | sed "s/\$/$EOL/" >"$work/want"
	if [ "$st" != "$want" ]; then
		bad "$name: exit $st, not $want"
	elif ! cmp -s "$work/out" "$work/want"; then
		bad "$name: printed $(od -An -c "$work/out" | tr -s ' ')"
	elif [ -s "$work/err" ]; then
		bad "$name: wrote to stderr: $(head -c 300 "$work/err")"
	else
		pass=$((pass + 1))
	fi
}

# expect NAME STATUS MESSAGE COMMAND...: the exit status and the exact
# standard output (a printf format), and nothing on standard error.
expect() {
	local name=$1 want=$2 msg=$3
	shift 3
	"$@" >"$work/out" 2>"$work/err" </dev/null
	judge "$name" $? "$want" "$msg"
}

# holds NAME FILE PARTS...: FILE is exactly the parts, one after another.
holds() {
	local name=$1 file=$2
	shift 2
	if cat "$@" | cmp -s - "$file"; then
		pass=$((pass + 1))
	else
		bad "$name: $file does not hold $*"
	fi
}

# skipped WHAT: a part of the test that cannot run here, said at once
# and again at the end.
skips=()
skipped() {
	echo "SKIPPED: $1"
	skips+=("$1")
}

# report NAME: the closing line; fails when any check failed, and ends the
# test as skipped (exit 77) when none did but a part could not run: such a
# test never passes.
report() {
	echo "$1: $pass passed, $fail failed${skips:+, ${#skips[@]} part(s) skipped}"
	[ "$fail" = 0 ] || return 1
	if [ ${#skips[@]} != 0 ]; then
		printf 'SKIPPED: %s\n' "${skips[@]}"
		exit 77
	fi
}

# cached BUILD NAME: BUILD's cache entry NAME.
cached() {
	sed -n "s/^$2:[A-Z]*=//p" "$1/CMakeCache.txt"
}

# version BUILD: the project's version that BUILD was configured with.
version() {
	cached "$1" CMAKE_PROJECT_VERSION
}

# dostext NAME FILE: FILE is DOS text, every line ending in CR LF and
# under 80 columns.
dostext() {
	local lf crlf
	lf=$(tr -cd '\n' <"$2" | wc -c)
	crlf=$(grep -c $'\r$' "$2")
	if [ "$lf" = 0 ] || [ "$lf" != "$crlf" ] || [ -n "$(tail -c 1 "$2" | tr -d '\n')" ]; then
		bad "$1: not CR LF throughout ($crlf of $lf lines)"
	elif awk '{ sub(/\r$/, "") } length >= 80 { exit 1 }' "$2"; then
		pass=$((pass + 1))
	else
		bad "$1: a line of 80 columns or more"
	fi
}

# wineprefix: a wine prefix of its own under $work, made and served; its
# server is stopped when the test ends.
wineprefix() {
	export WINEPREFIX=$work/prefix HOME=$work/home WINEDEBUG=-all
	export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=;mshtml="
	unset DISPLAY
	mkdir -p "$HOME"
	onexit 'wineserver -k >/dev/null 2>&1'
	"$wine" wineboot --init >/dev/null 2>&1
	wineserver -w
	wineserver -p </dev/null >/dev/null 2>&1
}

# winhold: builds tests/winhold.cpp, a Windows program that holds a file
# as another run of the tool would, into $hold.
winhold() {
	hold=$work/winhold.exe
	x86_64-w64-mingw32-g++ -O2 -s -static -Wall -Wextra -Werror -o "$hold" \
		"$(dirname "${BASH_SOURCE[0]}")/winhold.cpp" || bad "the holding helper cannot be built"
}

# rundos DIR SECONDS: DOSBox, headless, with DIR as drive C:, runs
# C:\RUN.BAT and exits; its log goes to $work/dosbox.log.
rundos() {
	mkdir -p "$work/home"
	(cd "$work" && HOME=$work/home SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
		timeout "$2" dosbox -noconsole -c "mount c $1" -c "c:" -c "CALL RUN.BAT" -c exit \
		>"$work/dosbox.log" 2>&1)
}

# raw LINE: one line of the batch file $bat that rundos runs, in CR LF.
raw() { printf '%s\r\n' "$1" >>"$bat"; }

# dosstatus N: batch lines that put the exit status of the command before
# them, 0 to 4 or a guarded build's GUARDEXIT (or more), into C:\R\N.ST.
# DOSBox redirects an IF's line even when the IF fails, so each status has
# a label of its own.
dosstatus() {
	local s
	for s in $GUARDEXIT 4 3 2 1; do
		printf 'IF ERRORLEVEL %d GOTO S%dN%s\r\n' $s $s "$1" >>"$bat"
	done
	for s in 0 1 2 3 4 $GUARDEXIT; do
		printf ':S%dN%s\r\nECHO %d > C:\\R\\%s.ST\r\nGOTO L%s\r\n' $s "$1" $s "$1" "$1" >>"$bat"
	done
	printf ':L%s\r\n' "$1" >>"$bat"
}

# elfmachine FILE: the processor FILE is for, as ELF's e_machine number,
# read in the file's own byte order.
elfmachine() {
	local b
	b=($(od -An -tu1 -j5 -N1 "$1") $(od -An -tu1 -j18 -N2 "$1"))
	if [ "${b[0]}" = 2 ]; then
		echo $((b[1] * 256 + b[2]))
	else
		echo $((b[2] * 256 + b[1]))
	fi
}

# hostmachines: the e_machine numbers this machine runs without an
# emulator: its own, and its 32-bit forerunner's.
hostmachines() {
	case $(uname -m) in
	x86_64) echo 62 3 ;;
	i?86) echo 3 ;;
	aarch64) echo 183 40 ;;
	arm*) echo 40 ;;
	s390x) echo 22 ;;
	ppc64*) echo 21 ;;
	mips*) echo 8 ;;
	riscv64) echo 243 ;;
	esac
}

# emulated FILE: FILE runs under an emulator here (qemu-user through
# binfmt_misc). Then strace sees the emulator's own calls, and signals
# reach the program as the emulator passes them on.
emulated() {
	local m
	m=$(elfmachine "$1")
	! [[ " $(hostmachines) " == *" $m "* ]]
}

# tkill PID SIGNAL [PID SIGNAL...]: each SIGNAL (a number) to the thread
# PID itself, which for a program's first thread is the program, not a
# thread of an emulator's. All from one process, so that they go at once.
tkill() {
	perl -e 'require "syscall.ph"; my $ok = 1;
		while (my ($p, $s) = splice(@ARGV, 0, 2)) { syscall(&SYS_tgkill, $p + 0, $p + 0, $s + 0) == 0 or $ok = 0 }
		exit !$ok' "$@"
}

# tracee PID: the program that strace traces, strace being PID or the
# only child of PID (a shell that waits for it). Under an emulator that
# is the emulator's process, which is the program's too; its name is the
# emulator's, so that a program is found by its number, never its name.
tracee() {
	pgrep -P "$(pgrep -x -P "$1" strace || echo "$1")"
}

