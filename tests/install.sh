#!/bin/bash
# The installed layout: install the build into a temporary prefix that
# already holds other files, run the tool through its link in bin/ from
# another folder, and check that it found its data file and that the
# manual and the DOS files are there. The manifest lists every file the
# install made, the link too; installed twice and uninstalled, the prefix
# is as it was, its own files and folders kept.
set -u
build=$(realpath "$1")
. "$(dirname "$0")/lib.sh"
# The build's record of its installs is the user's: kept aside, put back.
saved=(install_manifest.txt install_folders.txt)
for f in "${saved[@]}"; do
	[ -e "$build/$f" ] && cp -p "$build/$f" "$work/$f.saved"
done
restore() {
	for f in "${saved[@]}"; do
		rm -f "$build/$f"
		[ -e "$work/$f.saved" ] && cp -p "$work/$f.saved" "$build/$f"
	done
}
onexit restore
rm -f "$build/install_folders.txt"

p=$work/prefix
# What was there before: a program of another package, an empty man
# folder, another package's documents, an empty lib folder.
mkdir -p "$p/bin" "$p/share/man/man1" "$p/share/doc/other" "$p/lib"
echo other >"$p/bin/other"
echo other >"$p/share/doc/other/README"
# tree: every entry under the prefix with its type and link target.
tree() {
	(cd "$p" && find . -printf '%y %p %l\n' | LC_ALL=C sort)
}
tree >"$work/before"
put() {
	cmake --install "$build" --prefix "$p" >"$work/log" || {
		cat "$work/log"
		exit 1
	}
}
put
tree >"$work/after"
# The new entries that are no folders are exactly those the manifest lists.
comm -13 "$work/before" "$work/after" | grep -v '^d' | cut -d' ' -f2 | sed "s|^\.|$p|" |
	LC_ALL=C sort >"$work/made"
LC_ALL=C sort "$build/install_manifest.txt" | cmp -s - "$work/made" && pass=$((pass + 1)) ||
	bad "the manifest is not what the install made: $(LC_ALL=C sort "$build/install_manifest.txt" |
		diff - "$work/made" | grep '^[<>]' | tr '\n' ' ')"
[ -L "$p/bin/qeb2exe" ] || bad "bin/qeb2exe is not a link"
for f in lib/qeb2exe/qeb2exe lib/qeb2exe/qebbase.dat share/man/man1/qeb2exe.1.gz \
	share/doc/qeb2exe/copyright share/doc/qeb2exe/changelog.gz share/doc/qeb2exe/examples/hello.qeb; do
	[ -f "$p/$f" ] || bad "$f is missing"
done
if [ -d "$build/dos" ]; then
	cmp -s "$build/dos/QEB2EXE.EXE" "$p/share/qeb2exe/dos/QEB2EXE.EXE" || bad "share/qeb2exe/dos/QEB2EXE.EXE differs"
	# The build's one data file, which may be another than the demonstration.
	cmp -s "$build/qebbase.dat" "$p/share/qeb2exe/dos/QEBBASE.DAT" || bad "share/qeb2exe/dos/QEBBASE.DAT differs"
fi

mkdir "$work/run" && cd "$work/run" || exit 1
printf 'PRINT 1\n' >GAME.SRC
out=$(PATH="$p/bin:$PATH" qeb2exe GAME.SRC)
[ "$out" = "$(printf "$M_COMPILING$M_DONE")" ] || bad "through PATH: printed $out"
cat "$p/lib/qeb2exe/qebbase.dat" GAME.SRC | cmp -s - GAME.exe || bad "GAME.exe is not data file + QEB file"
rm GAME.exe
"$p/bin/qeb2exe" GAME.SRC >/dev/null && [ -f GAME.exe ] || bad "through bin/qeb2exe"

if command -v man >/dev/null; then
	page=$(MANWIDTH=80 man -l "$p/share/man/man1/qeb2exe.1.gz" 2>&1)
	for want in "EXIT STATUS" "$(printf "$M_NOEXE")" "datastart" "qeb2exe $(version "$build")"; do
		grep -q "$want" <<<"$page" || bad "the manual lacks \"$want\""
	done
fi

# Installed again over itself, then removed: the prefix as it was.
cd "$work" || exit 1
put
if cmake --build "$build" --target uninstall >"$work/log" 2>&1; then
	tree | cmp -s "$work/before" - && pass=$((pass + 1)) ||
		bad "after uninstall the prefix differs: $(tree | diff "$work/before" - | grep '^[<>]' | tr '\n' ' ')"
else
	bad "uninstall failed: $(tail -n 3 "$work/log")"
fi

report install
