; The two names the tool derives: the data file's path from the program's
; own, and the output's path from the QEB file's. Both only build a
; string; neither touches a file. Only PATHMAX characters of a source path
; are looked at.

cpu 8086

datname: db DATANAME, 0
exeext:  db EXEEXT, 0

; issep: whether AL ends a folder name. out: CF set when it does.
; clobbers AH.
issep:
        push si
        mov si,seps
.next:  mov ah,[si]
        inc si
        cmp al,ah
        je .yes
        test ah,ah
        jnz .next
        jmp .r
.yes:   stc
.r:     pop si
        ret

; pathbase: the length of a path's folder part: the index just past its
; last separator.
; in: SI path. out: BX that length, CX where the scan stopped (the end, or
; PATHMAX). clobbers AX.
pathbase:
        push di
        xor di,di                       ; the base so far
        xor bx,bx
.next:  cmp bx,PATHMAX
        jae .end
        mov al,[bx + si]
        test al,al
        jz .end
        inc bx
        call issep
        jnc .next
        mov di,bx
        jmp .next
.end:   mov cx,bx
        mov bx,di
        pop di
        ret

; append: CX bytes from SI, then the string at DX with its zero, into DI.
; clobbers AX CX.
append:
        push si
        push di
        rep movsb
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
        call pathbase
        mov cx,bx
        mov dx,datname
        jmp append

; exepath: the output keeps the QEB path up to the first dot of its last
; component, so ..\GAME.SRC gives ..\GAME.exe and ADV.1/GAME.SRC gives
; ADV.1/GAME.exe. in: SI QEB path, DI buffer. clobbers AX BX CX DX.
exepath:
        call pathbase
.next:  cmp bx,cx
        jae .append
        cmp byte [si + bx],'.'
        je .append
        inc bx
        jmp .next
.append:
        mov cx,bx
        mov dx,exeext
        jmp append
