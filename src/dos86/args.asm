; The command line: the tail that DOS leaves in the PSP (at most 127
; characters, the redirection already taken out), split on blanks. A
; double quote groups blanks into an argument and is dropped, so "" is an
; empty argument. Only what the tool decides on is kept: how many
; arguments there are, counted as far as 3 (argc, the program counting as
; the first), and where the first one is (arg1).
; Uses: psp and the data argsdata declares.

cpu 8086

; The tail as DOS leaves it, with a zero after it.
%assign TAILLEN 128

; The output's path is built in pbuf (core.asm) from an argument.
%if TAILLEN - 1 + EXEEXTLEN + 1 > PBUFLEN
%error "pbuf cannot hold the longest output path"
%endif

%macro argsdata 0
        buffer tail, TAILLEN
        field argc, 2
        field arg1, 2
%endmacro

; isblank: whether AL is a blank. out: ZF set when it is.
isblank:
        cmp al,' '
        je .r
        cmp al,9
.r:     ret

; split: the command tail into argc and arg1. clobbers AX CX DX.
split:
        push si
        push di
        mov ax,[psp]
        push ds
        mov ds,ax
        mov si,80h
        lodsb
        xor ah,ah
        mov cx,ax
        cmp cx,TAILLEN - 1
        jbe .copy
        mov cx,TAILLEN - 1
.copy:  mov di,tail
        rep movsb
        pop ds
        mov byte [di],0
        ; The tail ends with a CR; any CR ends the text.
        mov cx,di
        mov di,tail
        sub cx,di
        mov al,13
.cr:    jcxz .words
        repne scasb
        jne .words
        mov byte [di - 1],0
        jmp .cr
.words: mov si,tail
        mov word [argc],1
.blank: lodsb
        call isblank
        je .blank
        dec si
        cmp byte [si],0
        je .r
        inc word [argc]
        cmp word [argc],3
        je .r
        mov [arg1],si
        mov di,si
        xor dl,dl                       ; inside quotes
.char:  mov al,[si]
        test al,al
        jz .end
        test dl,dl
        jnz .take
        call isblank
        je .end
.take:  inc si
        cmp al,'"'
        jne .keep
        xor dl,1
        jmp .char
.keep:  stosb
        jmp .char
.end:   cmp byte [si],0
        je .close
        inc si
.close: mov byte [di],0
        jmp .blank
.r:     pop di
        pop si
        ret
