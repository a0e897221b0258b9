; The platform on MS-DOS: what the core asks of the system, over the DOS
; services by handle.
;
; DOS cannot tell which file a handle has open, and has no links: a file is
; its canonical full name. So the layer records that name for every handle
; it opens, and two handles are one file when their names match.
; Uses: dosmajor, self and the data platdata declares.

cpu 8086

; A slot of names: a handle, -1 when free, and its canonical name.
SLOT    equ 2 + NAMELEN

; AH=60h writes up to 128 bytes; the judge of a file by its contents
; (stamp) takes NAMELEN bytes, 8 of them its date, time and length.
%if NAMELEN < 128
%error "NAMELEN cannot hold a canonical name"
%endif

; What Ctrl-C does while it is hooked (onbreak): the output holds nothing
; of this run's, so DOS handles it (the old vector); it is this run's,
; which goes first; or it is being let go, and the key is ignored.
CC_DOS    equ 0
CC_DROP   equ 1
CC_IGNORE equ 2

%macro platdata 0
        buffer names, NAMES * SLOT
        field outh, 2                   ; the layer's own handle on the output
        field outw, 2                   ; the caller's
        field written, 4                ; bytes written to outw since the cut
        field fresh, 1
        field made, 1
        field onbreak, 1
        field dropstep, 1               ; sysdrop's next step, 0 while none runs
        field broke, 1                  ; a Ctrl-C came during sysdrop
        field retried, 1                ; the step an Abort had tried again
        field hooked, 1
        field old23, 4
        buffer outpath, NAMELEN         ; empty while no output is held
        buffer outname, NAMELEN
        buffer tmpa, NAMELEN
        buffer tmpb, NAMELEN
%endmacro

; sysinit: no handle recorded, no output held. clobbers AX CX.
sysinit:
        push di
        mov byte [outpath],0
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
; else the path as DOS opens it: in upper case, and each name cut to 8
; characters and its extension to 3 (before 3.0, F.EXEX opens F.EXE). At
; most NAMELEN - 1 characters.
; in: SI path, DI buffer of NAMELEN bytes. clobbers AX CX.
fullname:
        cmp byte [dosmajor],3
        jb .copy
        call dostruename
        jnc .r
.copy:  push si
        push di
        push bx
        mov cx,NAMELEN - 1
.part:  mov bx,8                        ; BL room left, BH 0 before a letter,
.next:  lodsb                           ; 1 in the name, 2 in the extension
        test al,al
        jz .end
        call issep
        jc .put
        cmp al,'.'
        jne .char
        test bh,bh                      ; . and .. are names
        jz .keep
        cmp bh,1
        jne .next
        mov bx,(2 << 8) | 4             ; the dot and 3
.char:  test bh,bh
        jnz .room
        inc bh
.room:  test bl,bl
        jz .next
        dec bl
.keep:  call upper
        stosb
        loop .next
        jmp .end
.put:   stosb
        loop .part
.end:   mov byte [di],0
        pop bx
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

; slot: takes a free slot of names for the handle BX.
; out: DI the slot's name; CF set when there is none. clobbers CX.
slot:
        mov di,names
        mov cx,NAMES
.next:  cmp word [di],-1
        je .free
        add di,SLOT
        loop .next
        stc
        ret
.free:  mov [di],bx
        inc di
        inc di
        ret

; remember: records the canonical name of the file open as BX in a free
; slot; fails when there is none, so that no handle goes without a name.
; in: BX handle, SI path. clobbers AX CX.
remember:
        push di
        call slot
        jc .r
        call fullname
.r:     pop di
        ret

; keepname: as remember, from the canonical name itself.
; in: BX handle, SI name. clobbers AX CX.
keepname:
        push si
        push di
        call slot
        jc .r
.copy:  lodsb
        stosb
        test al,al
        jnz .copy
.r:     pop di
        pop si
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
        mov al,OPEN_READ
        cmp byte [dosmajor],3
        jb .open
        mov al,OPEN_READ | DENY_NONE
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

; sysclose: closes a handle and forgets its name. The output's handle
; fails the close when the file is not as long as the bytes written to it
; (a host disk under DOSBox counts writes in full that never reached the
; disk; the length through the handle is true), and is forgotten only
; once closed: a Ctrl-C raised as the close begins then still finds it to
; close before the name goes.
; in: BX handle. out: CF set when the close failed. clobbers AX CX.
sysclose:
        push dx
        push di
        mov di,names
        mov cx,NAMES
.slot:  cmp [di],bx
        jne .next
        mov word [di],-1
.next:  add di,SLOT
        loop .slot
        pop di
        cmp [outw],bx
        jne .close
        call outfull
        jnc .close
        call dosclose
        stc
        jmp .gone
.close: call dosclose
.gone:  pushf
        cmp [outw],bx
        jne .r
        mov word [outw],-1
.r:     popf
        pop dx
        ret

; outfull: whether the output open as BX is as long as the bytes written
; to it. out: CF set when it is not. clobbers AX CX DX.
outfull:
        mov al,2
        xor cx,cx
        xor dx,dx
        call dosseek
        jc .r
        cmp32 dx,ax,[written + 2],[written]
        je .r
        stc
.r:     ret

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

; isself: whether a canonical name is the running program's own file,
; which DOS lets a program overwrite. Before DOS 3.0 the program's path is
; unknown.
; in: SI name. out: CF set when it is. clobbers AX CX.
isself:
        cmp byte [self],0
        je .r
        push si
        push di
        mov si,self
        mov di,tmpb
        call fullname
        pop di
        pop si
        push di
        mov di,tmpb
        call samename
        pop di
.r:     ret

; openfile: creates a missing file, or opens an existing one for reading
; and writing as it stands; nothing is cut. From DOS 3.0 on the create
; comes first and fails on a name that exists (ERR_EXISTS) rather than
; cutting it, so one call does for a new output; before, the open comes
; first and the create (which would cut) only where it found no file. The
; handle is the output's (outw) from the moment the call returns, and a
; file created is this run's: Ctrl-C drops it from then on.
; in: DX path. out: AX handle; made = 1 when created. clobbers CX.
openfile:
        mov byte [made],0
        cmp byte [dosmajor],3
        jb .old
        call doscreatenew
        jnc .made
        cmp ax,ERR_EXISTS
        jne .fail
        mov al,OPEN_RDWR | DENY_NONE
        call dosopen
        jnc .held
        ret
.old:   mov al,OPEN_RDWR
        call dosopen
        jnc .held
        cmp ax,2
        jne .fail
        call doscreate
        jc .r
.made:  mov [outw],ax
        mov byte [onbreak],CC_DROP
        mov byte [made],1
        mov byte [fresh],1
        ret
.fail:  stc
.r:     ret
.held:  mov [outw],ax
        ret

; What stamp answers (in AX, with CF set) when DOS keeps no dates on that
; drive (AX=5700h unknown to it, error 1): there is nothing to judge by.
NODATE  equ 1

; stamp: what tells a file apart without its name, NAMELEN bytes into DI:
; its time, date and length, then its first bytes (zeros where it ends).
; The head is read first, from the start where the file was opened, and
; the position is left at the start again.
; in: BX handle open for reading at its start, DI buffer. out: CF set
; when any of it could not be read, the first bytes too (fewer than the
; file holds, up to the buffer's size), with AX 0; or with AX NODATE.
; clobbers CX DX.
stamp:
        push di
        xor al,al
        mov cx,NAMELEN
        rep stosb
        pop di
        call dostime
        jc .time
        mov [di],cx
        mov [di + 2],dx
        lea dx,[di + 8]
        mov cx,NAMELEN - 8
        call dosread
        jc .fail
        push ax                         ; the bytes the head got
        call syslength
        pop cx
        jc .fail
        mov [di + 4],ax
        mov [di + 6],dx
        mov ax,cx
        mov cx,NAMELEN - 8              ; CX: what the file must give
        test dx,dx
        jnz .want
        cmp [di + 4],cx
        jae .want
        mov cx,[di + 4]
.want:  cmp ax,cx
        jb .fail
        xor cx,cx
        xor dx,dx
        call sysseek
        jnc .r
.fail:  xor ax,ax
        stc
.r:     ret
.time:  cmp ax,NODATE
        jne .fail
        stc
        ret

; selfstamp: the stamp of the running program's own file, into tmpb; a
; failed open or close is a failure too. out: as stamp. clobbers CX DX.
selfstamp:
        push bx
        push di
        mov dx,self
        mov al,OPEN_READ | DENY_NONE
        call dosopen
        jc .fail
        mov bx,ax
        mov di,tmpb
        call stamp
        pushf
        push ax
        call dosclose
        pop ax
        jc .shut
        popf
        jmp .r
.shut:  popf
.fail:  xor ax,ax
        stc
.r:     pop di
        pop bx
        ret

; iscopy: whether the file open as BX is the running program's own file
; reached by another name, as the same folder through a second drive
; (SUBST, a network drive) gives: DOS has no way to say so, but the two
; then have one time, date, length and first bytes. A stamp that cannot
; be taken counts as a match, so that an output never judged is refused;
; only where DOS keeps no dates, and before DOS 3.0, where the program's
; path is unknown, is the check not made.
; in: BX handle open for reading. out: CF set when it is, or may be.
; clobbers AX CX DX.
iscopy:
        cmp byte [self],0
        je .r                           ; CF clear
        push si
        push di
        mov di,tmpa
        call stamp
        jc .unsure
        call selfstamp
        jc .unsure
        mov si,tmpa
        mov di,tmpb
        mov cx,NAMELEN
        repe cmpsb
        je .yes
.no:    clc
        jmp .out
.unsure:
        cmp ax,NODATE
        je .no
.yes:   stc
.out:   pop di
        pop si
.r:     ret

; syscreate: the output, opened for writing at offset 0 without changing
; it (created when missing). Refused: a path of NAMELEN characters or more,
; the program's own file (by its name, or by its contents through another
; name), a folder, a device, or no handle to spare. The path and its
; canonical name are kept and Ctrl-C is hooked before the file is opened,
; so that Ctrl-C drops an output this run creates from its creation on.
; On success the layer keeps a second handle of its own (outh), so that
; sysdrop reaches the file after the caller's handle is closed.
; in: DX path (kept). out: AX handle. clobbers BX CX.
syscreate:
        push si
        push di
        mov di,dx
        mov cx,NAMELEN
        xor al,al
        repne scasb
        jne .refuse
        mov si,dx
        mov di,outname
        call fullname
        mov si,outname
        call isself
        jc .refuse
        mov si,dx
        mov di,outpath
.copy:  lodsb
        stosb
        test al,al
        jnz .copy
        mov byte [onbreak],CC_DOS
        push dx
        call hook
        pop dx
        call openfile
        jc .none
        mov bx,ax
        push dx
        call isdevice
        jc .baddev
        cmp byte [made],0
        jne .ours
        call iscopy
.ours:  pop dx
        jc .bad
        mov si,outname
        call keepname
        jc .bad
        call dosdup
        jc .bad
        mov [outh],ax
        mov ax,bx
        clc
        jmp .r
.baddev:
        pop dx
.bad:   call sysclose
        cmp byte [made],0
        je .none
        call dosdelete                  ; this run's own, and empty
.none:  call letgo
        push dx
        call unhook
        pop dx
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
        mov byte [onbreak],CC_DROP
        xor ax,ax
        mov [written],ax
        mov [written + 2],ax
.r:     ret

; letgo: closes the layer's own handle on the output, if open; the
; handle is forgotten once the close returns, so that a close cut short
; (ctrlc, after an Abort) can be tried again. clobbers AX BX.
letgo:
        mov bx,[outh]
        cmp bx,-1
        je .r
        call dosclose
        mov word [outh],-1
.r:     mov byte [fresh],0
        ret

; syskeep: lets go of the output, complete or refused. A file this run
; created and never cut is empty and its own: it goes.
; clobbers AX BX CX DX.
syskeep:
        mov byte [onbreak],CC_IGNORE
        cmp byte [fresh],0
        jne sysdrop
        call letgo
        jmp unhook

; sysdrop: abandons the output: closes the caller's handle if still
; open, cuts the file to length 0 through the layer's own handle (a file
; just created has none yet, and nothing to cut), closes that, and
; deletes the name only while it is still the file that was emptied.
; Nothing stops it once begun: a Ctrl-C that comes meanwhile is held
; (ctrlc), and ends the run with status 1 once the clean-up is done.
; clobbers AX BX CX DX.
sysdrop:
        cmp byte [outpath],0
        je .r
        mov byte [dropstep],1
        call resume
        mov byte [dropstep],0
        cmp byte [broke],0
        je .r
        mov al,1
        jmp exit
.r:     ret

; resume: sysdrop's steps from dropstep on, each counted begun before it
; starts; ctrlc, resuming after an Abort cut a step's call short, tries
; that step once more, never twice. Each step can be tried again.
; clobbers AX BX CX DX.
resume:
.next:  mov bl,[dropstep]
        cmp bl,DROPSTEPS
        ja .r
        inc byte [dropstep]
        xor bh,bh
        shl bx,1
        call [bx + dropsteps - 2]
        jmp .next
.r:     ret

dropsteps:
        dw dropw, dropcut, letgo, dropname, unhook
DROPSTEPS equ ($ - dropsteps) / 2

; dropw: closes the caller's handle on the output, if still open; it is
; forgotten once the close returns. clobbers AX BX.
dropw:
        mov bx,[outw]
        cmp bx,-1
        je .r
        call dosclose
        mov word [outw],-1
.r:     ret

; dropcut: cuts the output to length 0 through the layer's own handle,
; if open. clobbers AX BX CX DX.
dropcut:
        mov bx,[outh]
        cmp bx,-1
        je .r
        call cutat
.r:     ret

