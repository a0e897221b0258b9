; The guarded build (nasm -DGUARD): a canary word after every buffer of
; the data, at the stack's low end and, in the tool, after the work
; buffer, all set at start-up and all checked before the program ends,
; with the work buffer's memory block. A broken guard ends the run with
; the status GUARDEXIT. Each program defines `programdata', the macro of
; all its data, before this file; the tool also defines HEAPGUARD, the
; variable that holds the work buffer's segment (0 before there is one).

cpu 8086

%ifdef GUARD

; The canaries, one word a buffer: the data's macros once more, as a
; table of addresses.
canaries:
%define CANARIES
        programdata
%undef CANARIES
        dw stack.canary
canariesend:

; guardset: sets every canary of the data. clobbers AX BX SI.
guardset:
        mov si,canaries
.next:  lodsw
        mov bx,ax
        mov word [bx],CANARY
        cmp si,canariesend
        jb .next
        ret

; guardcheck: ends the run with GUARDEXIT when a canary has changed or,
; in the tool, the work buffer's block is no longer the one DOS gave: its
; memory control block (the paragraph before it) marked M or Z, owned by
; this program, of the size asked for, and the canary after the buffer.
; in: AL the exit status meant. Returns only when all is well, AL kept.
; clobbers BX SI.
guardcheck:
        mov si,canaries
.next:  mov bx,[si]
        cmp word [bx],CANARY
        jne .broken
        inc si
        inc si
        cmp si,canariesend
        jb .next
%ifdef HEAPGUARD
        mov bx,[HEAPGUARD]
        test bx,bx
        jz .r
        push ax
        push es
        mov es,bx
        cmp word [es:BUFSIZE],CANARY
        jne .heap
        dec bx
        mov es,bx
        mov al,[es:0]
        cmp al,'M'
        je .mark
        cmp al,'Z'
        jne .heap
.mark:  mov ax,[es:1]
        cmp ax,[psp]
        jne .heap
        cmp word [es:3],BUFPARAS
.heap:  pop es
        pop ax
        jne .broken
%endif
.r:     ret
.broken:
        mov al,GUARDEXIT
        jmp dosexit

%endif
