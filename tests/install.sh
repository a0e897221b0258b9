#!/bin/bash
# The installed layout: install the build into a temporary prefix that
# already holds other files, run the tool through its link in bin/ from
# another folder, and check that it found its data file and that the
# manual and the DOS files are there. The manifest lists every file the
# install made, the link too; installed twice and uninstalled, the prefix
# is as it was, its own files and folders kept. Uninstall takes DESTDIR
# as the install does, leaves what a link in the install's place leads
# to and a folder put where a file was, and reads a prefix with ";" in
# its name whole.
set -u
build=$(realpath "$1")
. "$(dirname "$0")/lib.sh"
# The build's record of its installs is the user's: kept aside, put back.
saved=(install_manifest.txt install_files.txt install_prefix.txt install_folders.txt)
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
# tree [DIR]: every entry under DIR (the prefix) with its type and link
# target.
tree() {
	(cd "${1:-$p}" && find . -printf '%y %p %l\n' | LC_ALL=C sort)
}
tree >"$work/before"
# put [PREFIX]: the install into PREFIX (the prefix).
put() {
	cmake --install "$build" --prefix "${1:-$p}" >"$work/log" || {
		cat "$work/log"
		exit 1
	}
}
# unput: the uninstall, its output in $work/log.
unput() {
	cmake --build "$build" --target uninstall >"$work/log" 2>&1 ||
		bad "uninstall failed: $(tail -n 3 "$work/log")"
}
# same WHAT WANT: the prefix's tree is the one in the file WANT.
same() {
	tree | cmp -s "$2" - && pass=$((pass + 1)) ||
		bad "$1: the prefix differs: $(tree | diff "$2" - | grep '^[<>]' | tr '\n' ' ')"
}
put
tree >"$work/after"
# The new entries that are no folders are exactly those the manifests
# list: CMake's, and the build's own, relative to the prefix.
comm -13 "$work/before" "$work/after" | grep -v '^d' | cut -d' ' -f2 | sed "s|^\./||" |
	LC_ALL=C sort >"$work/made"
for m in "install_manifest.txt $p/" "install_files.txt "; do
	sed "s|^${m#* }||" "$build/${m%% *}" | LC_ALL=C sort | cmp -s - "$work/made" && pass=$((pass + 1)) ||
		bad "${m%% *} is not what the install made: $(sed "s|^${m#* }||" "$build/${m%% *}" |
			LC_ALL=C sort | diff - "$work/made" | grep '^[<>]' | tr '\n' ' ')"
done
[ "$(cat "$build/install_prefix.txt")" = "$p" ] || bad "install_prefix.txt: $(cat "$build/install_prefix.txt")"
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
unput
same "installed twice, then uninstalled" "$work/before"

# Into DESTDIR: the files go from there, those of the plain install stay;
# then removed without DESTDIR, the plain install goes.
d=$work/dest
put
DESTDIR=$d put
DESTDIR=$d unput
same "uninstalled from DESTDIR" "$work/after"
[ -z "$(find "$d$p" ! -type d 2>/dev/null)" ] || bad "left in DESTDIR: $(find "$d$p" ! -type d | tr '\n' ' ')"
unput
same "uninstalled after DESTDIR" "$work/before"

# A link the user put in the install's folder's place: what it leads to
# stays, as does the link; the rest goes. A folder where a file was stays
# with what it holds.
own=$work/myrt
put
mkdir "$own" && cp -p "$p/lib/qeb2exe/"* "$own/" && (cd "$own" && ls -l) >"$work/own"
rm -r "$p/lib/qeb2exe" && ln -s "$own" "$p/lib/qeb2exe"
rm "$p/share/doc/qeb2exe/copyright" && mkdir "$p/share/doc/qeb2exe/copyright" &&
	echo mine >"$p/share/doc/qeb2exe/copyright/notes"
unput
(cd "$own" && ls -l) | cmp -s "$work/own" - || bad "uninstall took from the folder a link led to: $(ls "$own" | tr '\n' ' ')"
[ -L "$p/lib/qeb2exe" ] || bad "uninstall removed the link in lib/"
[ "$(cat "$p/share/doc/qeb2exe/copyright/notes" 2>&1)" = mine ] || bad "uninstall removed a folder put where a file was"
for want in "Kept, as the way to it is not the install's folders: $p/lib/qeb2exe/qeb2exe" \
	"Kept, as it is a folder now: $p/share/doc/qeb2exe/copyright"; do
	grep -qF -- "$want" "$work/log" || bad "uninstall does not say \"$want\""
done
[ -e "$p/bin/qeb2exe" ] || [ -L "$p/bin/qeb2exe" ] && bad "uninstall left bin/qeb2exe"
rm "$p/lib/qeb2exe" && rm -r "$p/share/doc/qeb2exe" && rmdir "$p/share/doc" 2>/dev/null
same "uninstalled past a link and a folder" "$work/before"

# A prefix with ";" in its name, beside a file named as its part before
# the ";": every installed file goes, that file stays.
semi="$work/a;b"
echo unrelated >"$work/a"
put "$semi"
[ "$(cat "$build/install_prefix.txt")" = "$semi" ] || bad "install_prefix.txt: $(cat "$build/install_prefix.txt")"
unput
[ "$(cat "$work/a" 2>&1)" = unrelated ] || bad "uninstall of $semi removed $work/a"
[ -e "$semi" ] && bad "uninstall of $semi left: $(cd "$semi" && find . | tr '\n' ' ')"

report install
