; INJECT.COM LOG MODE [W]N [V | NAME] [MODE2 N2[+]]: for the next program started, a
; DOS fault, or an open, that DOSBox cannot give: its disks never fail a
; read, a seek or a close, its kernel never raises INT 23h or INT 24h, and
; it opens no path of about 80 characters or more.
; It stays resident (once: a later INJECT re-arms the resident copy), and
; watches the next program, armed by its exec (AH=4Bh) and spent by its
; exit. Each of that program's INT 21h calls is numbered from 0 (with W,
; only its writes, AH=40h, are numbered; in mode A, only its opens,
; AH=3Dh). At call N it does what MODE says, once:
;   R  nothing: the calls are only recorded;
;   F  fails the call: CF set, AX = V (a DOS error code);
;   S  cuts a read or a write short: half the bytes asked for, CF clear;
;   L  reports a write whole that never reached the disk, as DOSBox does
;      on a nearly full host disk;
;   C  raises INT 23h on entry, as DOS does for a pending Ctrl-C, then
;      lets the call through if the handler returns;
;   E  raises INT 24h as DOS does for drive C: not ready (Retry and Fail
;      allowed, Ignore not), then acts on the answer as DOS 3.1 on does:
;      Ignore and Fail fail the call with error 83, Retry lets it through,
;      Abort ends the program through INT 23h;
;   B  raises INT 24h as E does, on an error where DOS allows neither
;      Fail nor Ignore: any answer but Retry is then Abort, as DOS 3.1
;      on makes it, and is logged as Abort;
;   A  opens the file NAME instead, and so at every later open of the
;      same path (ALTLEN - 1 characters at most), so that a path DOSBox
;      refuses still opens.
; With MODE2 (C, E, B or F, the last with error V), a second fault
; follows the first: at call N2 after it, every call counted from 0 (a
; "+" after N2: at that call and every one after it, the exit aside).
; At the program's exit it writes LOG: one line a call, its AH in hex
; (AH then AL where AL selects the service), ".HH" the handle it is
; given, ",CCCC" the count of a read or write, "[NAME]" the last part of
; the path it is given, "*" on the call it hit (for E the handler's
; answer after the star; for A on every open it answered), "=HH" the
; handle it gives back. The shell's and the batch file's calls fall
; outside the watch, and so does the log.
; It also stands in for DOS's own Ctrl-C handling, which here would hang
; (DOSBox points INT 23h at the shell's INT 20h): the program ends with
; status 3, which the programs under test never give themselves.
bits 16
org 100h

MAGIC   equ 'IJ'                        ; BX of the "are you there" call
LOGMAX  equ 20000                       ; bytes of log text kept
ALTLEN  equ 128                         ; bytes of a path kept for A

start:  jmp init

old21:  dd 0
; The settings, copied as one block into a resident copy when re-armed.
cfg:
state:  db 0                            ; 0 waiting, 1 watching, 2 spent
mode:   db 'R'
onlyah: db 0                            ; the one call numbered (0: all)
target: dw 0                            ; N
value:  dw 0                            ; V
mode2:  db 0                            ; MODE2, 0 for none
target2: dw 0                           ; N2
again:  db 0                            ; 1 once a "+" fault fires at every call
firing: db 0                            ; the mode of the fault under way
seen:   dw 0                            ; numbered calls so far
logpos: dw logbuf
callsi: dw 0                            ; SI of the call being recorded
logname: times 80 db 0
altname: times 80 db 0                  ; A: NAME
altpath: times ALTLEN db 0              ; A: the path of open N, once seen
cfglen  equ $ - cfg

; The device header INT 24h is given in BP:SI: a block device.
devhdr: dd -1
        dw 0

; int21: the INT 21h hook. in: the caller's registers, passed on.
int21:  cmp ax,0FE21h
        jne .notme
        cmp bx,MAGIC
        jne .notme
        push cs                         ; ES the resident copy
        pop es
        not bx
        iret
.notme: cmp ah,4Bh
        je .exec
        cmp byte [cs:state],1
        je watch
.pass:  jmp far [cs:old21]
.exec:  cmp byte [cs:state],0
        jne .pass
        mov byte [cs:state],1
        jmp .pass

; watch: one call of the watched program: recorded, then faulted when it
; is call N, or its exit ends the watch.
watch:  call record
        cmp ah,4Ch
        je .exit
        cmp ah,31h
        je .exit
        test ah,ah
        je .exit
        cmp ah,3Dh
        jne .num
        cmp byte [cs:altpath],0
        je .num
        call samepath
        je alt
.num:   cmp byte [cs:onlyah],0
        je .count
        cmp ah,[cs:onlyah]
        jne .pass
.count: push ax
        mov ax,[cs:seen]
        inc word [cs:seen]
        cmp ax,[cs:target]
        jb .not
        je .hit
        cmp byte [cs:again],1           ; past N: only a "+" fault fires
        jne .not
.hit:   mov al,[cs:mode]
        mov [cs:firing],al
        call second
        pop ax
        cmp byte [cs:firing],'F'
        je fail
        cmp byte [cs:firing],'S'
        je cut
        cmp byte [cs:firing],'C'
        je ctrlc
        cmp byte [cs:firing],'L'
        je lie
        cmp byte [cs:firing],'E'
        je crit
        cmp byte [cs:firing],'B'
        je crit
        cmp byte [cs:firing],'A'
        je keep
        jmp through
.not:   pop ax
.pass:  jmp through
.exit:  mov byte [cs:state],2
        call writelog
        jmp far [cs:old21]

; second: once the first fault fires, the second (if any) is armed: it
; counts every call from the next one on. keeps all.
second: cmp byte [cs:mode2],0
        je .r
        push ax
        mov al,[cs:mode2]
        mov [cs:mode],al
        mov byte [cs:mode2],0
        mov ax,[cs:target2]
        mov [cs:target],ax
        mov word [cs:seen],0
        mov byte [cs:onlyah],0
        cmp byte [cs:again],2           ; "+" given: fires at every call
        jne .one
        mov byte [cs:again],1
.one:   pop ax
.r:     ret

; fail: the call fails with error V.
fail:   call mark
        mov ax,[cs:value]
failax: push bp
        mov bp,sp
        or word [bp + 6],1              ; the caller's CF
        pop bp
        iret

; cut: a read or write asks DOS for half its count; a write of one
; byte writes nothing (a count of 0 would cut the file instead). Other
; calls go through unmarked, so the case sees that nothing fired.
cut:    cmp ah,3Fh
        je .rw
        cmp ah,40h
        jne watch.pass
        cmp cx,1
        jb watch.pass
        ja .rw
        call mark
        xor ax,ax
        push bp
        mov bp,sp
        and word [bp + 6],0FFFEh
        pop bp
        iret
.rw:    call mark
        sti
        push cx
        shr cx,1
        pushf
        call far [cs:old21]
        pop cx
        retf 2                          ; DOS's flags to the caller

; lie: a write of CX bytes said done, nothing written. Other calls, and
; a write of 0 bytes (a cut), go through unmarked.
lie:    cmp ah,40h
        jne .pass
        jcxz .pass
        call mark
        mov ax,cx
        push bp
        mov bp,sp
        and word [bp + 6],0FFFEh
        pop bp
        iret
.pass:  jmp through

; ctrlc: a pending Ctrl-C, seen on entry to the call.
ctrlc:  call mark
        int 23h                         ; with the caller's registers
        jmp through

; crit: a critical error on drive C:, not ready, before the call did
; anything; the handler's answer is recorded after the mark.
crit:   call mark
        push ax
        push si
        push di
        push bp
        push ds
        push es
        push cx
        push dx
        push bx
        mov bx,ax
        mov ax,1A02h                    ; retry and fail allowed, FAT area, drive C:
        cmp byte [cs:firing],'B'
        jne .fails
        mov ah,12h                      ; retry alone
.fails: cmp bh,40h
        jne .read
        or ah,1                         ; a write
.read:  mov di,2                        ; drive not ready
        mov si,devhdr
        mov bp,cs
        int 24h
        pop bx
        pop dx
        pop cx
        pop es
        pop ds
        pop bp
        pop di
        pop si
        cmp byte [cs:firing],'B'        ; neither Fail nor Ignore allowed:
        jne .log                        ; all but Retry is Abort
        cmp al,1
        je .log
        mov al,2
.log:   push di
        push ax
        mov di,[cs:logpos]
        add al,'0'
        mov [cs:di],al
        inc word [cs:logpos]
        pop ax
        pop di
        cmp al,1
        je .retry
        cmp al,2
        je .abort
        add sp,2                        ; Ignore is not allowed: Fail
        mov ax,83
        jmp failax
.retry: pop ax
        jmp through
.abort: pop ax
        int 23h
        mov ax,4C03h                    ; through the hook, for the log
        int 21h

; keep: the path of open N kept (cut to ALTLEN - 1 characters), then
; the open answered by NAME.
keep:   push ax
        push cx
        push si
        push di
        mov si,dx
        mov di,altpath
        mov cx,ALTLEN - 1
.copy:  mov al,[si]
        mov [cs:di],al
        inc si
        inc di
        test al,al
        loopnz .copy
        mov byte [cs:di],0
        pop di
        pop si
        pop cx
        pop ax
        ; fall through

; alt: the open, of the kept path, made of NAME instead.
alt:    call mark
        push ds
        push dx
        push cs
        pop ds
        mov dx,altname
        call opened
        pop dx
        pop ds
        retf 2                          ; DOS's flags to the caller

; samepath: whether DS:DX is the kept path. out: ZF set when it is.
; keeps all.
samepath:
        push ax
        push si
        push di
        mov si,dx
        mov di,altpath
.next:  mov al,[si]
        cmp al,[cs:di]
        jne .r
        inc si
        inc di
        test al,al
        jnz .next
.r:     pop di
        pop si
        pop ax
        ret

; record: the call's line into the log. in: AX the call. keeps all.
record: push di
        push si
        push ax
        mov [cs:callsi],si
        mov di,[cs:logpos]
        cmp di,logbuf + LOGMAX - 32
        jae .full
        cmp di,logbuf
        je .first
        mov word [cs:di],0A0Dh
        add di,2
.first: xchg al,ah
        call hexbyte
        xchg al,ah
        mov si,selects
        call inlist
        jne .end
        call hexbyte
.end:   mov si,handles
        call inlist
        jne .put
        mov byte [cs:di],'.'
        inc di
        mov al,bl
        call hexbyte
        cmp ah,3Fh                      ; a read or write: ",CCCC" its count
        je .cx
        cmp ah,40h
        jne .put
.cx:    mov byte [cs:di],','
        inc di
        mov al,ch
        call hexbyte
        mov al,cl
        call hexbyte
.put:   call name
        mov [cs:logpos],di
.full:  pop ax
        pop si
        pop di
        ret

; The calls whose AL selects the service (or names the vector, or is the
; exit status), so that the log shows it.
selects: db 25h, 33h, 35h, 42h, 43h, 44h, 4Ch, 57h, 58h, 5Eh, 5Fh, 0

; name: for a call on a path, "[" the path's last part (12 characters
; at most) "]" at CS:DI, DI moved on. in: AH the call, DS:DX or (60h)
; DS:SI the path. keeps all but DI.
name:   push si
        push ax
        mov si,[cs:callsi]
        cmp ah,60h
        je .tail
        mov si,paths
        call inlist
        jne .r
        mov si,dx
