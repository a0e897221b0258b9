; The platform on MS-DOS: what the core asks of the system, over the DOS
; services by handle.
;
; DOS cannot tell which file a handle has open, and has no links: a file is
; its canonical full name. So the layer records that name for every handle
; it opens, and two handles are one file when their names match.
; Uses: names (NAMES slots of SLOT bytes: a handle, -1 when free, and a
; name), outh, outw, fresh, made, guard, hooked, old23, outpath, outname,
; tmpa, tmpb, dosmajor, self.

cpu 8086

NAMES   equ 4
NAMELEN equ 128
SLOT    equ 2 + NAMELEN

; What Ctrl-C does while it is hooked (guard): the output holds nothing of
; this run's yet, so DOS handles it (the old vector); it holds this run's
; bytes, which go first; or it is being let go, and the key is ignored.
CC_DOS    equ 0
CC_DROP   equ 1
CC_IGNORE equ 2

; The characters that end a folder name: either slash, and a drive prefix
; such as "C:" ends the folder part too.
seps:   db '\/:', 0

; sysinit: no handle recorded, no output held. clobbers AX CX.
sysinit:
        push di
        mov ax,-1
        mov [outh],ax
        mov [outw],ax
        mov di,names
        mov cx,NAMES
.slot:  mov [di],ax
        add di,SLOT
        loop .slot
        pop di
        ret

; upper: AL in upper case (ASCII letters only).
upper:
        cmp al,'a'
        jb .r
        cmp al,'z'
        ja .r
        sub al,'a' - 'A'
.r:     ret

; fullname: the canonical name of a path where DOS gives one (3.0 on),
; else the path itself in upper case, at most NAMELEN - 1 characters.
; in: SI path, DI buffer of NAMELEN bytes. clobbers AX CX.
fullname:
        cmp byte [dosmajor],3
        jb .copy
        call dostruename
        jnc .r
.copy:  push si
        push di
        mov cx,NAMELEN - 1
.next:  lodsb
        test al,al
        jz .end
        call upper
        stosb
        loop .next
.end:   mov byte [di],0
        pop di
        pop si
.r:     ret

; samename: whether two names are equal, letter case aside.
; in: SI, DI names. out: CF set when equal. clobbers AX.
samename:
        push si
        push di
.next:  lodsb
        call upper
        mov ah,al
        mov al,[di]
        inc di
        call upper
        cmp al,ah
        jne .differ
        test al,al
        jnz .next
        stc
        jmp .r
.differ:
        clc
.r:     pop di
        pop si
        ret

; remember: records the canonical name of the file open as BX in a free
; slot; fails when there is none, so that no handle goes without a name.
; in: BX handle, SI path. clobbers AX CX.
remember:
        push di
        mov di,names
        mov cx,NAMES
.slot:  cmp word [di],-1
        je .free
        add di,SLOT
        loop .slot
        stc
        jmp .r
.free:  mov [di],bx
        inc di
        inc di
        call fullname
        clc
.r:     pop di
        ret

; nameof: the recorded name of a handle.
; in: BX handle. out: SI the name; CF set when there is none. clobbers CX.
nameof:
        mov si,names
        mov cx,NAMES
.slot:  cmp [si],bx
        je .found
        add si,SLOT
        loop .slot
        stc
        ret
.found: inc si
        inc si
        ret

; isdevice: whether a handle is a character device (CON, NUL, AUX...)
; rather than a file on a disk.
; in: BX handle. out: CF set for a device, or when DOS cannot say.
; clobbers AX DX.
isdevice:
        call dosdevinfo
        jc .r
        test dl,80h
        jz .r
        stc
.r:     ret

; sysopen: an existing plain file, opened for reading (sharing deny-none
; from DOS 3.0 on) and its name recorded. A device is closed again
; without a byte read: CON would wait for the keyboard.
; in: DX path. out: AX handle. clobbers BX CX.
sysopen:
        xor al,al
        cmp byte [dosmajor],3
        jb .open
        mov al,40h
.open:  call dosopen
        jc .r
        mov bx,ax
        push dx
        call isdevice
        pop dx
        jc .drop
        push si
        mov si,dx
        call remember
        pop si
        jc .drop
        mov ax,bx
        ret
.drop:  call dosclose
        stc
.r:     ret

; sysclose: closes a handle and forgets its name. The output's handle is
; forgotten only once closed: a Ctrl-C raised as the close begins then
; still finds it to close before the name goes.
; in: BX handle. out: CF set when the close failed. clobbers AX CX.
sysclose:
        push di
        mov di,names
        mov cx,NAMES