; dropname: deletes the output's name while it is still the file that
; was emptied. clobbers AX CX DX.
dropname:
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
        ret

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

; unhook: holds the output no more, and gives Ctrl-C back the vector it
; had before hook. clobbers AX DX.
unhook:
        mov byte [outpath],0
        cmp byte [hooked],0
        je .r
        push ds
        lds dx,[old23]
        mov al,23h
        call dossetvector
        pop ds
        mov byte [hooked],0
.r:     ret

; ctrlc: the Ctrl-C handler (INT 23h), DOS's way to end the program,
; which a critical error answered Abort takes too. While the output is
; this run's (created, or cut) it is dropped (sysdrop) and the run ends
; with status 1. An existing output not yet cut holds nothing of this
; run's: the old handler decides, as if none were hooked. While the
; output is being let go, Ctrl-C is ignored: the run is about to end
; anyway. During sysdrop it is not entered again: a Ctrl-C is held, and
; the interrupted call goes on; an Abort, after which DOS ends the run
; as soon as this returns, has the rest of sysdrop done here first, the
; step it cut short tried once more.
; in: the interrupted call's registers. Returns, every register kept,
; when ignored or held, after an Abort, or when the old handler returns.
ctrlc:
        cmp byte [cs:dropstep],0
        jne .during
        mov byte [cs:aborted],0
        cmp byte [cs:onbreak],CC_DROP
        je .drop
        jb .dos
        iret
.dos:   jmp far [cs:old23]
.drop:  mov ax,cs
        mov ds,ax
        mov es,ax
        cld
        call sysdrop
        mov al,1
        jmp exit
.during:
        cmp byte [cs:aborted],0
        jne .abort
        mov byte [cs:broke],1
        iret
.abort: push ax
        push bx
        push cx
        push dx
        push ds
        push es
        mov ax,cs
        mov ds,ax
        mov es,ax
        cld
        mov byte [aborted],0
        mov al,[dropstep]               ; the step cut short, once more
        cmp al,[retried]
        je .on
        mov [retried],al
        dec byte [dropstep]
.on:    call resume
        pop es
        pop ds
        pop dx
        pop cx
        pop bx
        pop ax
        iret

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

; syslength: the length of the file open as BX, by one seek to its end.
; DOS lengths are 32 bits: a host file of 4 GiB or more under DOSBox
; measures its length modulo 2^32, yet a read at that offset still finds
; bytes. So one byte is read there, after a seek to that offset itself:
; the seek to the end leaves DOSBox at the true end, where nothing is
; found. Finding one means the file is longer. The position is left
; there: the caller seeks on from it.
; out: DX:AX; CF set when it cannot be measured, with AX 0, or when it is
; 4 GiB or longer, with AX 1. clobbers CX.
syslength:
        mov al,2
        xor cx,cx
        xor dx,dx
        call dosseek
        jc .fail
        push dx                         ; the length
        push ax
        mov cx,dx
        mov dx,ax
        call sysseek
        jc .drop
        push ax                         ; a byte's room
        mov dx,sp
        mov cx,1
        call dosread
        pop cx
        jc .drop
        mov cx,ax                       ; the bytes found past the length
        pop ax
        pop dx
        jcxz .r                         ; CF clear
        mov ax,1
        stc
        ret
.drop:  pop ax
        pop dx
.fail:  xor ax,ax
        stc
.r:     ret

; sysread: reads up to CX bytes: dosread itself.
; in: BX handle, CX count, DS:DX buffer. out: AX count (0 at the end).
sysread equ dosread

; syswrite: writes up to CX bytes; a count of 0 writes nothing (DOS would
; cut the file). What the output takes is counted, for sysclose.
; in: BX handle, CX count, DS:DX bytes (DS may be any segment).
; out: AX count.
syswrite:
        xor ax,ax
        jcxz .r
        call doswrite
        jc .r
        cmp bx,[cs:outw]
        jne .r
        add [cs:written],ax
        adc word [cs:written + 2],0
        clc
.r:     ret

; sysout: one message on standard output, written as it stands: the
; tool's messages are kept in text mode, each newline as CR LF (message,
; core.asm), so each leaves in one write. A message that cannot be
; written is lost quietly.
; in: DX message. clobbers AX BX CX DX.
sysout:
        push di
        mov di,dx
        mov cx,-1
        xor al,al
        repne scasb
        not cx
        dec cx
        pop di
        jmp dosput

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

; sysalloc: a block of memory outside the program's segment: dosalloc
; itself. in: BX paragraphs. out: AX its segment; CF set when there is no
; room. clobbers BX.
sysalloc equ dosalloc

; The heap is DOS's: the block goes back when the program ends.