.tail:  push si                         ; the last part starts after the last \ / :
.scan:  mov al,[si]
        inc si
        test al,al
        jz .found
        cmp al,'\'
        je .cut
        cmp al,'/'
        je .cut
        cmp al,':'
        jne .scan
.cut:   add sp,2
        push si
        jmp .scan
.found: pop si
        mov byte [cs:di],'['
        inc di
        mov ah,12
.copy:  mov al,[si]
        test al,al
        jz .end
        mov [cs:di],al
        inc si
        inc di
        dec ah
        jnz .copy
.end:   mov byte [cs:di],']'
        inc di
.r:     pop ax
        pop si
        ret

; inlist: whether AH is in the list at CS:SI, bytes ended by a 0.
; out: ZF set when it is. clobbers SI.
inlist: cmp byte [cs:si],0
        je .no
        cmp ah,[cs:si]
        je .r
        inc si
        jmp inlist
.no:    cmp byte [cs:si],1              ; ZF clear: not in the list
.r:     ret

; The calls on a path in DS:DX.
paths:  db 39h, 3Ah, 3Bh, 3Ch, 3Dh, 41h, 43h, 4Eh, 56h, 5Ah, 5Bh, 0

; The calls on a handle in BX, and those that give one in AX.
handles: db 3Eh, 3Fh, 40h, 42h, 44h, 45h, 46h, 57h, 68h, 0
opens:  db 3Ch, 3Dh, 45h, 5Ah, 5Bh, 6Ch, 0

