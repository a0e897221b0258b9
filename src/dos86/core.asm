; The tool: the data file "qebbase.dat" from the program's own folder,
; followed by every byte of the QEB file, written into the QEB file's name
; with the extension "exe". One message per run on standard output; exit 0
; after "Done", 1 after an error, and no partial output left behind.
; The routines follow the C++ core's, name for name; DOS cannot tell
; where standard output goes, so that refusal has no code here.
; Uses: argc, arg1, self and the data coredata declares.

cpu 8086

; Each path is built into pbuf: the data file's from the program's own
; path (SELFLEN - 1 characters at most) and DATANAME, and the output's
; from the argument (TAILLEN - 1 characters at most) and EXEEXT; each
; with its zero.
%strlen DATANAMELEN DATANAME
%strlen EXEEXTLEN EXEEXT
%assign PBUFLEN SELFLEN - 1 + DATANAMELEN + 1

; The work buffer is a DOS block of its own, reached from offset 0 of its
; segment, and read or written in one call a block, its count in CX.
%if BUFSIZE < 1 || BUFSIZE + GUARDTAIL > 0FFF0h
%error "BUFSIZE does not fit one block of one segment"
%endif
%assign BUFPARAS (BUFSIZE + GUARDTAIL + 15) / 16

%macro coredata 0
        buffer pbuf, PBUFLEN
        buffer onebyte, 1
        field bufseg, 2
        field inh, 2
        field qh, 2
        field exeh, 2
        field datalen, 4
        field qeblen, 4
%endmacro

; message NAME, TEXT: the message TEXT at NAME as it leaves in text mode,
; its one newline, at the end, as CR LF, so that sysout writes it in one
; call.
%macro message 2
%strlen %%n %2
%substr %%last %2 %%n
%if %%last <> 10
%error "a message must end with its only newline"
%endif
%substr %%text %2 1, %%n - 1
%1: db %%text, 13, 10, 0
%endmacro

        message toomany, MSG_TOOMANY
        message usage, MSG_USAGE
        message noqeb, MSG_NOQEB
        message nomem, MSG_NOMEM
        message nodat, MSG_NODAT
        message compiling, MSG_COMPILING
        message done, MSG_DONE
        message noexe, MSG_NOEXE
        message overqeb, MSG_OVERQEB
        message overdat, MSG_OVERDAT
        message toobig, MSG_TOOBIG

; say: prints a message and answers the exit status of a failed run.
; in: DX message. out: AL 1. clobbers AX BX CX DX.
say:
        call sysout
        mov al,1
        ret

; run: the whole run. out: AL exit status. clobbers everything but the
; segment registers and SP.
run:
        mov dx,toomany
        cmp word [argc],2
        ja say
        mov dx,usage
        jb say
        mov si,[arg1]
        cmp byte [si],0
        je say
        mov dx,si
        call probe
        mov dx,noqeb
        jc say
        ; From here on the QEB file is the one the probe opened, open as
        ; qh.
        mov [qh],ax
        ; fall through

; assemble: the work buffer, then the build.
assemble:
        mov bx,BUFPARAS
        call sysalloc
        mov dx,nomem
        jc refuse
        mov [bufseg],ax
        guardheap
        ; fall through

; build: finds the data file and measures it.
build:
        mov si,self
        mov di,pbuf
        call datapath
        mov dx,pbuf
        call probe
        mov dx,nodat
        jc refuse
        mov [inh],ax
        mov dx,compiling
        call sysout
        mov bx,[inh]
        mov si,nodat
        call measure
        jc refuse
        mov [datalen],ax
        mov [datalen + 2],dx
        call rewind
        mov dx,nodat
        jc refuse
        ; fall through

; emit: everything from the QEB file's length on; qh is closed on every
; path.
emit:
        mov bx,[qh]
        mov si,noqeb
        call measure
        jc refuse
        mov [qeblen],ax
        mov [qeblen + 2],dx
        ; Back to the start, past the probe's byte and the measure.
        call rewind
        mov dx,noqeb
        jc refuse
        ; Both lengths are known before anything is written, so an output
        ; that 32 bits cannot describe is refused rather than cut short.
        mov ax,[qeblen]
        mov dx,[qeblen + 2]
        add32 dx,ax,[datalen + 2],[datalen]
        mov dx,toobig
        jc refuse
        mov si,[arg1]
        mov di,pbuf
        call exepath
        mov dx,pbuf
        call openout
        jc refuse
        call fill
        jc say
        mov dx,done
        call sysout
        xor al,al
        ret

; refuse: ends a run before its output is opened: the QEB file is let
; go. in: DX message. out: AL 1. clobbers AX BX CX DX.
refuse:
        push dx
        mov bx,[qh]
        call sysclose
        pop dx
        jmp say

; rewind: the file open as BX back to its start. out: CF set when that
; failed. clobbers AX CX DX.
rewind:
        xor cx,cx
        xor dx,dx
        jmp sysseek

; probe: opens a file for reading and reads one byte; a file that gives
; none is closed again.
; in: DX path. out: AX handle; CF set when that failed (no such file, not
; readable, or empty). clobbers BX CX.
probe:
        call sysopen
        jc .r
        mov bx,ax
        mov cx,1
        push dx
        mov dx,onebyte
        call sysread
        pop dx
        jc .none
        cmp ax,1
        mov ax,bx
        jae .r
