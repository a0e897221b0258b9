#!/bin/bash
# The Linux program on every architecture whose cross compiler is
# installed (g++-TRIPLET, for a toolchain file under cmake/toolchains/):
# built with the DOS and Windows parts off, then the unit tests run
# through ctest's emulator, and e2e on all three programs, the signals and
# the faults run it through binfmt_misc, which hands it to qemu-user.
# Each architecture's musl-dev and libgtest-dev come through multiarch for
# the run and go after it, and so do the foreign architectures and the
# binfmt_misc entries the run added: the machine is left as found.
# Exit 77 (skipped) where qemu-user-static, binfmt_misc or the rights to
# install and mount cannot be had.
# Usage: cross.sh DIR (the builds go into DIR/ARCH)
set -u
src=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "$1")
chains=$src/cmake/toolchains
skip() {
	echo "SKIPPED: $1, the cross builds did not run"
	exit 77
}
[ "$(id -u)" = 0 ] || skip "not root: foreign packages cannot be installed"
for c in cmake dpkg apt-get update-binfmts; do
	command -v $c >/dev/null || skip "$c is missing"
done
native=$(dpkg --print-architecture)
# Foreign architectures, their packages and binfmt_misc are the host's,
# not this run's: two runs at once (two clones tested side by side) take
# turns, so that one's clean-up never takes away what the other uses.
command -v flock >/dev/null || skip "flock is missing"
exec 9>>/run/lock/qeb2exe-cross.lock || skip "no lock can be had in /run/lock"
flock -n 9 || { echo "note: another cross run holds the host, waiting for it"; flock 9; }

# setting ARCH NAME: what ARCH's toolchain file sets qeb_NAME to.
setting() {
	sed -n "s/^set(qeb_$2 \\(.*\\))$/\\1/p" "$chains/$1.cmake"
}

# The architectures to build: those with a toolchain file of the Linux
# kind and a cross compiler here.
archs=()
for f in "$chains"/*.cmake; do
	a=$(basename "$f" .cmake)
	t=$(setting "$a" triplet)
	[ -n "$t" ] && [ "$a" != "$native" ] && command -v "$t-g++" >/dev/null && archs+=("$a")
done
[ ${#archs[@]} != 0 ] || skip "no cross compiler (g++-TRIPLET) is installed"

# What this run changed, put back on exit, whatever happens meanwhile.
added=()    # foreign architectures
enabled=()  # binfmt_misc entries
mounted=
installed=$(mktemp) # packages, as apt named them when it installed them
cleanup() {
	local a e
	if [ -s "$installed" ]; then
		apt-get -o DPkg::Lock::Timeout=900 purge -y -qq $(sort -u "$installed") >/dev/null 2>&1 ||
			echo "could not remove $(sort -u "$installed" | tr '\n' ' ')"
	fi
	for a in "${added[@]}"; do
		dpkg --remove-architecture "$a" || echo "could not remove the architecture $a"
	done
	[ ${#added[@]} = 0 ] || apt-get -o DPkg::Lock::Timeout=900 update -qq >/dev/null 2>&1
	for e in "${enabled[@]}"; do
		update-binfmts --disable "$e" >/dev/null 2>&1
	done
	[ -z "$mounted" ] || umount /proc/sys/fs/binfmt_misc
	rm -f "$installed"
}
trap cleanup EXIT

if [ ! -e /proc/sys/fs/binfmt_misc/status ]; then
	mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc 2>/dev/null ||
		skip "binfmt_misc cannot be mounted here"
	mounted=1
fi
# The emulator of each architecture the machine cannot run itself.
runs=()
for a in "${archs[@]}"; do
	q=$(setting "$a" qemu)
	command -v "qemu-$q-static" >/dev/null || skip "qemu-$q-static is missing: install qemu-user-static"
	# i386 runs on amd64 as it is: its emulator only runs the unit tests.
	[ "$native:$a" = amd64:i386 ] && continue
	e=/proc/sys/fs/binfmt_misc/qemu-$q
	if [ "$(head -1 "$e" 2>/dev/null)" != enabled ]; then
		update-binfmts --enable "qemu-$q" >/dev/null 2>&1 || skip "binfmt_misc will not take qemu-$q"
		enabled+=("qemu-$q")
	fi
done

foreign=$(dpkg --print-foreign-architectures)
for a in "${archs[@]}"; do
	if ! grep -qx "$a" <<<"$foreign"; then
		dpkg --add-architecture "$a"
		added+=("$a")
	fi
done
[ ${#added[@]} = 0 ] || apt-get -o DPkg::Lock::Timeout=900 update -qq >/dev/null 2>&1
# What of each architecture's musl-dev and libgtest-dev apt has: an
# architecture without one (riscv64 has neither on Debian 12) builds with
# glibc, and its unit tests with the sources of the build machine's
# GoogleTest. One resolution and one install for all of them, since apt
# is slow with many architectures.
want=()
for a in "${archs[@]}"; do
	want+=("musl-dev:$a" "libgtest-dev:$a")
done
have=($(apt-cache show --no-all-versions "${want[@]}" 2>/dev/null |
	awk '/^Package:/ { p = $2 } /^Architecture:/ { print p ":" $2 }' | sort -u))
if [ ${#have[@]} != 0 ]; then
	# What apt adds, as it names it, so that exactly that goes.
	apt-get -s -o DPkg::Lock::Timeout=900 install --no-install-recommends "${have[@]}" 2>/dev/null |
		awk '$1 == "Inst" && $3 !~ /^\[/ { print $2 }' >>"$installed"
	DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -qq \
		--no-install-recommends "${have[@]}" >/dev/null 2>&1 || echo "could not install ${have[*]}"
fi
for w in "${want[@]}"; do
	[[ " ${have[*]} " == *" $w "* ]] || echo "note: $w cannot be had"
done

# result LOG NAME: passed, failed or skipped, as ctest's LOG says of test NAME.
result() {
	local line
	line=$(grep -E "Test +#[0-9]+: $2 \\.+" "$1")
	case $line in
	*Passed*) echo passed ;;
	*Skipped* | *"Not Run"*) echo skipped ;;
	"") echo - ;;
	*) echo failed ;;
	esac
}

jobs=4
fail=0
table=$(mktemp)
suites="e2e e2e-glibc e2e-posix signals faults"
printf '%-9s %-7s %-10s' arch time unit >"$table"
printf ' %-9s' $suites >>"$table"
echo >>"$table"
for a in "${archs[@]}"; do
	b=$out/$a
	start=$SECONDS
	rm -rf "$b"
	mkdir -p "$b"
	if ! cmake -S "$src" -B "$b" -DCMAKE_TOOLCHAIN_FILE="$chains/$a.cmake" -DQEB_TESTS=ON \
		-DQEB_DOS=OFF -DQEB_DOSREF=OFF -DQEB_WIN=OFF >"$b/configure.log" 2>&1 ||
		! cmake --build "$b" -j "$jobs" >"$b/build.log" 2>&1; then
		echo "FAIL: $a does not build: $(tail -5 "$b/build.log" "$b/configure.log" 2>/dev/null)"
		fail=$((fail + 1))
		printf '%-9s build failed\n' "$a" >>"$table"
		continue
	fi
	grep '^-- qeb2exe: .*: off\|^-- Linux program' "$b/configure.log" | sed "s/^-- /$a: /"
	ctest --test-dir "$b" -L 'unit|program' -j "$jobs" -V >"$b/test.log" 2>&1
	st=$?
	[ $st = 0 ] || { fail=$((fail + 1)); grep -E '^[0-9]+: FAIL|\*\*\*' "$b/test.log" | sed "s/^/$a: /"; }
	units=$(grep -cE 'Test +#[0-9]+: unit\.[A-Za-z]+\.[A-Za-z]+ \.+ +Passed' "$b/test.log")
	unitall=$(grep -cE 'Test +#[0-9]+: unit\.[A-Za-z]+\.[A-Za-z]+ \.+' "$b/test.log")
	printf '%-9s %-7s %-10s' "$a" "$((SECONDS - start))s" "$units/$unitall" >>"$table"
	for t in $suites; do
		printf ' %-9s' "$(result "$b/test.log" "$t")" >>"$table"
	done
	echo >>"$table"
	sed -n 's/^[0-9]*: \(note: \)/\1/p' "$b/test.log" | sort -u | sed "s/^/$a: /"
done
cat "$table"
rm -f "$table"
echo "cross: ${#archs[@]} architectures, $fail failed"
[ $fail = 0 ]