; through: the call goes to DOS; a handle it gives is logged as "=HH".
; in: the caller's registers.
through:
        push si
        mov si,opens
        call inlist
        je .open
        pop si
        jmp far [cs:old21]
.open:  pop si
        call opened
        retf 2                          ; DOS's flags to the caller

; opened: an open made of DOS, the handle it gives logged as "=HH".
; in: the open's registers. out: DOS's AX and CF.
opened: sti
        pushf
        call far [cs:old21]
        jc .r
        push di
        mov di,[cs:logpos]
        cmp di,logbuf + LOGMAX - 4
        jae .full
        mov byte [cs:di],'='
        inc di
        call hexbyte
        mov [cs:logpos],di
.full:  pop di
        clc                             ; it succeeded
.r:     ret

; hexbyte: AL as two hex digits at CS:DI, DI moved on. keeps AH.
hexbyte:
        push ax
        push cx
        mov ah,al
        mov cl,4
        shr al,cl
        call .digit
        mov al,ah
        and al,0Fh
        call .digit
        pop cx
        pop ax
        ret
.digit: add al,'0'
        cmp al,'9'
        jbe .put
        add al,'A' - '9' - 1
.put:   mov [cs:di],al
        inc di
        ret

; mark: "*" after the current call's line. keeps all.
mark:   push di
        mov di,[cs:logpos]
        mov byte [cs:di],'*'
        inc word [cs:logpos]
        pop di
        ret

; writelog: LOG created and filled with the lines, through DOS itself.
; keeps all.
writelog:
        push ax
        push bx
        push cx
        push dx
        push ds
        push cs
        pop ds
        mov bx,[logpos]
        mov word [bx],0A0Dh
        mov ah,3Ch
        xor cx,cx
        mov dx,logname
        pushf
        call far [old21]
        jc .r
        mov bx,ax
        mov ah,40h
        mov cx,[logpos]
        sub cx,logbuf - 2
        mov dx,logbuf
        pushf
        call far [old21]
        mov ah,3Eh
        pushf
        call far [old21]
.r:     pop ds
        pop dx
        pop cx
        pop bx
        pop ax
        ret

; int23: Ctrl-C as DOS handles it by default: the program ends.
int23:  mov ax,4C03h
        int 21h

logbuf:
resident equ logbuf + LOGMAX + 2

; Everything from here goes once the helper is resident (the log's
; room is reserved over it).
init:   cld
        mov si,81h
        call skip
        mov di,logname
        call token
        call skip
        lodsb
        and al,0DFh                     ; upper case
        mov [mode],al
        call skip
        cmp byte [si],'W'
        jne .n
        inc si
        mov byte [onlyah],40h
.n:     call number
        mov [target],dx
        call skip
        cmp byte [mode],'A'
        je .alt
        call number
        mov [value],dx
        call skip
        mov al,[si]
        cmp al,' '
        jbe .armed
        and al,0DFh
        mov [mode2],al
        inc si
        call skip
        call number
        mov [target2],dx
        cmp byte [si],'+'
        jne .armed
        mov byte [again],2
        jmp .armed
.alt:   mov byte [onlyah],3Dh
        mov di,altname
        call token
.armed:
        mov ax,0FE21h                   ; a copy resident already?
        mov bx,MAGIC
        int 21h
        cmp bx,~MAGIC & 0FFFFh
        jne .hook
        mov si,cfg                      ; re-arm it
        mov di,cfg
        mov cx,cfglen
        rep movsb
        mov ax,4C00h
        int 21h
.hook:  mov ax,3521h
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
        mov dx,(resident - start + 100h + 15) / 16
        int 21h

; skip: SI past spaces.
skip:   cmp byte [si],' '
        jne .r
        inc si
        jmp skip
.r:     ret

; token: the characters at SI up to a blank or the end copied to DI, SI
; and DI past them.
token:  lodsb
        cmp al,' '
        jbe .r
        stosb
        jmp token
.r:     dec si
        ret

; number: a decimal number at SI into DX, SI past it.
number: xor dx,dx
.digit: mov al,[si]
        sub al,'0'
        cmp al,9
        ja .r
        inc si
        xor ah,ah
        mov cx,dx
        shl dx,1
        shl dx,1
        add dx,cx
        shl dx,1
        add dx,ax
        jmp .digit
.r:     ret