.slot:  cmp [di],bx
        jne .next
        mov word [di],-1
.next:  add di,SLOT
        loop .slot
        pop di
        call dosclose
        pushf
        cmp [outw],bx
        jne .r
        mov word [outw],-1
.r:     popf
        ret

; syssame: whether two handles have the same file open.
; in: BX, AX handles. out: CF set when both have names and they match.
; clobbers AX CX.
syssame:
        push bx
        push si
        push di
        push ax
        call nameof
        pop bx
        jc .no
        mov di,si
        call nameof
        jc .no
        call samename
        jmp .r
.no:    clc
.r:     pop di
        pop si
        pop bx
        ret

; isself: whether a path names the running program's own file, which DOS
; lets a program overwrite. Before DOS 3.0 the program's path is unknown.
; in: DX path. out: CF set when it does. clobbers AX CX.
isself:
        cmp byte [self],0
        je .r
        push si
        push di
        mov si,dx
        mov di,tmpa
        call fullname
        mov si,self
        mov di,tmpb
        call fullname
        mov si,tmpa
        call samename
        pop di
        pop si
.r:     ret

; openfile: opens an existing file for writing as it stands, or creates a
; missing one; nothing is cut. From DOS 3.0 on the create fails on a name
; that appeared meanwhile rather than cutting it.
; in: DX path. out: AX handle; made = 1 when created. clobbers CX.
openfile:
        mov byte [made],0
        mov al,1
        cmp byte [dosmajor],3
        jb .open
        mov al,41h
.open:  call dosopen
        jnc .r
        cmp ax,2
        jne .fail
        mov byte [made],1
        cmp byte [dosmajor],3
        jb .old
        jmp doscreatenew
.old:   jmp doscreate
.fail:  stc
.r:     ret

; syscreate: the output, opened for writing at offset 0 without changing
; it (created when missing). Refused: a path of NAMELEN characters or more,
; the program's own file, a folder, a device, or no handle to spare. On
; success the layer keeps a second handle of its own (outh), the path and
; its canonical name, so that sysdrop reaches the file after the caller's
; handle is closed, and Ctrl-C drops the output from the moment it was
; created or cut.
; in: DX path (kept). out: AX handle. clobbers BX CX.
syscreate:
        push si
        push di
        mov di,dx
        mov cx,NAMELEN
        xor al,al
        repne scasb
        jne .refuse
        call isself
        jc .refuse
        call openfile
        jc .refuse
        mov bx,ax
        push dx
        call isdevice
        pop dx
        jc .bad
        mov si,dx
        call remember
        jc .bad
        call dosdup
        jc .bad
        mov [outh],ax
        mov [outw],bx
        mov al,[made]
        mov [fresh],al
        mov [guard],al                  ; CC_DROP when made, else CC_DOS
        mov si,dx
        mov di,outpath
.copy:  lodsb
        stosb
        test al,al
        jnz .copy
        mov si,dx
        mov di,outname
        call fullname
        push dx
        call hook
        pop dx
        mov ax,bx
        clc
        jmp .r
.bad:   call sysclose
        cmp byte [made],0
        je .refuse
        call dosdelete                  ; this run's own, and empty
.refuse:
        stc
.r:     pop di
        pop si
        ret

; cutat: cuts the file open as BX at offset 0: a write of 0 bytes cuts
; it at the position. clobbers AX CX DX.
cutat:
        xor cx,cx
        xor dx,dx
        call sysseek
        jc .r
        xor cx,cx
        call doswrite
.r:     ret

; syscut: cuts the output open as BX to length 0; from now on it holds
; this run's bytes, so Ctrl-C drops it. clobbers AX CX DX.
syscut:
        call cutat
        jc .r
        mov byte [fresh],0
        mov byte [guard],CC_DROP
.r:     ret

; letgo: closes the layer's own handle on the output. clobbers AX BX.
letgo:
        mov bx,-1
        xchg bx,[outh]
        cmp bx,-1
        je .r
        call dosclose
.r:     mov byte [fresh],0
        ret

; syskeep: lets go of the output, complete or refused. A file this run
; created and never cut is empty and its own: it goes.
; clobbers AX BX CX DX.
syskeep:
        mov byte [guard],CC_IGNORE
        cmp byte [fresh],0
        jne sysdrop
        call letgo
        jmp unhook

