// One tiny wrapper per DOS service used here (INT 21h). The carry flag
// becomes the result (0, or the DOS error code), values come back through
// out-parameters, and every register a call changes is named. The programs
// run with CS = DS = ES = SS, so a near pointer is a DS offset.
#ifndef INT21_H
#define INT21_H

#include <stdint.h>

typedef uint16_t u16;

// The access modes that dosopen takes, and the sharing bit it may add
// (DOS 3.0 on): others may open the file in any way meanwhile.
enum { OPEN_READ = 0, OPEN_RDWR = 2, DENY_NONE = 0x40 };

// The error doscreatenew gives for a name that exists.
enum { ERR_EXISTS = 80 };

// AH=3Dh: open an existing file; an access mode, plus sharing bits.
static inline u16 dosopen(const char *path, u16 mode, u16 *h)
{
	u16 ax;
	bool cf;
	asm volatile("int $0x21"
		     : "=a"(ax), "=@ccc"(cf)
		     : "a"((u16)(0x3D00 | mode)), "d"(path)
		     : "memory");
	*h = ax;
	return cf ? ax : 0;
}

// AH=3Ch: create a file with the normal attribute, or cut an existing one.
static inline u16 doscreate(const char *path, u16 *h)
{
	u16 ax;
	bool cf;
	asm volatile("int $0x21"
		     : "=a"(ax), "=@ccc"(cf)
		     : "a"((u16)0x3C00), "c"((u16)0), "d"(path)
		     : "memory");
	*h = ax;
	return cf ? ax : 0;
}

// AH=5Bh (DOS 3.0 on): create a file with the normal attribute; fails
// with error 80 when the name already exists, so nothing is ever cut.
static inline u16 doscreatenew(const char *path, u16 *h)
{
	u16 ax;
	bool cf;
	asm volatile("int $0x21"
		     : "=a"(ax), "=@ccc"(cf)
		     : "a"((u16)0x5B00), "c"((u16)0), "d"(path)
		     : "memory");
	*h = ax;
	return cf ? ax : 0;
}

// AH=45h: a second handle on the same open file.
static inline u16 dosdup(u16 h, u16 *dup)
{
	u16 ax;
	bool cf;
	asm volatile("int $0x21"
		     : "=a"(ax), "=@ccc"(cf)
		     : "a"((u16)0x4500), "b"(h));
	*dup = ax;
	return cf ? ax : 0;
}

// AX=4400h: the device information word of a handle; bit 7 is set when
// the handle is a device, not a file.
static inline u16 dosdevinfo(u16 h, u16 *info)
{
	u16 ax, dx;
	bool cf;
	asm volatile("int $0x21"
		     : "=a"(ax), "=d"(dx), "=@ccc"(cf)
		     : "a"((u16)0x4400), "b"(h));
	*info = dx;
	return cf ? ax : 0;
}

// AH=3Fh: read up to n bytes.
static inline u16 dosread(u16 h, void *buf, u16 n, u16 *got)
{
	u16 ax;
	bool cf;
	asm volatile("int $0x21"
		     : "=a"(ax), "=@ccc"(cf)
		     : "a"((u16)0x3F00), "b"(h), "c"(n), "d"(buf)
		     : "memory");
	*got = ax;
	return cf ? ax : 0;
}

// AH=40h: write n bytes. Beware: n = 0 cuts the file at the position.
static inline u16 doswrite(u16 h, const void *buf, u16 n, u16 *put)
{
	u16 ax;
	bool cf;
	asm volatile("int $0x21"
		     : "=a"(ax), "=@ccc"(cf)
		     : "a"((u16)0x4000), "b"(h), "c"(n), "d"(buf)
		     : "memory");
	*put = ax;
	return cf ? ax : 0;
}

