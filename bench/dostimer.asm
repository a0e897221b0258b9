; TIMER.COM RESULT PROGRAM [ARGUMENTS]: runs PROGRAM once (AH=4Bh) with
; ARGUMENTS as its command tail and writes to the file RESULT one line,
; "CLOCKS STATUS": the emulated time the run took, in clocks of the PIT
; (1193182 a second), and the program's exit code. Channel 0 is set to
; mode 2 (a plain count down from 65536, one BIOS tick a round) for the
; run and back to mode 3 after it; the time is the BIOS tick count
; (0040:006C) times 65536 plus the clocks of the current round, read just
; before the EXEC and just after it returns. An error prints a line and
; ends with status 1.
cpu 8086
bits 16
org 100h

STACK   equ 256
LEAD    equ 1024                        ; a write DOSBox counts as long

start:  mov sp,top
        ; A .COM program holds all free memory: keep its one segment.
        mov bx,1000h
        mov ah,4Ah
        int 21h
        mov dx,mbad
        jc fail
        ; The tail: the result's name, the program's, then its own tail.
        mov si,81h
        call word1
        mov [result],di
        call word1
        mov [prog],di
        cmp byte [di],0
        mov dx,musage
        je fail
        ; What is left of the tail (from the blank after the program) is
        ; the program's tail: a count, the text, CR.
        mov di,ctail + 1
        xor cx,cx
.tail:  lodsb
        cmp al,13
        je .end
        test al,al
        jz .end
        stosb
        inc cx
        jmp .tail
.end:   mov [ctail],cl
        mov byte [di],13
        mov [pblock + 4],cs
        mov [pblock + 8],cs
        mov [pblock + 12],cs
        ; The result's file, made now with LEAD bytes: DOSBox ends its
        ; millisecond of emulation at a long write, so the run starts at
        ; the start of one, and its time does not depend on where in a
        ; millisecond the batch left off.
        mov dx,[result]
        xor cx,cx
        mov ah,3Ch
        int 21h
        jc nofile
        mov bx,ax
        xor dx,dx
        mov cx,LEAD
        call writeout
        ; Mode 2 on channel 0, reloaded from 0 (65536): the BIOS tick
        ; stays what it was, the count goes down by one a clock.
        mov al,34h
        call setpit
        call now
        mov [t0],ax
        mov [t0 + 2],dx
        mov [savesp],sp
        mov dx,[prog]
        mov bx,pblock
        mov ax,4B00h
        int 21h
        ; DOS 2 keeps no register across an EXEC but CS and IP.
        cli
        mov bx,cs
        mov ss,bx
        mov sp,[cs:savesp]
        sti
        mov ds,bx
        mov es,bx
        cld
        pushf
        call now
        sub ax,[t0]
        sbb dx,[t0 + 2]
        mov [t0],ax
        mov [t0 + 2],dx
        mov al,36h                      ; mode 3 again, as the BIOS had it
        call setpit
        popf
        mov dx,mexec
        jc fail
        mov ah,4Dh
        int 21h
        mov [status],al
        ; The line, then the file.
        mov di,line
        mov ax,[t0]
        mov dx,[t0 + 2]
        call decimal
        mov al,' '
        stosb
        mov al,[status]
        xor ah,ah
        xor dx,dx
        call decimal
        mov ax,0A0Dh
        stosw
        mov dx,[result]
        mov ax,3D01h
        int 21h
        jc nofile
        mov bx,ax
        mov dx,line
        mov cx,di
        sub cx,dx
        call writeout
        mov ax,4C00h
        int 21h

; writeout: CX bytes at DX into the file open as BX, the file cut after
; them, then closed; a failure ends the run. clobbers AX CX.
writeout:
        mov ah,40h
        int 21h
        jc nofile
        xor cx,cx                       ; a write of 0 bytes cuts there
        mov ah,40h
        int 21h
        jc nofile
        mov ah,3Eh
        int 21h
        jc nofile
        ret

nofile: mov dx,mfile
fail:   mov ah,9
        int 21h
        mov ax,4C01h
        int 21h

%include "dostail.inc"

; setpit: channel 0 in the mode AL gives (lobyte then hibyte, binary),
; reloaded from 0 (65536).
setpit: cli
        out 43h,al
        xor al,al
        out 40h,al
        out 40h,al
        sti
        ret

; now: clocks of the PIT since midnight, as the BIOS counts ticks:
; DX:AX = ticks * 65536 + clocks of this round. A tick that comes
; between the two reads starts them again. clobbers BX CX.
now:    push es
        mov ax,40h
        mov es,ax
.again: mov bx,[es:6Ch]
        mov cx,[es:6Eh]
        xor al,al                       ; latch channel 0
        out 43h,al
        in al,40h
        mov ah,al
        in al,40h
        xchg al,ah
        cmp bx,[es:6Ch]
        jne .again
        neg ax                          ; clocks since the round began
        mov dx,bx
        pop es
        ret

; decimal: DX:AX in decimal at DI, DI left after it. Two 16-bit
; divisions a digit, so that no quotient passes 65535.
; clobbers AX BX CX DX.
decimal:
        mov bx,10
        xor cx,cx
.digit: push ax
        mov ax,dx
        xor dx,dx
        div bx
        mov si,ax                       ; the high part's quotient
        pop ax
        div bx
        push dx                         ; the digit
        inc cx
        mov dx,si
        mov si,ax
        or si,dx
        jnz .digit
.put:   pop ax
        add al,'0'
        stosb
        loop .put
        ret

musage: db 'Usage: TIMER result program [arguments]', 13, 10, '$'
mbad:   db 'TIMER: cannot shrink its memory', 13, 10, '$'
mexec:  db 'TIMER: cannot run the program', 13, 10, '$'
mfile:  db 'TIMER: cannot write the result', 13, 10, '$'

; The EXEC parameter block: the environment (0: this one), the command
; tail, and two FCBs (those of this program's PSP); the segments are set
; at run time.
pblock: dw 0
        dw ctail, 0
        dw 5Ch, 0
        dw 6Ch, 0

section .bss
result: resw 1
prog:   resw 1
t0:     resd 1
savesp: resw 1
status: resb 1
ctail:  resb 128
line:   resb 32
        resb STACK
top:
