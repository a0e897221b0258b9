; BREAK.COM N: a pending Ctrl-C for the next program started, which DOSBox
; cannot give: its kernel never raises INT 23h, whatever the keyboard holds.
; It stays resident, watches the next program (armed by its exec), and
; raises INT 23h on entry to that program's write call (AH=40h) number N,
; counted from 0, as DOS does for a pending Ctrl-C, then lets the call
; through if the handler returns. Once only: the firing or the next exec
; spends it.
; It also stands in for DOS's own Ctrl-C handling, which here would hang
; (DOSBox points INT 23h at the shell's INT 20h): the program ends with
; status 3, which the tool never gives itself.
cpu 8086
bits 16
org 100h

start:  jmp init

old21:  dd 0
state:  db 0                            ; 0 waiting, 1 watching, 2 spent
left:   dw 0                            ; writes still let through

; int21: the INT 21h hook. in: the caller's registers, all passed on.
int21:  pushf
        cmp ah,4Bh
        je .exec
        cmp ah,40h
        jne .pass
        cmp byte [cs:state],1
        jne .pass
        cmp word [cs:left],0
        je .fire
        dec word [cs:left]
        jmp .pass
.exec:  cmp byte [cs:state],2
        je .pass
        inc byte [cs:state]
        jmp .pass
.fire:  mov byte [cs:state],2
        popf
        int 23h                         ; with the caller's registers
        jmp far [cs:old21]
.pass:  popf
        jmp far [cs:old21]

; int23: Ctrl-C as DOS handles it by default: the program ends.
int23:  mov ax,4C03h
        int 21h

; Everything from here goes once the helper is resident.
init:   mov si,81h                      ; N from the command line
        xor dx,dx
.skip:  lodsb
        cmp al,' '
        je .skip
.digit: sub al,'0'
        cmp al,9
        ja .hook
        xor ah,ah
        mov cx,dx
        shl dx,1
        shl dx,1
        add dx,cx
        shl dx,1
        add dx,ax
        lodsb
        jmp .digit
.hook:  mov [left],dx
        mov ax,3521h
        int 21h
        mov [old21],bx
        mov [old21 + 2],es
        mov ax,2521h
        mov dx,int21
        int 21h
        ; DOS sets INT 23h from the PSP when a program ends, this one too
        mov word [0Eh],int23
        mov [10h],cs
        mov ax,2523h
        mov dx,int23
        int 21h
        mov ax,3100h
        mov dx,(init - start + 100h + 15) / 16
        int 21h
