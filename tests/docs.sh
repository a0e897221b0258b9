#!/bin/bash
# Every message of the tool, as the build read it from src/messages.def,
# stands in every text a user reads: the README, the manual page, the DOS
# package's manual and the Windows README. A source file that holds a
# placeholder the build fills in (a capital name between two "@") is
# named as the template it is, *.in, so that no page opened from the
# sources shows one. The manual page's markup is checked by groff when
# it is there. The DOSBox command that the README
# and the manual page give runs as written, but for its PAUSE and with
# the program's output sent to a file, since headless DOSBox shows
# nothing: it must end and the file hold the example's text.
# Usage: docs.sh BUILD.
set -u
build=$(realpath "$1")
src=$(cd "$(dirname "$0")/.." && pwd)
. "$src/tests/lib.sh"

for doc in README.md doc/qeb2exe.1.in pkg/qeb2exe.txt.in pkg/readme.txt.in; do
	for v in ${!M_@}; do
		m=$(printf "${!v}")
		if grep -qF -- "$m" "$src/$doc"; then
			pass=$((pass + 1))
		else
			bad "$doc lacks \"$m\""
		fi
	done
done

# The sources: those MANIFEST lists in an unpacked tarball, else git's.
if [ -f "$src/MANIFEST" ]; then
	cat "$src/MANIFEST"
else
	git -C "$src" ls-files
fi >"$work/sources"
[ -s "$work/sources" ] || bad "no list of the sources"
(cd "$src" && tr '\n' '\0' <"$work/sources" | xargs -0 grep -lE '@[A-Z][A-Z0-9_]*@' 2>/dev/null) |
	grep -v '\.in$' >"$work/pages"
if [ -s "$work/pages" ]; then
	bad "placeholders in pages not named *.in: $(tr '\n' ' ' <"$work/pages")"
else
	pass=$((pass + 1))
fi

if command -v groff >/dev/null; then
	groff -man -ww -z -t "$build/doc/qeb2exe.1" >"$work/groff" 2>&1
	if [ -s "$work/groff" ]; then
		bad "groff warns about the manual page: $(head -n 3 "$work/groff")"
	else
		pass=$((pass + 1))
	fi
fi

# rundoc LINE DIR: LINE, a documented dosbox command, run in DIR.
rundoc() {
	local line=$1 dir=$2 cmd out
	cmd=$(sed "s/ -c 'PAUSE'//; s/-c 'HELLO.EXE'/-c 'HELLO.EXE > OUT.TXT'/" <<<"$line")
	if [ "$cmd" = "$line" ] || [[ $cmd != "dosbox -c "* ]]; then
		bad "not the documented form: $line"
		return
	fi
	(cd "$dir" && HOME=$work/home SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy eval "timeout 60 $cmd" \
		>"$work/dosbox.log" 2>&1) || bad "$line: did not end well: $(tail -n 3 "$work/dosbox.log")"
	out=$(find "$dir" -maxdepth 2 -name OUT.TXT)
	if [ -z "$out" ]; then
		bad "$line: the program wrote nothing (DOSBox log: $(tail -n 3 "$work/dosbox.log"))"
	else
		holds "$line" "$out" <(sed 's/$/\r/' "$src/examples/hello.qeb")
	fi
}
demo=$build/dos/QEBBASE.DAT
if ! command -v dosbox >/dev/null; then
	skipped "dosbox is not installed, the documented DOSBox commands were not run"
elif [ ! -f "$demo" ] || ! cmp -s "$demo" "$build/qebbase.dat"; then
	skipped "the build's runtime image is not the demonstration, the DOSBox commands were not run"
else
	mkdir -p "$work/home" "$work/readme/examples" "$work/man"
	# What the conversion before each command wrote.
	for d in "$work/readme/examples" "$work/man"; do
		cat "$demo" "$src/examples/hello.qeb" >"$d/hello.exe"
	done
	rundoc "$(sed -n 's/^    \$ \(dosbox .*\)/\1/p' "$src/README.md")" "$work/readme"
	rundoc "$(sed -n 's/^\$ \(dosbox .*\)/\1/p' "$src/doc/qeb2exe.1.in" | sed 's/\\-/-/g')" "$work/man"
fi

report docs
