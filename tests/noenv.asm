; NOENV.COM, for the tests: runs a program with an empty environment, two
; zero bytes, as a launcher may pass, and ends with the program's exit
; status (255 when it could not be started). DOS then lays out the two
; zero bytes, a word count and the program's path.
; Usage: NOENV PROGRAM [ARGUMENTS]
cpu 8086
bits 16
org 100h

start:
        mov sp,stacktop
        mov bx,(theend - start + 100h + 15) / 16
        mov ah,4Ah                      ; keep only this program's memory
        int 21h
        mov si,81h
        mov di,prog
.skip:  lodsb
        cmp al,' '
        je .skip
.name:  cmp al,' '
        jbe .named                      ; a blank or the closing CR
        stosb
        lodsb
        jmp .name
.named: mov byte [di],0
        dec si
        mov di,tail + 1
        xor cx,cx
.copy:  lodsb
        stosb
        cmp al,13
        je .copied
        inc cx
        jmp .copy
.copied:
        mov [tail],cl
        mov ax,cs
        mov bx,env
        mov cl,4
        shr bx,cl
        add ax,bx
        mov [block],ax
        mov [block + 4],cs
        mov [block + 8],cs
        mov [block + 12],cs
        mov dx,prog
        mov bx,block
        mov ax,4B00h
        int 21h
        mov bx,cs                       ; DOS 2 keeps no register but CS:IP
        mov ds,bx
        mov ss,bx
        mov sp,stacktop
        mov al,255
        jc .end
        mov ah,4Dh
        int 21h
.end:   mov ah,4Ch
        int 21h

; The EXEC block: the environment's segment, then far pointers to the
; command tail and the two FCBs (the PSP's own).
block:  dw 0, tail, 0, 5Ch, 0, 6Ch, 0

        align 16
env:    db 0, 0
prog:   times 128 db 0
tail:   times 130 db 0
        times 256 db 0
stacktop:
theend:
