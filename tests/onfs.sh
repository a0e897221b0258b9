#!/bin/bash
# Runs a test script with its temporary files on a new file system of one
# kind (tmpfs, or ext4 or xfs on a loop-mounted image) in a mount namespace
# of its own, so that the copy is tried the way it goes there. Exit 77
# (skipped) where that file system cannot be had.
# Usage: tests/onfs.sh KIND SCRIPT ARGS...
set -u
kind=$1
shift
skip() {
	echo "SKIPPED: no $kind to test on: $*"
	exit 77
}
[ "$(id -u)" = 0 ] || skip "mounting it needs root"
case $kind in
tmpfs) ;;
ext4 | xfs) command -v "mkfs.$kind" >/dev/null || skip "mkfs.$kind is not installed" ;;
*)
	echo "unknown file system $kind"
	exit 2
	;;
esac
. "$(dirname "$0")/lib.sh"
top=$work
chmod 755 "$top"
mkdir "$top/mnt"
if [ "$kind" != tmpfs ]; then
	truncate -s 512M "$top/img"
	"mkfs.$kind" -q "$([ "$kind" = xfs ] && echo -f || echo -F)" "$top/img" >/dev/null 2>&1 ||
		skip "mkfs.$kind failed"
fi
unshare -m --propagation private true 2>/dev/null || skip "no mount namespace here"
unshare -m --propagation private bash -c '
	kind=$1 top=$2
	shift 2
	if [ "$kind" = tmpfs ]; then
		mount -t tmpfs -o size=256m none "$top/mnt"
	else
		mount -o loop "$top/img" "$top/mnt"
	fi || exit 99
	chmod 1777 "$top/mnt"
	ONFS=$kind TMPDIR=$top/mnt "$@"
	st=$?
	umount "$top/mnt"
	exit $st' _ "$kind" "$top" "$@"
st=$?
[ "$st" = 99 ] && skip "mounting it failed"
exit "$st"
