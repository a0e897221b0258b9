; The two names the tool derives: the data file's path from the program's
; own, and the output's path from the QEB file's. Both only build a
; string; neither touches a file. Only PATHMAX characters of a source path
; are looked at. Each is built in one pass: the source copied while its
; last part and that part's first dot are found, then the name or the
; extension written over what follows.

cpu 8086

datname: db DATANAME, 0
exeext:  db EXEEXT, 0

; issep: whether AL ends a folder name: one compare a separator.
; out: CF set when it does.
%strlen SEPSLEN DOSSEPS
issep:
%assign i 1
%rep SEPSLEN
%substr sep DOSSEPS i
        cmp al,sep
        je .yes
%assign i i + 1
%endrep
        clc
        ret
.yes:   stc
        ret

; pathbase: copies a path and finds its last part.
; in: SI path, DI buffer. out: BX where the last part starts in the copy,
; DX where that part's first dot is in the copy (the end when it has
; none), DI the end of the copy (unended). clobbers AX CX.
pathbase:
        push si
        mov cx,PATHMAX
        mov bx,di
        xor dx,dx                       ; no dot yet
.next:  lodsb
        test al,al
        jz .end
        stosb
        call issep
        jc .sep
        cmp al,'.'
        jne .more
        test dx,dx
        jnz .more
        mov dx,di
        dec dx
.more:  loop .next
        jmp .end
.sep:   mov bx,di
        xor dx,dx
        loop .next
.end:   test dx,dx
        jnz .r
        mov dx,di
.r:     pop si
        ret

; append: the string at DX with its zero into DI. clobbers AX.
append:
        push si
        push di
        mov si,dx
.next:  lodsb
        stosb
        test al,al
        jnz .next
        pop di
        pop si
        ret

; datapath: the data file sits in the program's own folder: everything up
; to the last separator, so a folder with a dot in its name (V1.0) still
; counts. in: SI own path, DI buffer. clobbers AX BX CX DX.
datapath:
        push di
        call pathbase
        mov di,bx
        mov dx,datname
        call append
        pop di
        ret

; exepath: the output keeps the QEB path up to the first dot of its last
; component, so ..\GAME.SRC gives ..\GAME.exe and ADV.1/GAME.SRC gives
; ADV.1/GAME.exe. in: SI QEB path, DI buffer. clobbers AX BX CX DX.
exepath:
        push di
        call pathbase
        mov di,dx
        mov dx,exeext
        call append
        pop di
        ret