// AH=42h: move the position; how 0 from the start, 1 from here, 2 from
// the end. *pos gets the new absolute offset.
static inline u16 dosseek(u16 h, u16 how, uint32_t off, uint32_t *pos)
{
	u16 ax, dx;
	bool cf;
	asm volatile("int $0x21"
		     : "=a"(ax), "=d"(dx), "=@ccc"(cf)
		     : "a"((u16)(0x4200 | how)), "b"(h),
		       "c"((u16)(off >> 16)), "d"((u16)off));
	*pos = (uint32_t)dx << 16 | ax;
	return cf ? ax : 0;
}

// AX=5700h: the time and date of an open file.
static inline u16 dostime(u16 h, u16 *time, u16 *date)
{
	u16 ax, cx, dx;
	bool cf;
	asm volatile("int $0x21"
		     : "=a"(ax), "=c"(cx), "=d"(dx), "=@ccc"(cf)
		     : "a"((u16)0x5700), "b"(h));
	*time = cx;
	*date = dx;
	return cf ? ax : 0;
}

// AH=3Eh: close a handle.
static inline u16 dosclose(u16 h)
{
	u16 ax;
	bool cf;
	asm volatile("int $0x21"
		     : "=a"(ax), "=@ccc"(cf)
		     : "a"((u16)0x3E00), "b"(h));
	return cf ? ax : 0;
}

// AH=41h: delete a file.
static inline u16 dosdelete(const char *path)
{
	u16 ax;
	bool cf;
	asm volatile("int $0x21"
		     : "=a"(ax), "=@ccc"(cf)
		     : "a"((u16)0x4100), "d"(path)
		     : "memory");
	return cf ? ax : 0;
}

// AH=60h (DOS 3.0 on): the canonical full name of path, upper case, into
// a buffer of 128 bytes.
static inline u16 dostruename(const char *path, char *buf)
{
	u16 ax;
	bool cf;
	asm volatile("int $0x21"
		     : "=a"(ax), "=@ccc"(cf)
		     : "a"((u16)0x6000), "S"(path), "D"(buf)
		     : "memory");
	return cf ? ax : 0;
}

// AH=30h: the DOS version, major in the low byte, minor in the high one
// (0 for versions before 2.0).
static inline u16 dosversion(void)
{
	u16 ax, bx, cx;
	asm volatile("int $0x21"
		     : "=a"(ax), "=b"(bx), "=c"(cx)
		     : "a"((u16)0x3000));
	return ax;
}

// AH=25h: point interrupt vector n at handler, in this segment. DOS puts
// back the program's critical-error vector (24h) when it ends.
static inline void dosvector(unsigned char n, void (*handler)(void))
{
	asm volatile("int $0x21"
		     :
		     : "a"((u16)(0x2500 | n)), "d"((u16)(uintptr_t)handler)
		     : "memory");
}

// AH=4Ah: resize the memory block at segment seg to paras paragraphs;
// on failure *max gets the largest size it can have.
static inline u16 dosresize(u16 seg, u16 paras, u16 *max)
{
	u16 ax, bx;
	bool cf;
	asm volatile("pushw %%es\n\t"
		     "movw %w4, %%es\n\t"
		     "int $0x21\n\t"
		     "popw %%es"
		     : "=a"(ax), "=b"(bx), "=@ccc"(cf)
		     : "a"((u16)0x4A00), "r"(seg), "b"(paras)
		     : "memory");
	*max = bx;
	return cf ? ax : 0;
}

// AH=4Ch: end the program with an exit code.
[[noreturn]] static inline void dosexit(unsigned char code)
{
	asm volatile("int $0x21" : : "a"((u16)(0x4C00 | code)));
	__builtin_unreachable();
}

// All n bytes to standard output (or handle h), as far as DOS takes them.
static inline void dosput(const char *s, u16 n, u16 h = 1)
{
	u16 done;

	while (n && doswrite(h, s, n, &done) == 0 && done) {
		s += done;
		n -= done;
	}
}

// A byte of another segment (the PSP, the environment).
static inline unsigned char peek(u16 seg, u16 off)
{
	unsigned char c;
	asm volatile("movw %w1, %%fs\n\t"
		     "movb %%fs:(%%bx), %0"
		     : "=q"(c)
		     : "r"(seg), "b"(off));
	return c;
}

#endif
