#!/bin/bash
# Reproducible packages, and your own runtime image in every one: two
# clones in folders of different names, each configured with the same
# -DQEB_DATA and packed by dist with SOURCE_DATE_EPOCH unset. Every
# package must be the same, byte for byte, hold that data file wherever a
# package ships one, and say so: a version of its own (VERSION+local) in
# its name or record, and its texts calling the image the builder's own.
# Usage: repro.sh BUILD. Exit 77 (skipped) without git or unzip.
set -u
build=$(realpath "$1")
src=$(cd "$(dirname "$0")/.." && pwd)
for t in git unzip dpkg-deb; do
	if ! command -v $t >/dev/null; then
		echo "SKIPPED: $t is not installed, reproducibility was not tested"
		exit 77
	fi
done
if ! git -C "$src" rev-parse --git-dir >/dev/null 2>&1; then
	echo "SKIPPED: not a git checkout, there is nothing to clone"
	exit 77
fi
. "$src/tests/lib.sh"

# Any file will do: the tool never looks inside it.
printf 'MZ my own runtime image\r\n' >"$work/my.dat"
for d in a "second clone/b"; do
	c=$work/$d
	git clone -q "$src" "$c" || bad "git clone into $c failed"
	if env -u SOURCE_DATE_EPOCH cmake -S "$c" -B "$c/build" -DQEB_TESTS=OFF \
		-DQEB_DATA="$work/my.dat" >"$work/log" 2>&1 &&
		env -u SOURCE_DATE_EPOCH cmake --build "$c/build" -j 8 --target dist >>"$work/log" 2>&1; then
		pass=$((pass + 1))
	else
		bad "dist in $c failed: $(tail -n 5 "$work/log")"
	fi
done
a=$work/a/build/dist
b="$work/second clone/b/build/dist"
got=$(cd "$a" && ls | tr '\n' ' ')
[ "$got" = "$(cd "$b" && ls | tr '\n' ' ')" ] || bad "the two dists hold $got and $(cd "$b" && ls | tr '\n' ' ')"
[ "$(cd "$a" && ls | grep -c .)" -ge 2 ] || bad "dist made only $got"
for f in "$a"/*; do
	cmp -s "$f" "$b/$(basename "$f")" && pass=$((pass + 1)) || bad "$(basename "$f") differs between the clones"
done

# The data file in each package.
dpkg-deb -x "$a"/qeb2exe_*.deb "$work/deb" || bad "dpkg-deb -x failed"
holds "the Debian package's data file" "$work/deb/usr/lib/qeb2exe/qebbase.dat" "$work/my.dat"
if [ -f "$a/qeb2exe.zip" ]; then
	holds "the Debian package's DOS data file" "$work/deb/usr/share/qeb2exe/dos/QEBBASE.DAT" "$work/my.dat"
	holds "the DOS package's data file" <(unzip -p "$a/qeb2exe.zip" BIN/QEBBASE.DAT) "$work/my.dat"
fi
for z in "$a"/qeb2exe-*-win64.zip; do
	[ -f "$z" ] && holds "the Windows zip's data file" <(unzip -p "$z" qebbase.dat) "$work/my.dat"
done

# Each package tells that its image is not the released one.
local=$(version "$build")+local
own="not the released demonstration"
# says NAME TEXT: TEXT names the local version and calls the image own.
says() {
	if grep -q "$own" <<<"$2" && grep -qF "$local" <<<"$2"; then
		pass=$((pass + 1))
	else
		bad "$1 does not say it holds the builder's own image"
	fi
}
[ -f "$a/qeb2exe_${local}_amd64.deb" ] || bad "no qeb2exe_${local}_amd64.deb: $got"
[ "$(dpkg-deb -f "$a"/qeb2exe_*.deb Version)" = "$local" ] || bad "the Debian package's version is not $local"
says "the Debian package's description" "$(dpkg-deb -f "$a"/qeb2exe_*.deb Description | tr -s ' \n' '  ')"
says "the manual page" "$(gzip -dc "$work/deb/usr/share/man/man1/qeb2exe.1.gz" | tr -s ' \n' '  ')"
if [ -f "$a/qeb2exe.zip" ]; then
	for f in APPINFO/QEB2EXE.LSM DOC/QEB2EXE/QEB2EXE.TXT; do
		says "the DOS package's $f" "$(unzip -p "$a/qeb2exe.zip" $f | tr -s ' \r\n' '   ')"
	done
	unzip -p "$a/qeb2exe.zip" APPINFO/QEB2EXE.LSM | grep -q "^Version: *$local"$'\r$' ||
		bad "the DOS package's record does not give version $local"
fi
for z in "$a"/qeb2exe-*-win64.zip; do
	if [ -f "$z" ]; then
		[ "$(basename "$z")" = "qeb2exe-$local-win64.zip" ] || bad "the Windows zip is $(basename "$z")"
		says "the Windows README" "$(unzip -p "$z" README.TXT | tr -s ' \r\n' '   ')"
	fi
done

report repro