; sysdrop: abandons the output: cuts it to length 0 through the layer's
; own handle, closes that, and deletes the name only while it is still
; the file that was emptied. clobbers AX BX CX DX.
sysdrop:
        mov byte [guard],CC_IGNORE
        mov bx,[outh]
        cmp bx,-1
        je .r
        call cutat
        call letgo
        push si
        push di
        mov si,outpath
        mov di,tmpa
        call fullname
        mov si,outname
        call samename
        jnc .keep
        mov dx,outpath
        call dosdelete
.keep:  pop di
        pop si
        call unhook
.r:     ret

; hook: points Ctrl-C (INT 23h) at ctrlc while the output is held,
; keeping the vector it had. clobbers AX DX.
hook:
        push es
        push bx
        mov al,23h
        call dosgetvector
        mov [old23],bx
        mov [old23 + 2],es
        pop bx
        pop es
        mov dx,ctrlc
        mov al,23h
        call dossetvector
        mov byte [hooked],1
        ret

; unhook: gives Ctrl-C back the vector it had before hook.
; clobbers AX DX.
unhook:
        cmp byte [hooked],0
        je .r
        push ds
        lds dx,[old23]
        mov al,23h
        call dossetvector
        pop ds
        mov byte [hooked],0
.r:     ret

; ctrlc: the Ctrl-C handler (INT 23h), DOS's way to end the program. While
; the output holds this run's bytes it is emptied and deleted (the
; caller's handle closed first, so that DOS writes no directory entry for
; it afterwards) and the run ends with status 1. An existing output not
; yet cut holds nothing of this run's: the old handler decides, as if
; none were hooked. While the output is being let go, Ctrl-C is ignored:
; the run is about to end anyway.
; in: the interrupted call's registers. Returns, every register kept,
; only when ignored (or when the old handler returns).
ctrlc:
        cmp byte [cs:guard],CC_DROP
        je .drop
        jb .dos
        iret
.dos:   jmp far [cs:old23]
.drop:  mov ax,cs
        mov ds,ax
        mov es,ax
        cld
        mov bx,[outw]
        cmp bx,-1
        je .held
        call sysclose
.held:  call sysdrop
        mov al,1
        jmp dosexit

; sysseek: moves to an absolute offset. in: BX handle, CX:DX offset.
; out: CF set when it failed or landed elsewhere. clobbers AX CX DX.
sysseek:
        push cx
        push dx
        mov al,0
        call dosseek
        pop cx
        jc .fail
        cmp ax,cx
        pop cx
        jne .differ
        cmp dx,cx
        jne .differ
        ret
.fail:  pop cx
.differ:
        stc
        ret

; syslength: the length of the file open as BX; the position is kept.
; out: DX:AX. clobbers CX.
syslength:
        push si
        push di
        mov al,1
        xor cx,cx
        xor dx,dx
        call dosseek
        jc .r
        mov si,ax
        mov di,dx
        mov al,2
        xor cx,cx
        xor dx,dx
        call dosseek
        jc .r
        push dx
        push ax
        mov cx,di
        mov dx,si
        mov al,0
        call dosseek
        pop ax
        pop dx
.r:     pop di
        pop si
        ret

; sysread: reads up to CX bytes. in: BX handle, CX count, DS:DX buffer.
; out: AX count (0 at the end).
sysread:
        jmp dosread

; syswrite: writes up to CX bytes; a count of 0 writes nothing (DOS would
; cut the file). in: BX handle, CX count, DS:DX bytes. out: AX count.
syswrite:
        xor ax,ax
        jcxz .r
        jmp doswrite
.r:     ret

; sysout: one message on standard output in text mode: each newline
; leaves as CR LF. A message that cannot be written is lost quietly.
; in: DX message. clobbers AX BX CX DX.
sysout:
        push si
        mov si,dx
.piece: mov dx,si
.scan:  lodsb
        cmp al,10
        je .line
        test al,al
        jnz .scan
        lea cx,[si - 1]
        sub cx,dx
        call dosput
        pop si
        ret
.line:  lea cx,[si - 1]
        sub cx,dx
        call dosput
        mov dx,crlf
        mov cx,2
        call dosput
        jmp .piece

crlf:   db 13, 10

; setheap: shrinks the program's block to its one segment's image and
; stack, so that DOS has memory to give for the work buffer.
; clobbers AX BX.
setheap:
        push es
        mov bx,cs
        sub bx,[psp]
        add bx,loadparas
        mov es,[psp]
        call dosresize
        pop es
        ret

; sysalloc: a block of memory outside the program's segment.
; in: BX paragraphs. out: AX its segment; CF set when there is no room.
; clobbers BX.
sysalloc:
        jmp dosalloc

; The heap is DOS's: the block goes back when the program ends.
