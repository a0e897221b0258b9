#!/bin/bash
# The DOS package: FreeDOS's layout with 8.3 upper-case names, DOS text,
# and the tool run under DOSBox from the unpacked tree on a QEB file in
# another folder; the output is checked byte for byte, and run.
# Usage: doszip.sh BUILD HELLO.QEB. Exit 77 (skipped) without unzip or DOSBox.
set -u
build=$(realpath "$1")
hello=$(realpath "$2")
for t in unzip dosbox; do
	if ! command -v $t >/dev/null; then
		echo "SKIPPED: $t is not installed, the DOS package was not tested"
		exit 77
	fi
done
. "$(dirname "$0")/lib.sh"
c=$work/c
mkdir -p "$c" "$work/home"
unzip -q "$build/dist/qeb2exe.zip" -d "$c" || bad "unzip failed"

got=$(cd "$c" && find . -type f | sort | tr '\n' ' ')
[ "$got" = "./APPINFO/QEB2EXE.LSM ./BIN/QEB2EXE.EXE ./BIN/QEBBASE.DAT ./DOC/QEB2EXE/QEB2EXE.TXT ./SOURCE/QEB2EXE/SOURCES.ZIP " ] ||
	bad "the package holds: $got"
# The 8086 tool, not its C++ reference.
holds "the tool" "$c/BIN/QEB2EXE.EXE" "$build/dos/QEB2EXE.EXE"
holds "the data file" "$c/BIN/QEBBASE.DAT" "$build/qebbase.dat"
# The sources are the source tarball's files.
tgz=$(ls "$build"/dist/qeb2exe-*.tar.gz | head -n 1)
cmp -s <(unzip -Z1 "$c/SOURCE/QEB2EXE/SOURCES.ZIP" | LC_ALL=C sort) \
	<(tar -tzf "$tgz" | grep -v '/$' | sed 's|^[^/]*/||' | LC_ALL=C sort) &&
	pass=$((pass + 1)) || bad "SOURCES.ZIP does not hold the source tarball's files"
# How to install it with FreeDOS's tools, and where it lands.
for w in 'FDINST INSTALL QEB2EXE.ZIP' 'FDNPKG INSTALL QEB2EXE.ZIP' '%DOSDIR%\BIN'; do
	grep -qF "$w" "$c/DOC/QEB2EXE/QEB2EXE.TXT" || bad "QEB2EXE.TXT does not say $w"
done
while read -r p; do
	[[ $p =~ ^[A-Z0-9_-]{1,8}(\.[A-Z0-9_-]{1,3})?$ ]] || bad "not an 8.3 upper-case name: $p"
done < <(cd "$c" && find . -mindepth 1 -printf '%f\n')
dostext "QEB2EXE.LSM" "$c/APPINFO/QEB2EXE.LSM"
dostext "QEB2EXE.TXT" "$c/DOC/QEB2EXE/QEB2EXE.TXT"
for f in Title Version Entered-date Description Keywords Author Maintained-by Primary-site Platforms Copying-policy; do
	grep -q "^$f: *[^ ]" "$c/APPINFO/QEB2EXE.LSM" || bad "QEB2EXE.LSM has no $f"
done
grep -q "^Version: *$(version "$build")"$'\r$' "$c/APPINFO/QEB2EXE.LSM" ||
	bad "QEB2EXE.LSM does not name version $(version "$build")"
# Every message of the tool is in the manual.
for v in ${!M_@}; do
	m=$(printf "${!v}")
	grep -qF "$m" "$c/DOC/QEB2EXE/QEB2EXE.TXT" || bad "QEB2EXE.TXT lacks \"$m\""
done
grep -qF 'EXIT CODES' "$c/DOC/QEB2EXE/QEB2EXE.TXT" || bad "QEB2EXE.TXT has no EXIT CODES"

mkdir "$c/WORK"
cp "$hello" "$c/WORK/HELLO.QEB"
printf 'CD \\WORK\r\nC:\\BIN\\QEB2EXE.EXE HELLO.QEB > C:\\WORK\\OUT.TXT\r\n' >"$c/RUN.BAT"
printf 'IF ERRORLEVEL 1 GOTO E\r\nECHO 0 > C:\\WORK\\ST.TXT\r\nHELLO.EXE > C:\\WORK\\HELLO.TXT\r\nGOTO N\r\n' >>"$c/RUN.BAT"
printf ':E\r\nECHO 1 > C:\\WORK\\ST.TXT\r\n:N\r\nCD \\\r\n' >>"$c/RUN.BAT"
rundos "$c" 60
[ "$(tr -dc 0-9 <"$c/WORK/ST.TXT" 2>/dev/null)" = 0 ] ||
	bad "exit status $(cat "$c/WORK/ST.TXT" 2>/dev/null) (DOSBox log: $(tail -n 3 "$work/dosbox.log"))"
holds "messages" "$c/WORK/OUT.TXT" <(printf "$M_COMPILING$M_DONE" | sed 's/$/\r/')
holds "output" "$c/WORK/HELLO.EXE" "$c/BIN/QEBBASE.DAT" "$c/WORK/HELLO.QEB"
holds "output run" "$c/WORK/HELLO.TXT" <(sed 's/$/\r/' "$hello")

report doszip
