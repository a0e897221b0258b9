#!/bin/bash
# The names the tool builds paths from reach the 8086 programs from
# src/names.h alone: no assembly source spells one in a string of its
# own, and the assembled tool holds each as the build read it: a name
# ended by its zero, the separators as one compare each.
# Usage: dosnames.sh DOSDIR (the folder of the assembled QEB2EXE.EXE).
set -u
dos=$(realpath "$1")
src=$(cd "$(dirname "$0")/.." && pwd)
. "$src/tests/lib.sh"

names=$(sed -n 's/^#define \([A-Z]*\) ".*/\1/p' "$src/src/names.h")
[ -n "$names" ] || bad "no names read from src/names.h"
asm=("$src"/src/dos86/*.asm "$src"/src/dos86/*.inc "$src"/runtime/*.asm)
# Each string the tool holds, one a line.
tr '\0' '\n' <"$dos/QEB2EXE.EXE" >"$work/strings"
for n in $names; do
	text=${!n}
	# As NASM reads it: in quotes, or C's escapes in backquotes, in the
	# code before a line's comment.
	c=$(sed -n "s/^#define $n \"\\(.*\\)\"\$/\\1/p" "$src/src/names.h")
	q="'$text'" d="\"$text\"" b="\`$c\`" awk '{ sub(/;.*/, "") }
		index($0, ENVIRON["q"]) || index($0, ENVIRON["d"]) || index($0, ENVIRON["b"]) {
			print FILENAME ":" FNR ": " $0
		}' "${asm[@]}" >"$work/spelt"
	if [ -s "$work/spelt" ]; then
		bad "$n spelt in the assembly: $(sed "s|^$src/||" "$work/spelt" | tr '\n' ' ')"
	else
		pass=$((pass + 1))
	fi
	if [ "$n" = DOSSEPS ]; then
		# The separators are no string in the tool: issep compares AL
		# with each in turn, cmp al,imm8 then je, held in that order.
		want=
		for ((i = 0; i < ${#text}; i++)); do
			want+=" 3c $(printf %02x "'${text:i:1}") 74 [0-9a-f][0-9a-f]"
		done
		od -An -v -tx1 "$dos/QEB2EXE.EXE" | tr -s ' \n' ' ' |
			grep -q -- "$want" && pass=$((pass + 1)) ||
			bad "$dos/QEB2EXE.EXE does not compare with each of $n ($text)"
		continue
	fi
	# A line of the tool's strings that ends with the name.
	awk -v t="$text" 'length($0) >= length(t) && substr($0, length($0) - length(t) + 1) == t { f = 1 }
		END { exit !f }' "$work/strings" && pass=$((pass + 1)) ||
		bad "$dos/QEB2EXE.EXE does not hold $n ($text) with its zero"
done

report dosnames
