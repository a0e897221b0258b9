#!/bin/bash
# The Debian package: lintian finds no error in it, its files are where
# the install puts them, and the tool runs from it. As root it is
# installed with dpkg into a root of its own (dpkg --root on a scratch
# folder, with its own database and lock: the system's packages, an
# installed qeb2exe among them, are never touched), used through PATH and
# man there, and removed again, every file with it; otherwise it is
# unpacked into a temporary folder.
# Usage: deb.sh BUILD MUSL, MUSL ON when the program is linked with musl.
# Exit 77 (skipped) without dpkg-deb, and when a part cannot run here
# (lintian missing, or not root for the install).
set -u
build=$(realpath "$1")
musl=$2
deb=$(ls "$build"/dist/qeb2exe_*.deb 2>/dev/null | head -n 1)
if ! command -v dpkg-deb >/dev/null; then
	echo "SKIPPED: dpkg-deb is not installed, the Debian package was not tested"
	exit 77
fi
. "$(dirname "$0")/lib.sh"
[ -f "$deb" ] || {
	bad "no package in $build/dist"
	report deb
	exit 1
}

if ! command -v lintian >/dev/null; then
	skipped "lintian is not installed, the Debian package was not checked by it"
else
	if lintian --fail-on error "$deb" >"$work/lintian" 2>&1; then
		pass=$((pass + 1))
	else
		bad "lintian: $(grep '^E:' "$work/lintian" | tr '\n' ' ')"
	fi
	sed 's/^/lintian: /' "$work/lintian" | grep -v 'root privileges'
fi

# What the package holds: owned by root, modes 0755 and 0644, a relative link.
dpkg-deb -c "$deb" | awk '{ $3 = $4 = $5 = ""; print }' | tr -s ' ' >"$work/list"
cat >"$work/want" <<'END'
lrwxrwxrwx root/root ./usr/bin/qeb2exe -> ../lib/qeb2exe/qeb2exe
-rwxr-xr-x root/root ./usr/lib/qeb2exe/qeb2exe
-rw-r--r-- root/root ./usr/lib/qeb2exe/qebbase.dat
-rw-r--r-- root/root ./usr/share/doc/qeb2exe/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/qeb2exe/copyright
-rw-r--r-- root/root ./usr/share/doc/qeb2exe/examples/hello.qeb
-rw-r--r-- root/root ./usr/share/lintian/overrides/qeb2exe
-rw-r--r-- root/root ./usr/share/man/man1/qeb2exe.1.gz
END
dos=0
[ -f "$build/dos/QEB2EXE.EXE" ] && dos=1
if [ $dos = 1 ]; then
	printf -- '-rw-r--r-- root/root ./usr/share/qeb2exe/dos/%s\n' QEB2EXE.EXE QEBBASE.DAT >>"$work/want"
fi
grep -v '^d' "$work/list" | sort | cmp -s - <(sort "$work/want") || bad "the package holds: $(grep -v '^d' "$work/list")"
grep '^d' "$work/list" | grep -v '^drwxr-xr-x root/root ' && bad "a folder of another mode or owner"
[ "$(dpkg-deb -f "$deb" Depends)" = "" ] || bad "depends on $(dpkg-deb -f "$deb" Depends)"
# A program linked with musl names the exact musl it holds, and the
# copyright file covers that code; one linked with glibc names neither.
used=$(dpkg-deb -f "$deb" Built-Using)
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/qeb2exe/copyright >"$work/copyright"
if [ "$musl" = ON ]; then
	# This architecture's: asked for musl-dev alone, dpkg-query gives
	# every installed architecture's, one after another.
	musl=$(dpkg-query -W -f '${source:Version}' "musl-dev:$(dpkg --print-architecture)")
	[ "$used" = "musl (= $musl)" ] || bad "Built-Using: $used, not musl (= $musl)"
	grep -q "musl $musl" "$work/copyright" || bad "the copyright file does not cover musl $musl"
else
	[ -z "$used" ] || bad "Built-Using: $used, for a program without musl"
	grep -q musl "$work/copyright" && bad "the copyright file names musl, which is not linked in"
fi

mkdir -p "$work/run/sub" && cd "$work/run" || exit 1
printf 'PRINT 1\n' >sub/GAME.SRC
# convert NAME COMMAND: COMMAND, run from another folder, converts
# sub/GAME.SRC with the data file the package installed.
convert() {
	local name=$1 dat=$2
	shift 2
	rm -f sub/GAME.exe
	expect "$name" 0 "$M_COMPILING$M_DONE" "$@" sub/GAME.SRC
	holds "$name" sub/GAME.exe "$dat" sub/GAME.SRC
}

dpkg-deb -x "$deb" "$work/root" || bad "dpkg-deb -x failed"
# The build's one data file, for Linux and DOS alike.
holds "the data file" "$work/root/usr/lib/qeb2exe/qebbase.dat" "$build/qebbase.dat"
[ $dos = 1 ] && holds "the DOS tool, the 8086 one" "$work/root/usr/share/qeb2exe/dos/QEB2EXE.EXE" "$build/dos/QEB2EXE.EXE"
[ $dos = 1 ] && holds "the DOS data file" "$work/root/usr/share/qeb2exe/dos/QEBBASE.DAT" "$build/qebbase.dat"
convert "unpacked" "$work/root/usr/lib/qeb2exe/qebbase.dat" "$work/root/usr/bin/qeb2exe"

if [ "$(id -u)" = 0 ] && command -v dpkg >/dev/null; then
	# An empty root with an empty package database; dpkg's log goes there
	# too. The package has no maintainer scripts that would run in it.
	R=$work/sys
	mkdir -p "$R/var/lib/dpkg/info" "$R/var/lib/dpkg/updates" "$R/var/lib/dpkg/triggers" "$R/var/log"
	touch "$R/var/lib/dpkg/status" "$R/var/lib/dpkg/available"
	(cd "$R" && find . | sort) >"$work/before"
	inroot() { dpkg --root="$R" --log="$R/var/log/dpkg.log" "$@"; }
	if inroot -i "$deb" >"$work/dpkg" 2>&1; then
		inroot -L qeb2exe >"$work/files"
		[ "$(PATH=$R/usr/bin:$PATH command -v qeb2exe)" = "$R/usr/bin/qeb2exe" ] ||
			bad "qeb2exe on PATH is $(PATH=$R/usr/bin:$PATH command -v qeb2exe)"
		PATH=$R/usr/bin:$PATH convert "through PATH" "$R/usr/lib/qeb2exe/qebbase.dat" qeb2exe
		# The manual's example, as it is written there.
		mkdir "$work/ex" && cd "$work/ex" || exit 1
		expect "the manual's example" 0 "" cp "$R/usr/share/doc/qeb2exe/examples/hello.qeb" .
		PATH=$R/usr/bin:$PATH expect "the manual's example" 0 "$M_COMPILING$M_DONE" qeb2exe hello.qeb
		holds "the manual's example" hello.exe "$R/usr/lib/qeb2exe/qebbase.dat" hello.qeb
		cd "$work/run" || exit 1
		if grep -qs '^path-exclude=/usr/share/man' /etc/dpkg/dpkg.cfg.d/*; then
			skipped "dpkg is set to leave out manual pages, the page was not looked up"
		elif command -v man >/dev/null; then
			[ "$(MANPATH=$R/usr/share/man man -w qeb2exe 2>&1)" = "$R/usr/share/man/man1/qeb2exe.1.gz" ] ||
				bad "man -w qeb2exe: $(MANPATH=$R/usr/share/man man -w qeb2exe 2>&1)"
		else
			skipped "man is missing, the page was not looked up"
		fi
		grep -qx /usr/lib/qeb2exe/qeb2exe "$work/files" || bad "dpkg -L lists: $(cat "$work/files")"
		inroot -r qeb2exe >"$work/dpkg" 2>&1 || bad "dpkg -r: $(cat "$work/dpkg")"
		# Every file and folder the package brought is gone again.
		(cd "$R" && find . -path ./var -prune -o -print | sort) >"$work/after"
		grep -v '^./var' "$work/before" | cmp -s - "$work/after" ||
			bad "left after dpkg -r: $(comm -13 "$work/before" "$work/after" | tr '\n' ' ')"
	else
		bad "dpkg -i: $(cat "$work/dpkg")"
	fi
else
	skipped "not root, the package was unpacked but not installed with dpkg"
fi

report deb
