; QEBBASE.DAT, the demonstration runtime image, for MS-DOS on an 8086 or
; later. qeb2exe appends a QEB file to it; this program finds those bytes
; after the image that its own MZ header declares and prints them as DOS
; text. The calling convention is the tool's (src/dos86/macros.inc).
cpu 8086
bits 16

%include "facts.inc"
%include "macros.inc"
%include "mz.inc"

STACKSIZE equ 512
%assign BUFLEN 512

; The header's first 6 bytes are read into buf.
%if BUFLEN < 6
%error "buf cannot hold the header's first words"
%endif

        mzheader start
%include "start.asm"

noopen: db RTMSG_NOOPEN, 0
noread: db RTMSG_NOREAD, 0
nodata: db RTMSG_NODATA, 0
cr:     db 13

; say: a message on standard output, each newline as CR LF.
; in: DX message. clobbers AX BX CX DX.
say:
        push si
        mov si,dx
.char:  lodsb
        test al,al
        jz .r
        cmp al,10
        jne .put
        mov dx,cr
        call putc
.put:   lea dx,[si - 1]
        call putc
        jmp .char
.r:     pop si
        ret

; main: opens the program's own file, skips the image, shows the rest.
; out: AL exit status.
main:
        mov dx,noopen
        cmp byte [self],0
        je .fail
        mov dx,self
        mov al,OPEN_READ
        call dosopen
        mov dx,noopen
        jc .fail
        mov bx,ax
        call imagelen
        mov cx,ax
        or cx,dx
        jz .unread
        mov cx,dx
        mov dx,ax
        mov al,0
        call dosseek
        jc .unread
        call show
        jc .unread
        test ax,ax
        jnz .close
        push bx
        mov dx,nodata
        call say
        pop bx
.close: call dosclose
        xor al,al
        ret
.unread:
        push bx
        mov dx,noread
        call say
        pop bx
        call dosclose
        mov dx,0                        ; said
.fail:  test dx,dx
        jz .one
        call say
.one:   mov al,1
        ret

; imagelen: where the image ends, as the header says: whole pages, less
; what the last one leaves unused.
; in: BX handle, at offset 0. out: DX:AX; 0 when the header cannot be
; read. clobbers CX.
imagelen:
        mov cx,6
        mov dx,buf
        call dosread
        jc .none
        cmp ax,6
        jne .none
        mov ax,[buf + 4]                ; pages of 512 bytes
        mov dx,ax
        mov cl,7
        shr dx,cl
        mov ah,al
        xor al,al
        shl ax,1
        mov cx,[buf + 2]                ; bytes used in the last page
        jcxz .r
        sub32 dx,ax,0,512
        add32 dx,ax,0,cx
.r:     ret
.none:  xor ax,ax
        xor dx,dx
        ret

; show: the rest of the file as text as DOS shows it: a bare LF becomes
; CR LF, Ctrl-Z ends the text.
; in: BX handle. out: AX 1 when there was anything to read, else 0; CF
; set when a read failed, which is no end of the text. clobbers CX DX.
show:
        push si
        push di
        push bp
        xor si,si                       ; anything read
        xor di,di                       ; the character before
.read:  mov cx,BUFLEN
        mov dx,buf
        call dosread
        jc .bad
        test ax,ax
        jz .r
        mov si,1
        mov bp,buf
        mov cx,ax
.char:  mov al,[bp]
        cmp al,1Ah
        je .r
        cmp al,10
        jne .put
        cmp di,13
        je .put
        mov dx,cr
        call putc
.put:   mov dx,bp
        call putc
        mov al,[bp]
        xor ah,ah
        mov di,ax
        inc bp
        loop .char
        jmp .read
.r:     clc
.out:   mov ax,si
        pop bp
        pop di
        pop si
        ret
.bad:   stc
        jmp .out

; putc: the byte at DX to standard output. keeps BX CX.
; clobbers AX DX.
putc:
        push bx
        push cx
        mov cx,1
        call dosput
        pop cx
        pop bx
        ret

%include "int21.asm"

; programdata: all the program's data.
%macro programdata 0
        startdata
        buffer buf, BUFLEN
%endmacro
%include "guard.asm"
imageend:
        imagemax RTMAX

        absolute imageend
bssstart:
        programdata
bssend:
zeroend:                                ; all of it cleared
        stack STACKSIZE
