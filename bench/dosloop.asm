; LOOP.COM DATA QEB OUTPUT: the least an 8086 program does for the
; tool's job, for the DOS benchmark to measure the tool against: creates
; OUTPUT (or cuts it) and copies DATA, then QEB, into it through one
; 32000-byte buffer, one read and one write a block, a file ending at its
; first short read. No checks, no messages; status 1 when a call fails or
; a write falls short.
cpu 8086
bits 16
org 100h

BUFSIZE equ 32000

start:  mov si,81h
        call word1
        mov [dat],di
        call word1
        mov [qeb],di
        call word1
        cmp byte [di],0
        je fail
        mov dx,di
        xor cx,cx
        mov ah,3Ch
        int 21h
        jc fail
        mov [outh],ax
        mov dx,[dat]
        call copy
        mov dx,[qeb]
        call copy
        mov bx,[outh]
        mov ah,3Eh
        int 21h
        jc fail
        mov ax,4C00h
        int 21h
fail:   mov ax,4C01h
        int 21h

; copy: the file named at DX, whole, to the output; ends the run with
; status 1 on a failure. clobbers AX BX CX DX.
copy:   mov ax,3D00h
        int 21h
        jc fail
        mov bx,ax
.block: mov cx,BUFSIZE
        mov dx,buf
        mov ah,3Fh
        int 21h
        jc fail
        mov cx,ax
        jcxz .end
        push bx
        mov bx,[outh]
        mov ah,40h
        int 21h
        pop bx
        jc fail
        cmp ax,cx
        jne fail
        cmp cx,BUFSIZE
        je .block
.end:   mov ah,3Eh
        int 21h
        jc fail
        ret

%include "dostail.inc"

section .bss
dat:    resw 1
qeb:    resw 1
outh:   resw 1
buf:    resb BUFSIZE