.none:  call sysclose
        stc
.r:     ret

; filesize: the length of the file open as BX, asked of the system, not
; counted, through the handle that is copied from, so the count and the
; bytes belong to one file whatever happens to its name: syslength itself.
; out: DX:AX; CF set when it cannot be measured (AX 0) or is 4 GiB or
; longer (AX 1). clobbers CX.
filesize equ syslength

; measure: the length of an input that its probe found non-empty; a length
; of 0 then means it shrank or cannot be measured, and copying 0 bytes
; would hide that. One of 4 GiB or more is refused.
; in: BX handle, SI the message for an unreadable input.
; out: DX:AX; CF set with DX the message. clobbers CX.
measure:
        call filesize
        jc .none
        mov cx,ax
        or cx,dx
        jnz .r
.bad:   mov dx,si
.no:    stc
.r:     ret
.none:  test ax,ax
        jz .bad
        mov dx,toobig
        jmp .no

; whose: why the file open as BX must not become the output, if it must
; not. out: CF set with DX the message. clobbers AX CX.
whose:
        mov ax,[qh]
        call syssame
        mov dx,overqeb
        jc .r
        mov ax,[inh]
        call syssame
        mov dx,overdat
.r:     ret

; whynot: the output could not be opened for writing. When its name
; reaches an input anyway, saying so helps more than "cannot write".
; in: DX path. out: CF set, DX the message. clobbers AX BX CX.
whynot:
        call sysopen
        jc .noexe
        mov bx,ax
        call whose
        pushf
        push dx
        call sysclose
        pop dx
        popf
        jc .r
.noexe: mov dx,noexe
.r:     stc
        ret

; openout: opens the output and judges the file actually opened, not its
; name: never an input. Only then is it cut.
; in: DX path. out: exeh; CF set with DX the message. clobbers AX BX CX.
openout:
        call syscreate
        jc whynot
        mov bx,ax
        call whose
        jc .refuse
        call syscut
        jc .noexe
        mov [exeh],bx
        ret
.noexe: mov dx,noexe
.refuse:
        push dx
        call sysclose
        call syskeep                    ; the file stays as it was
        pop dx
        stc
        ret

; fill: the data file, then the QEB file, into the output; the output is
; complete and closed, or gone.
; out: CF set with DX the message. clobbers AX BX CX.
fill:
        mov bx,[inh]
        mov ax,[datalen]
        mov dx,[datalen + 2]
        mov si,nodat
        call copyblocks
        pushf
        push dx
        mov bx,[inh]
        call sysclose
        mov ax,[qh]
        mov [inh],ax
        pop dx
        popf
        jc fault
        mov bx,[qh]
        mov ax,[qeblen]
        mov dx,[qeblen + 2]
        mov si,noqeb
        call copyblocks
        jc fault
        mov bx,[qh]
        call sysclose
        call closeout
        mov dx,noexe
        jc fault
        call syskeep
        clc
        ret

; fault: ends a run whose output was opened: the output is emptied and
; removed first, so that nothing half-written survives even if the
; message cannot be printed. in: DX message. out: CF set, DX kept.
; clobbers AX BX CX.
fault:
        push dx
        call closeout
        call sysdrop
        pop dx
        stc
        ret

; closeout: closes the output's handle, if open. out: CF set when the
; close failed. clobbers AX BX CX.
closeout:
        mov bx,-1
        xchg bx,[exeh]
        cmp bx,-1
        je .r
        call sysclose
.r:     ret

; copyblocks: copies DX:AX bytes from the file open as BX to the output,
; in blocks of BUFSIZE through the work buffer, which is where a fault on
; either side shows. The blocks are counted down by subtraction: a
; division of a large length by BUFSIZE would overflow DIV on an 8086.
; DS is the work buffer's segment throughout.
; in: BX input, DX:AX count, SI the message for a failed read.
; out: CF set with DX the message. clobbers AX CX DX.
copyblocks:
        push di
        push bp
        push ds
        mov di,dx
        mov bp,ax
        mov ds,[bufseg]
.block: cmp32 di,bp,0,BUFSIZE
        jb .rest
        mov cx,BUFSIZE
        call copyone
        jc .r
        sub32 di,bp,0,BUFSIZE
        jmp .block
.rest:  mov cx,bp
        clc
        jcxz .r
        call copyone
.r:     pop ds
        pop bp
        pop di
        ret

; copyone: reads CX bytes from BX into the work buffer, however many calls
; that takes, then writes them to the output. A short read is a failure:
; the input shrank or could not be read. A file gives the whole count at
; once, so the common way is one read, then at once one write: the time
; between calls counts (bench/README.md).
; in: DS the work buffer's segment, BX input, CX count (not 0), SI the
; message for a failed read. out: CF set with DX the message. clobbers AX
; CX DX.
copyone:
        xor dx,dx
.read:  call sysread
        jc .rfail
        add dx,ax
        sub cx,ax
        jz .write                       ; all of it (CF clear)
        test ax,ax
        jnz .read
.rfail: mov dx,si
        stc
        ret
.write: push bx
        mov bx,[cs:exeh]
        mov cx,dx
        xor dx,dx
.put:   call syswrite
        jc .wfail
        add dx,ax
        sub cx,ax
        jz .r                           ; all of it (CF clear)
        test ax,ax
        jnz .put
.wfail: mov dx,noexe
        stc
.r:     pop bx
        ret
