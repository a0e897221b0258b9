; Start-up, shared by the tool and the runtime. At entry DS = ES = the
; PSP's segment and the stack is where the header put it. The uninitialised
; data up to zeroend is cleared first (DOS does not), and only then is the
; PSP's segment stored there; past zeroend lie buffers that are written
; before they are read, and self, which start-up empties itself. Each
; program supplies `main' (out: AL exit code).
; Uses: bssstart, zeroend, and the data startdata declares.

cpu 8086

; startdata: the start-up's own uninitialised data, first in each
; program's BSS.
%macro startdata 0
        field psp, 2
        field dosmajor, 1
        field dosminor, 1
        field canfail, 1                ; DOS 3.1 on: a call can be failed
        field aborted, 1                ; a critical error was answered Abort
        field old24, 4                  ; the critical-error handler DOS had
        buffer self, SELFLEN
%endmacro

; exit: ends the program (does not return); a guarded build checks its
; guards first. in: AL exit code.
%ifndef GUARD
%define exit dosexit
%endif

start:
        mov bx,ds
        mov ax,cs
        mov ds,ax
        mov es,ax
        cli
        mov ss,ax
        mov sp,stacktop - base
        sti
        cld
        ; A word at a time: half the steps. An odd length clears one byte
        ; more: the first of the buffers, or of the stack's alignment.
        mov di,bssstart
        mov cx,(zeroend - bssstart + 1) / 2
        xor ax,ax
        rep stosw
        mov [psp],bx
        mov [self],al                   ; empty until ownpath finds it
%ifdef GUARD
        call guardset
%endif
        call dosversion
        mov [dosmajor],ax               ; and dosminor
        cmp al,3
        ja .fails
        jb .nofail
        cmp ah,10
        jb .nofail
.fails: mov byte [canfail],1
.nofail:
        mov es,[psp]                    ; DOS keeps the vector there
        mov ax,[es:12h]
        mov [old24],ax
        mov ax,[es:14h]
        mov [old24 + 2],ax
        push ds
        pop es
        mov dx,critical
        mov al,24h
        call dossetvector
        call ownpath
        call main
        jmp exit

%ifdef GUARD
exit:
        call guardcheck
        jmp dosexit
%endif

; critical: the critical-error handler (INT 24h). Every disk error (a
; write-protected or missing floppy, a bad sector) fails the call that met
; it (AL=3), so the program sees an error and cleans up, instead of DOS
; asking "Abort, Retry, Ignore, Fail?", where Abort would leave a partial
; output and Ignore a corrupt one. Failing a call exists from DOS 3.1 on,
; where DOS allows it (AH bit 3); where it does not, DOS would make a Fail
; an Abort, so Abort is the answer. Before DOS 3.1 the handler DOS had
; answers. An Abort is noted (aborted), since DOS then ends the run
; through INT 23h. DOS puts the old vector back when the program ends.
; in: DOS's registers. out: AL the answer.
critical:
        cmp byte [cs:canfail],0
        je .ask
        mov al,3
        test ah,8
        jnz .r
        mov al,2
        jmp .abort
.ask:   pushf
        call far [cs:old24]
        cmp al,2
        jne .r
.abort: mov byte [cs:aborted],1
.r:     iret

; ownpath: the program's own path into self, from DOS 3.0 on; before,
; self stays empty. DOS lays the environment out as zero-ended strings up
; to an empty one, then a word count and the path. The first double zero
; ends the strings, whatever the first byte: an empty environment is two
; zero bytes. At most SELFLEN - 1 characters are kept.
; clobbers AX CX.
ownpath:
        cmp byte [dosmajor],3
        jb .r
        push si
        push di
        push es
        mov es,[psp]
        mov si,[es:2Ch]
        test si,si
        jz .done
        mov es,si
        xor di,di                       ; past each zero in turn, by scasb,
        mov cx,7FFFh                    ; until one with a zero after it
        xor al,al
.scan:  repne scasb
        jne .none
        cmp [es:di],al
        jne .scan
        jmp .end
.none:  mov di,8000h                    ; as if at 7FFFh
.end:   lea si,[di + 3]
        mov di,self
        mov cx,SELFLEN - 1
.copy:  mov al,[es:si]
        mov [di],al
        test al,al
        jz .done
        inc si
        inc di
        loop .copy
.done:  pop es
        pop di
        pop si
.r:     ret
