// Start-up for the DOS programs. One 64 KiB segment holds code, data, BSS,
// the stack and then the heap, with CS = DS = ES = SS, so that near pointers
// reach everything. The heap is what DOS gives beyond the stack, up to the
// end of the segment.
#include "start.h"

#include <stddef.h>

#include "int21.h"

extern "C" char __bss_start[], __bss_end[], __stack_top[];
extern "C" void (*__init_array_start[])(), (*__init_array_end[])();

int main(int argc, char **argv);

uint16_t dosmajor;
char *heapnext, *heapend;
static u16 psp;

enum { MAXARGS = 64 };
char self[SELFLEN];
static char tail[128];   // the command tail, split in place
static char *args[MAXARGS + 2];

// At entry DS = ES = the PSP's segment. The PSP is kept in BX until the
// BSS, where it is stored, has been cleared.
asm(".section .text.start,\"ax\"\n"
    ".globl _start\n"
    "_start:\n"
    "	movw %ds, %bx\n"
    "	movw %cs, %ax\n"
    "	movw %ax, %ds\n"
    "	movw %ax, %es\n"
    "	cli\n"
    "	movw %ax, %ss\n"
    "	movl $__stack_top, %esp\n"
    "	sti\n"
    "	cld\n"
    "	movw $__bss_start, %di\n"
    "	movw $__bss_end, %cx\n"
    "	subw %di, %cx\n"
    "	xorb %al, %al\n"
    "	rep stosb\n"
    "	movzwl %bx, %ebx\n"
    "	pushl %ebx\n"
    "	calll cstart\n"
    ".text\n");

// The critical-error handler: every disk error (a write-protected or
// missing floppy, a bad sector) fails the call that met it (AL=3), so the
// program sees an error and cleans up, instead of DOS asking "Abort,
// Retry, Ignore, Fail?", where Abort would leave a partial output and
// Ignore a corrupt one. Failing a call exists from DOS 3.1 on.
extern "C" void critical(void);
asm(".text\n"
    "critical:\n"
    "	movb $3, %al\n"
    "	iretw\n");

static u16 ourseg(void)
{
	u16 cs;
	asm("movw %%cs, %0" : "=r"(cs));
	return cs;
}

// Keeps the program's block to its one segment, or what DOS can give.
static void setheap(void)
{
	u16 below = ourseg() - psp, max;
	u16 paras = below + 0x1000;

	if (dosresize(psp, paras, &max)) {
		paras = max;
		dosresize(psp, paras, &max);
	}
	uint32_t end = (uint32_t)(paras - below) * 16;
	if (end > 0xFFF0)
		end = 0xFFF0;
	heapnext = __stack_top;
	heapend = (char *)(uintptr_t)end;
	if (heapend < heapnext)
		heapend = heapnext;
}

// The program's own path, from DOS 3.0 on; empty before. DOS lays the
// environment out as zero-ended strings up to an empty one, then a word
// count and the path. The first double zero ends the strings, whatever
// the first byte: an empty environment is two zero bytes.
static void ownpath(void)
{
	u16 env = peek(psp, 0x2C) | peek(psp, 0x2D) << 8;
	u16 i = 0;

	if (dosmajor < 3 || env == 0)
		return;
	while (i < 0x7FFF && (peek(env, i) || peek(env, i + 1)))
		i++;
	i += 4;
	for (u16 k = 0; k < sizeof self - 1; k++)
		if (!(self[k] = peek(env, i + k)))
			break;
}

static int isblank(char c)
{
	return c == ' ' || c == '\t';
}

// Splits the command tail on blanks. A double quote groups blanks into an
// argument and is dropped, so "" is an empty argument.
static int split(void)
{
	unsigned n = peek(psp, 0x80), k;
	int argc = 1;
	char *p = tail, *w;

	if (n > sizeof tail - 1)
		n = sizeof tail - 1;
	for (k = 0; k < n; k++)
		tail[k] = peek(psp, 0x81 + k);
	tail[n] = 0;
	for (k = 0; k < n; k++)
		if (tail[k] == '\r')
			tail[k] = 0;
	for (;;) {
		while (isblank(*p))
			p++;
		if (!*p || argc > MAXARGS)
			break;
		args[argc++] = w = p;
		int quoted = 0;
		for (; *p && (quoted || !isblank(*p)); p++)
			if (*p == '"')
				quoted = !quoted;
			else
				*w++ = *p;
		if (*p)
			p++;
		*w = 0;
	}
	args[argc] = 0;
	return argc;
}

extern "C" [[noreturn]] void cstart(u16 pspseg)
{
	psp = pspseg;
	u16 v = dosversion();
	dosmajor = v & 0xFF;
	if (dosmajor > 3 || (dosmajor == 3 && v >> 8 >= 10))
		dosvector(0x24, critical);
	for (void (**f)() = __init_array_start; f < __init_array_end; f++)
		(*f)();
	setheap();
	ownpath();
	args[0] = self;
	int argc = split();
	dosexit((unsigned char)main(argc, args));
}

// The compiler may call these itself; there is no C library here.
extern "C" void *memset(void *d, int c, size_t n)
{
	char *p = (char *)d;
	while (n--)
		*p++ = (char)c;
	return d;
}

extern "C" void *memcpy(void *d, const void *s, size_t n)
{
	char *p = (char *)d;
	const char *q = (const char *)s;
	while (n--)
		*p++ = *q++;
	return d;
}

extern "C" void *memmove(void *d, const void *s, size_t n)
{
	char *p = (char *)d;
	const char *q = (const char *)s;
	if (p < q)
		return memcpy(d, s, n);
	while (n--)
		p[n] = q[n];
	return d;
}
