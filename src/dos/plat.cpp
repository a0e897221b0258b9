// The platform on MS-DOS: file services by handle through INT 21h.
#include "../plat.h"

#include "int21.h"
#include "start.h"

// DOS takes either slash in every file call, and a drive prefix such as
// "C:" ends the folder part.
const char pathseps[] = "\\/:";

// DOS buffers on its own; 32000-byte blocks go straight through.
unsigned sysbufsize = 0;

// DOS cannot tell which file a handle has open, and has no links: a file
// is its canonical full name. So the layer records that name for every
// handle it opens, and two handles are one file when their names match.
enum { NAMES = 4, NAMELEN = 128 };
static struct {
	int h;
	char name[NAMELEN];
} names[NAMES] = {{-1, {0}}, {-1, {0}}, {-1, {0}}, {-1, {0}}};

// The output between syscreate and sysdrop or syskeep: a handle of the
// layer's own, the path it was opened by and that path's canonical name.
static struct {
	int h;
	int fresh; // created by this run and not cut since: empty, and ours
	char path[NAMELEN];
	char name[NAMELEN];
} out = {-1, 0, {0}, {0}};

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

// Records the canonical name of the file open as h; -1 when there is no
// room, so that no handle goes without a name to compare.
static int remember(int h, const char *path)
{
	for (int i = 0; i < NAMES; i++)
		if (names[i].h < 0) {
			names[i].h = h;
			fullname(path, names[i].name);
			return 0;
		}
	return -1;
}

static const char *nameof(int h)
{
	for (int i = 0; i < NAMES; i++)
		if (names[i].h == h)
			return names[i].name;
	return 0;
}

// A character device (CON, NUL, AUX...) rather than a file on a disk.
static int isdevice(u16 h)
{
	u16 info;

	return dosdevinfo(h, &info) || (info & 0x80);
}

int sysopen(const char *path)
{
	u16 h;

	// Read access; deny-none sharing exists from DOS 3.0 on.
	if (dosopen(path, dosmajor >= 3 ? 0x40 : 0, &h))
		return -1;
	// Nothing is read from a device: CON would wait for the keyboard.
	if (isdevice(h) || remember(h, path) < 0) {
		dosclose(h);
		return -1;
	}
	return h;
}

// The running program's own file, which DOS lets a program overwrite.
static int isself(const char *path)
{
	char a[NAMELEN], b[NAMELEN];

	if (!self[0])
		return 0;
	fullname(path, a);
	fullname(self, b);
	return samename(a, b);
}

// Opens an existing file for writing as it stands, or creates a missing
// one; nothing is cut. From DOS 3.0 on the create fails on a name that
// appeared meanwhile rather than cutting it.
static u16 openfile(const char *path, u16 *h, int *made)
{
	u16 err = dosopen(path, dosmajor >= 3 ? 0x41 : 1, h);

	*made = err == 2;
	if (err != 2)
		return err;
	return dosmajor >= 3 ? doscreatenew(path, h) : doscreate(path, h);
}

int syscreate(const char *path)
{
	u16 h, dup;
	unsigned n = 0;
	int made;

	while (path[n])
		if (++n == NAMELEN)
			return OUTBAD;
	// A folder fails the open; a device opens, but is no file to write.
	if (isself(path) || openfile(path, &h, &made))
		return OUTBAD;
	if (isdevice(h) || remember(h, path) < 0 || dosdup(h, &dup)) {
		sysclose(h);
		if (made) // this run's own, and empty
			dosdelete(path);
		return OUTBAD;
	}
	out.h = dup;
	out.fresh = made;
	for (unsigned i = 0; i <= n; i++)
		out.path[i] = path[i];
	fullname(path, out.name);
	return h;
}

// A write of 0 bytes cuts the file at the position.
int syscut(int h)
{
	u16 n;

	if (sysseek(h, 0) || doswrite((u16)h, "", 0, &n))
		return -1;
	out.fresh = 0;
	return 0;
}

// Closes the layer's own handle on the output.
static void letgo(void)
{
	if (out.h >= 0)
		dosclose((u16)out.h);
	out.h = -1;
	out.fresh = 0;
}

// A file this run created and never cut is empty and its own: it goes.
void syskeep(void)
{
	if (out.fresh)
		sysdrop();
	else
		letgo();
}

// The name is deleted only while it is still the file that was emptied.
void sysdrop(void)
{
	char buf[NAMELEN];

	if (out.h < 0)
		return;
	syscut(out.h);
	letgo();
	fullname(out.path, buf);
	if (samename(buf, out.name))
		dosdelete(out.path);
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

int syssame(int a, int b)
{
	const char *x = nameof(a), *y = nameof(b);

	return x && y && samename(x, y);
}

// DOS cannot name the file behind a handle, so a redirection of standard
// output to the output file goes unnoticed here.
int sysisout(int h)
{
	(void)h;
	return 0;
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
