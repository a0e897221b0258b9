// The platform on MS-DOS: file services by handle through INT 21h.
#include "../plat.h"

#include "int21.h"
#include "start.h"

const char pathseps[] = "\\";

// DOS buffers on its own; 32000-byte blocks go straight through.
unsigned sysbufsize = 0;

// The full names of the files open for reading, so that an output can be
// told apart from an input whatever case or form its name has.
enum { NAMES = 4, NAMELEN = 128 };
static struct {
	int h;
	char name[NAMELEN];
} names[NAMES] = {{-1, {0}}, {-1, {0}}, {-1, {0}}, {-1, {0}}};

static char upper(char c)
{
	return c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c;
}

// The canonical name where DOS gives one (3.0 on), else the name itself.
static void fullname(const char *path, char *buf)
{
	unsigned i;

	if (dosmajor >= 3 && dostruename(path, buf) == 0)
		return;
	for (i = 0; i < NAMELEN - 1 && path[i]; i++)
		buf[i] = upper(path[i]);
	buf[i] = 0;
}

static int samename(const char *a, const char *b)
{
	for (; upper(*a) == upper(*b); a++, b++)
		if (!*a)
			return 1;
	return 0;
}

int sysopen(const char *path)
{
	u16 h;

	// Read access; deny-none sharing exists from DOS 3.0 on.
	if (dosopen(path, dosmajor >= 3 ? 0x40 : 0, &h))
		return -1;
	for (int i = 0; i < NAMES; i++)
		if (names[i].h < 0) {
			names[i].h = h;
			fullname(path, names[i].name);
			break;
		}
	return h;
}

// An existing file is opened for writing and cut, so it keeps its
// attributes; only a missing one is created.
int syscreate(const char *path)
{
	u16 h, n;
	u16 err = dosopen(path, dosmajor >= 3 ? 0x41 : 1, &h);

	if (err == 0) {
		if (doswrite(h, "", 0, &n) == 0)
			return h;
		dosclose(h);
		return -1;
	}
	if (err != 2 || doscreate(path, &h))
		return -1;
	return h;
}

static u16 cap(unsigned n)
{
	return n > 0xFE00 ? 0xFE00 : (u16)n;
}

long sysread(int h, void *buf, unsigned n)
{
	u16 got;

	return dosread((u16)h, buf, cap(n), &got) ? -1 : got;
}

long syswrite(int h, const void *buf, unsigned n)
{
	u16 put;

	if (n == 0) // a write of 0 bytes would cut the file
		return 0;
	return doswrite((u16)h, buf, cap(n), &put) ? -1 : put;
}

int sysseek(int h, uint32_t off)
{
	uint32_t pos;

	return dosseek((u16)h, 0, off, &pos) || pos != off ? -1 : 0;
}

int syslength(int h, uint32_t *len)
{
	uint32_t cur, end, back;

	if (dosseek((u16)h, 1, 0, &cur) || dosseek((u16)h, 2, 0, &end) ||
	    dosseek((u16)h, 0, cur, &back))
		return -1;
	*len = end;
	return 0;
}

int sysclose(int h)
{
	for (int i = 0; i < NAMES; i++)
		if (names[i].h == h)
			names[i].h = -1;
	return dosclose((u16)h) ? -1 : 0;
}

void sysreserve(int h, uint32_t n)
{
	(void)h;
	(void)n;
}

// Every byte goes through the work buffer.
uint32_t syscopy(int in, int out, uint32_t n)
{
	(void)in;
	(void)out;
	(void)n;
	return 0;
}

int syssame(const char *path, int h)
{
	char buf[NAMELEN];

	for (int i = 0; i < NAMES; i++)
		if (names[i].h == h) {
			fullname(path, buf);
			return samename(buf, names[i].name);
		}
	return 0;
}

// DOS cannot name the file behind a handle, so a redirection of standard
// output to the output file goes unnoticed here.
int sysisout(const char *path)
{
	(void)path;
	return 0;
}

// DOS deletes plain files only: a folder or a device name stays.
void sysdrop(const char *path)
{
	dosdelete(path);
}

// Text mode: each newline leaves as CR LF.
void sysout(const char *msg)
{
	const char *p = msg;

	for (;; p++)
		if (*p == '\n' || !*p) {
			dosput(msg, (u16)(p - msg));
			if (!*p)
				return;
			dosput("\r\n", 2);
			msg = p + 1;
		}
}

void *sysalloc(unsigned n)
{
	if ((unsigned)(heapend - heapnext) < n)
		return 0;
	char *p = heapnext;
	heapnext += n;
	return p;
}

// Blocks are taken and given back in turn, so a free lowers the mark.
void sysfree(void *p)
{
	if (p)
		heapnext = (char *)p;
}

const char *sysself(const char *argv0)
{
	return argv0;
}
