#!/bin/bash
# The DOS programs run on an 8086: NASM's listing of each (QEB2EXE.LST,
# QEBBASE.LST beside the program) is read instruction by instruction, and
# any instruction that carries an operand-size or address-size prefix
# (66h, 67h), an FS or GS prefix (64h, 65h), or a 0Fh opcode fails, as
# `cpu 8086' lets these through. Data (db, dw, ...) is no instruction. A
# listing assembled here with known good and bad lines checks the check.
# Both programs must also keep to their sizes (TOOLMAX, RTMAX), which
# their assembly checks as well.
# Usage: dos8086.sh BUILD/dos [BUILD/dosguard...]: each folder's programs.
# Exit 77 (skipped) without nasm for the check's own listing.
set -u
. "$(dirname "$0")/lib.sh"

# post8086 LISTING: prints "line: source" for every instruction past the
# 8086 in a NASM listing. A listing line is its number, the offset, the
# bytes (a relocated part in brackets, a continued line ending in "-"),
# an include level such as <1>, and the source; a line without source
# continues the bytes of the line before.
post8086() {
	awk '
	function isdata(t, w) {
		sub(/^[ \t]*[A-Za-z_.?$@][A-Za-z0-9_.?$@#~]*:/, "", t)
		w = tolower(t)
		sub(/^[ \t]+/, "", w)
		sub(/[ \t;].*/, "", w)
		return w ~ /^(db|dw|dd|dq|dt|do|dy|dz|resb|resw|resd|resq|incbin|times|align|alignb)$/
	}
	match($0, /^ *[0-9]+ [0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F] [][()0-9A-F]+-?/) {
		head = substr($0, 1, RLENGTH)
		src = substr($0, RLENGTH + 1)
		sub(/^ *(<[0-9]+>)? ?/, "", src)
		split(head, f, " ")
		hex = f[3]
		gsub(/[][()-]/, "", hex)
		if (src != "")
			data = isdata(src)
		if (data || src == "")
			next
		for (i = 1; i + 1 <= length(hex); i += 2) {
			b = substr(hex, i, 2)
			if (b ~ /^(64|65|66|67)$/ || b == "0F") {
				print f[1] ": " src
				break
			}
			if (b !~ /^(26|2E|36|3E|F0|F2|F3)$/)
				break
		}
	}' "$1"
}

if command -v nasm >/dev/null; then
	cat >"$work/t.asm" <<'END'
cpu 8086
bits 16
bad1:	mov ax,[ebx]
	mov al,[fs:bx]
	o32 ret
	a32 lodsb
	rep a32 movsb
	db 0Fh
good:	mov ax,6666h
	dw 0F66h, 6766h
	db 64h, 65h, `\x66`
	mov al,[es:bx]
	cs rep movsb
	int 21h
END
	nasm -f bin -l "$work/t.lst" -o "$work/t.bin" "$work/t.asm"
	got=$(post8086 "$work/t.lst" | cut -d: -f1 | tr '\n' ' ')
	[ "$got" = "3 4 5 6 7 " ] && pass=$((pass + 1)) || bad "the check flags lines $got, not 3 4 5 6 7"
else
	echo "SKIPPED: nasm is not installed, the check was not checked"
	exit 77
fi

# size FILE LIMIT
size() {
	local n
	n=$(stat -c %s "$1")
	[ "$n" -le "$2" ] && pass=$((pass + 1)) || bad "$1 is $n bytes, over $2"
}

for dos in "$@"; do
	for p in QEB2EXE QEBBASE; do
		lst=$dos/$p.LST
		if [ ! -s "$lst" ]; then
			bad "$p: no listing"
			continue
		fi
		found=$(post8086 "$lst")
		[ -z "$found" ] && pass=$((pass + 1)) || bad "$p: past the 8086: $found"
		# The listing is of this very program: its instructions are there.
		n=$(grep -cE '^ *[0-9]+ [0-9A-F]{8} [0-9A-F]' "$lst")
		[ "$n" -gt 100 ] && pass=$((pass + 1)) || bad "$p: only $n lines with bytes in $lst"
	done
	size "$dos/QEB2EXE.EXE" $TOOLMAX
	size "$dos/QEBBASE.DAT" $RTMAX
done

report dos8086
