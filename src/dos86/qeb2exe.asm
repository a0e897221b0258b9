; QEB2EXE.EXE for MS-DOS on an 8086 or later: one segment for code, data
; and stack, the work buffer a DOS block of its own. The calling
; convention is in macros.inc.
cpu 8086
bits 16

%include "facts.inc"
%include "macros.inc"
%include "mz.inc"

STACKSIZE equ 1024

        mzheader start
%include "start.asm"

; main: the run, on its own block, with the command line split.
; out: AL exit status.
main:
        call setheap
        call sysinit
        call split
        jmp run

%include "core.asm"
%include "path.asm"
%include "args.asm"
%include "plat.asm"
%include "int21.asm"
imageend:

        absolute imageend
bssstart:
          startdata
; args.asm
tail:     resb 128
argc:     resw 1
arg1:     resw 1
; core.asm
pbuf:     resb PBUFLEN
onebyte:  resb 1
bufseg:   resw 1
inh:      resw 1
qh:       resw 1
exeh:     resw 1
datalen:  resd 1
qeblen:   resd 1
; plat.asm
names:    resb NAMES * SLOT
outh:     resw 1
outw:     resw 1
fresh:    resb 1
made:     resb 1
guard:    resb 1
hooked:   resb 1
old23:    resd 1
outpath:  resb NAMELEN
outname:  resb NAMELEN
tmpa:     resb NAMELEN
tmpb:     resb NAMELEN
bssend:
          alignb 16
          resb STACKSIZE
stacktop:
