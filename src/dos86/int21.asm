; The DOS services used here, one small routine each (INT 21h). Each takes
; DOS's own registers and gives back DOS's answer: CF set on failure, with
; the error code in AX. Each changes AX and what its header names, nothing
; else.

cpu 8086

; The access modes that dosopen takes, and the sharing bit it may add
; (DOS 3.0 on): others may open the file in any way meanwhile.
OPEN_READ equ 0
OPEN_RDWR equ 2
DENY_NONE equ 40h

; The error doscreatenew gives for a name that exists.
ERR_EXISTS equ 80

; dosopen: opens an existing file (AH=3Dh).
; in: DX path, AL an access mode, plus sharing bits.
; out: AX handle.
dosopen:
        dos 3Dh
        ret

; doscreate: creates a file with the normal attribute, or cuts an
; existing one to length 0 (AH=3Ch).
; in: DX path. out: AX handle. clobbers CX.
doscreate:
        xor cx,cx
        dos 3Ch
        ret

; doscreatenew: creates a file with the normal attribute; fails with error
; 80 when the name exists, so it never cuts anything (AH=5Bh, DOS 3.0 on).
; in: DX path. out: AX handle. clobbers CX.
doscreatenew:
        xor cx,cx
        dos 5Bh
        ret

; dosdup: a second handle on the same open file (AH=45h).
; in: BX handle. out: AX the new handle.
dosdup:
        dos 45h
        ret

; dosdevinfo: the device information word of a handle (AX=4400h); bit 7
; is set for a device rather than a file.
; in: BX handle. out: DX the word.
dosdevinfo:
        mov al,0
        dos 44h
        ret

; dostime: the date and time of the file open as BX (AX=5700h).
; out: CX time, DX date.
dostime:
        mov al,0
        dos 57h
        ret

; dosread: reads up to CX bytes (AH=3Fh).
; in: BX handle, CX count, DS:DX buffer. out: AX bytes read, 0 at the end.
dosread:
        dos 3Fh
        ret

; doswrite: writes CX bytes (AH=40h). Beware: CX = 0 cuts the file at
; the position.
; in: BX handle, CX count, DS:DX buffer. out: AX bytes written.
doswrite:
        dos 40h
        ret

; dosseek: moves the position (AH=42h).
; in: BX handle, AL whence (0 start, 1 here, 2 end), CX:DX offset.
; out: DX:AX the new absolute position.
dosseek:
        dos 42h
        ret

; dosclose: closes a handle (AH=3Eh). in: BX handle.
dosclose:
        dos 3Eh
        ret

; dosdelete: deletes a file by name (AH=41h). in: DX path.
dosdelete:
        dos 41h
        ret

; dostruename: the canonical full name of a path, upper case, into 128
; bytes (AH=60h, DOS 3.0 on). in: SI path, DI buffer.
dostruename:
        dos 60h
        ret

; dosversion: the DOS version (AH=30h); never fails.
; out: AL major, AH minor (0 before 2.0). clobbers BX CX.
dosversion:
        dos 30h
        ret

; dosgetvector: an interrupt vector (AH=35h). in: AL number.
; out: ES:BX the handler.
dosgetvector:
        dos 35h
        ret

; dossetvector: points an interrupt vector at a handler (AH=25h).
; in: AL number, DS:DX handler.
dossetvector:
        dos 25h
        ret

; dosresize: resizes a memory block (AH=4Ah).
; in: ES block's segment, BX paragraphs. out: BX the largest possible
; size on failure.
dosresize:
        dos 4Ah
        ret

; dosalloc: allocates a memory block (AH=48h).
; in: BX paragraphs. out: AX its segment; BX the largest free on failure.
dosalloc:
        dos 48h
        ret

; dosexit: ends the program (AH=4Ch). in: AL exit code. Does not return.
dosexit:
        dos 4Ch

; dosput: all CX bytes at DX to standard output, as far as DOS takes them;
; a failed or empty write ends it quietly.
; in: DX bytes, CX count. clobbers AX BX CX DX.
dosput:
        mov bx,1
.more:  jcxz .done
        call doswrite
        jc .done
        test ax,ax
        jz .done
        add dx,ax
        sub cx,ax
        jmp .more
.done:  ret
