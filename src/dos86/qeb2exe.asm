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

; programdata: all the program's data, each module's as it declares it.
%macro programdata 0
        startdata
        argsdata
        coredata
        platdata
%endmacro
%define HEAPGUARD bufseg
%include "guard.asm"
imageend:
        imagemax TOOLMAX

        absolute imageend
bssstart:
%define FIELDSONLY
        programdata
%undef FIELDSONLY
zeroend:
%define BUFFERSONLY
        programdata
%undef BUFFERSONLY
bssend:
        stack STACKSIZE
