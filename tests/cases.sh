# The cases that every platform shares, written once. Sourced by the
# drivers (e2e.sh, dos.sh, win.sh), which run the table each in its own
# way and keep only their own cases besides.

# What a run prints, as printf formats, built from the messages that
# tests/lib.sh reads from the build (M_*, one per message): a refusal
# that comes once the inputs were found readable follows "Compiling...".
RUN_USAGE=$M_USAGE
RUN_MANY=$M_TOOMANY
RUN_NOQEB=$M_NOQEB
RUN_NOMEM=$M_NOMEM
RUN_NODAT=$M_NODAT
RUN_OK=$M_COMPILING$M_DONE
RUN_NOEXE=$M_COMPILING$M_NOEXE
RUN_OVERQEB=$M_COMPILING$M_OVERQEB
RUN_OVERDAT=$M_COMPILING$M_OVERDAT
RUN_OVEROUT=$M_COMPILING$M_OVEROUT
RUN_BIG=$M_COMPILING$M_TOOBIG
RUN_BUSY=$M_COMPILING$M_BUSY

# One case a line: name | arguments | tool | status | message | output.
# - arguments: words as a shell splits them ("" is one empty argument);
#   a DOS command line takes the same text.
# - tool: "tool" beside its data file, "nodat", a copy without one, or
#   "D" and a size, a copy beside a data file of that many bytes (kits).
# - message: the name of one of the RUN_ variables above, without RUN_.
# - output: where set, the output's path without ".exe", which must hold
#   the data file followed by the QEB file; any letter case.
# Run in the folder that fixture() filled, in this order.
CASES='
no argument||tool|1|USAGE|
empty argument|""|tool|1|USAGE|
two arguments, the first a good file|GAME.SRC ONE.SRC|tool|1|MANY|
three arguments|A B C|tool|1|MANY|
missing QEB file|NONE.SRC|tool|1|NOQEB|
empty QEB file|EMPTY.SRC|tool|1|NOQEB|
folder as QEB file|SUB|tool|1|NOQEB|
normal run over 64 KiB|GAME.SRC|tool|0|OK|GAME
bytes that text mode would change|BIN.SRC|tool|0|OK|BIN
QEB file of one byte|ONE.SRC|tool|0|OK|ONE
no extension|NOEXT|tool|0|OK|NOEXT
existing output cut and rewritten|OLD.SRC|tool|0|OK|OLD
QEB file in a folder|SUB/G.SRC|tool|0|OK|SUB/G
QEB file named .exe|SELF.exe|tool|1|OVERQEB|
folder at the output name|DIR.SRC|tool|1|NOEXE|
no data file|ONE.SRC|nodat|1|NODAT|
'
# The work buffer's edges: a data file and a QEB file both a block less a
# byte, a block, a block and a byte, and two blocks and a byte long.
EDGES="$((BUFSIZE - 1)) $BUFSIZE $((BUFSIZE + 1)) $((2 * BUFSIZE + 1))"
for e in $EDGES; do
	CASES+="data file and QEB file of $e bytes|E$e.SRC|D$e|0|OK|E$e
"
done

# fixture DIR: the files the cases expect, in DIR. Names are 8.3, so that
# DOS reaches every one; the outputs that stand there already end in
# ".exe", which DOS and Windows match in any case.
fixture() {
	head -c 100001 /dev/urandom >"$1/GAME.SRC"
	printf 'q' >"$1/ONE.SRC"
	printf 'q' >"$1/NOEXT"
	printf '\r\n\032\r\r\n\n\0\377' >"$1/BIN.SRC"
	: >"$1/EMPTY.SRC"
	printf 'new' >"$1/OLD.SRC"
	head -c 200000 /dev/zero >"$1/OLD.exe"
	printf 'qeb' >"$1/SELF.exe"
	printf 'q' >"$1/DIR.SRC"
	mkdir "$1/DIR.exe" "$1/SUB"
	printf 'q' >"$1/SUB/G.SRC"
	for e in $EDGES; do
		head -c "$e" /dev/urandom >"$1/E$e.SRC"
	done
}

# kits DIR TOOL DATANAME: for each "D" size of the table, the folder
# DIR/D<size> with a copy of TOOL and a data file DATANAME of that many
# bytes.
kits() {
	local e
	for e in $EDGES; do
		mkdir -p "$1/D$e"
		cp "$2" "$1/D$e/"
		head -c "$e" /dev/urandom >"$1/D$e/$3"
	done
}

# cases: prints the table, one case a line without the blank ones.
cases() {
	printf '%s\n' "$CASES" | sed '/^$/d'
}

# outfile DIR BASE: the path of BASE.exe in DIR, in whatever case the
# platform created it; empty when there is none.
outfile() {
	find "$1/$(dirname "$2")" -maxdepth 1 -iname "$(basename "$2").exe" -print -quit
}

# checkcase DIR NAME QEB OUTPUT DATAFILE: where the case names an output,
# it holds the data file and then the QEB file it was made from.
checkcase() {
	local out
	[ -n "$4" ] || return 0
	out=$(outfile "$1" "$4")
	if [ -z "$out" ]; then
		bad "$2: no output"
	else
		holds "$2" "$out" "$5" "$1/$3"
	fi
}
