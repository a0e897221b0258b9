// The platform on MS-DOS: file services by handle through INT 21h.
#include "../plat.h"

#include "../names.h"
#include "../sizes.h"

#include "int21.h"
#include "start.h"

// DOS takes either slash in every file call, and a drive prefix such as
// "C:" ends the folder part.
const char pathseps[] = DOSSEPS;

// DOS buffers on its own; 32000-byte blocks go straight through.
unsigned sysbufsize = 0;

// DOS cannot tell which file a handle has open, and has no links: a file
// is its canonical full name. So the layer records that name for every
// handle it opens, and two handles are one file when their names match.
static_assert(NAMELEN >= 128, "a name must hold what AH=60h writes");
static struct {
	int h;
	char name[NAMELEN];
} names[NAMES] = {{-1, {0}}, {-1, {0}}, {-1, {0}}, {-1, {0}}};

// The output between syscreate and sysdrop or syskeep: a handle of the
// layer's own, the caller's, the bytes written through that since the
// cut, the path it was opened by (empty while none is held) and that
// path's canonical name.
static struct {
	int h, w;
	uint32_t written;
	int fresh; // created by this run and not cut since: empty, and ours
	char path[NAMELEN];
	char name[NAMELEN];
} out = {-1, -1, 0, 0, {0}, {0}};

static char upper(char c)
{
	return c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c;
}

static int issep(char c)
{
	for (const char *s = pathseps; *s; s++)
		if (c == *s)
			return 1;
	return 0;
}

// The canonical name where DOS gives one (3.0 on), else the name as DOS
// opens it: in upper case, and each name cut to 8 characters and its
// extension to 3 (before 3.0, F.EXEX opens F.EXE).
static void fullname(const char *path, char *buf)
{
	unsigned i = 0, room = 8, part = 0; // before a letter, name, extension

	if (dosmajor >= 3 && dostruename(path, buf) == 0)
		return;
	for (; *path && i < NAMELEN - 1; path++) {
		char c = *path;
		if (issep(c)) {
			buf[i++] = c;
			room = 8, part = 0;
			continue;
		}
		if (c == '.' && part == 0) { // . and .. are names
			buf[i++] = c;
			continue;
		}
		if (c == '.') {
			if (part == 2)
				continue;
			part = 2, room = 4; // the dot and 3
		}
		part = part ? part : 1;
		if (room) {
			room--;
			buf[i++] = upper(c);
		}
	}
	buf[i] = 0;
}

static int samename(const char *a, const char *b)
{
	for (; upper(*a) == upper(*b); a++, b++)
		if (!*a)
			return 1;
	return 0;
}

// A free slot of names for the handle h, its name to fill; 0 when there
// is none.
static char *slot(int h)
{
	for (int i = 0; i < NAMES; i++)
		if (names[i].h < 0) {
			names[i].h = h;
			return names[i].name;
		}
	return 0;
}

// Records the canonical name of the file open as h; -1 when there is no
// room, so that no handle goes without a name to compare.
static int remember(int h, const char *path)
{
	char *n = slot(h);

	if (!n)
		return -1;
	fullname(path, n);
	return 0;
}

// As remember, from the canonical name itself.
static int keepname(int h, const char *name)
{
	char *n = slot(h);

	if (!n)
		return -1;
	while ((*n++ = *name++))
		;
	return 0;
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

	// Deny-none sharing exists from DOS 3.0 on.
	if (dosopen(path, dosmajor >= 3 ? OPEN_READ | DENY_NONE : OPEN_READ, &h))
		return -1;
	// Nothing is read from a device: CON would wait for the keyboard.
	if (isdevice(h) || remember(h, path) < 0) {
		dosclose(h);
		return -1;
	}
	return h;
}

// Whether a canonical name is the running program's own file, which DOS
// lets a program overwrite.
static int isself(const char *name)
{
	char b[NAMELEN];

	if (!self[0])
		return 0;
	fullname(self, b);
	return samename(name, b);
}

// What tells a file apart without its name: its time, date and length,
// then its first bytes (zeros where it ends).
struct stampbuf {
	u16 time, date;
	uint32_t len;
	char head[NAMELEN - 8];
};

// What stamp answers when DOS keeps no dates on that drive (AX=5700h
// unknown to it, error 1): there is nothing to judge by.
enum { NODATE = 1 };

// The stamp of the file open as h at its start; the position is left at
// the start. 0; NODATE; -1 when any of it could not be read, the first
// bytes too (fewer than the file holds, up to the buffer's size). The
// head is read before the length moves the position.
static int stamp(u16 h, stampbuf *s)
{
	char *p = (char *)s;
	u16 got, err;

	for (unsigned i = 0; i < sizeof *s; i++)
		p[i] = 0;
	if ((err = dostime(h, &s->time, &s->date)))
		return err == 1 ? NODATE : -1;
	if (dosread(h, s->head, sizeof s->head, &got) || syslength(h, &s->len) ||
	    got < (s->len < sizeof s->head ? s->len : sizeof s->head))
		return -1;
	return sysseek(h, 0);
}

// The stamp of the running program's own file, as stamp answers; a
// failed open or close is a failure too.
static int selfstamp(stampbuf *s)
{
	u16 me;

	if (dosopen(self, OPEN_READ | DENY_NONE, &me))
		return -1;
	int r = stamp(me, s);
	return dosclose(me) ? -1 : r;
}

// The running program's own file reached by another name, as the same
// folder through a second drive (SUBST, a network drive) gives: DOS has no
// way to say so, but the two then have one stamp. A stamp that cannot be
// taken counts as a match, so that an output never judged is refused;
// only where DOS keeps no dates is the check not made.
static int iscopy(u16 h)
{
	stampbuf a, b;

	if (!self[0])
		return 0;
	int r = stamp(h, &a);
	if (!r)
		r = selfstamp(&b);
	if (r)
		return r != NODATE;
	for (unsigned i = 0; i < sizeof a; i++)
		if (((char *)&a)[i] != ((char *)&b)[i])
			return 0;
	return 1;
}

// Creates a missing file, or opens an existing one for reading and
// writing as it stands; nothing is cut. From DOS 3.0 on the create comes
// first and fails on a name that exists (ERR_EXISTS) rather than cutting
// it, so one call does for a new output; before, the open comes first and
// the create (which would cut) only where it found no file.
static u16 openfile(const char *path, u16 *h, int *made)
{
	u16 err;

	if (dosmajor >= 3) {
		err = doscreatenew(path, h);
		*made = err == 0;
		return err == ERR_EXISTS ? dosopen(path, OPEN_RDWR | DENY_NONE, h) : err;
	}
	err = dosopen(path, OPEN_RDWR, h);
	*made = err == 2;
	return err == 2 ? doscreate(path, h) : err;
}

// Closes the layer's own handle on the output.
static void letgo(void)
{
	if (out.h >= 0)
		dosclose((u16)out.h);
	out.h = -1;
	out.fresh = 0;
}

int syscreate(const char *path)
{
	u16 h, dup;
	unsigned n = 0;
	int made;

	while (path[n])
		if (++n == NAMELEN)
			return OUTBAD;
	fullname(path, out.name);
	if (isself(out.name))
		return OUTBAD;
	for (unsigned i = 0; i <= n; i++)
		out.path[i] = path[i];
	// A folder fails the open; a device opens, but is no file to write.
	if (openfile(path, &h, &made)) {
		out.path[0] = 0;
		return OUTBAD;
	}
	out.w = h;
	out.fresh = made;
	if (isdevice(h) || (!made && iscopy(h)) || keepname(h, out.name) < 0 ||
	    dosdup(h, &dup)) {
		sysclose(h);
		if (made) // this run's own, and empty
			dosdelete(path);
		letgo();
		out.path[0] = 0;
		return OUTBAD;
	}
	out.h = dup;
	return h;
}

// A write of 0 bytes cuts the file at the position.
int syscut(int h)
{
	u16 n;

	if (sysseek(h, 0) || doswrite((u16)h, "", 0, &n))
		return -1;
	out.fresh = 0;
	out.written = 0;
	return 0;
}

// A file this run created and never cut is empty and its own: it goes.
void syskeep(void)
{
	if (out.fresh)
		sysdrop();
	letgo();
	out.path[0] = 0;
}

// The name is deleted only while it is still the file that was emptied.
void sysdrop(void)
{
	char buf[NAMELEN];

	if (!out.path[0])
		return;
	if (out.h >= 0)
		syscut(out.h);
	letgo();
	fullname(out.path, buf);
	if (samename(buf, out.name))
		dosdelete(out.path);
	out.path[0] = 0;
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
	if (doswrite((u16)h, buf, cap(n), &put))
		return -1;
	if (h == out.w)
		out.written += put;
	return put;
}

int sysseek(int h, uint32_t off)
{
	uint32_t pos;

	return dosseek((u16)h, 0, off, &pos) || pos != off ? -1 : 0;
}

// DOS lengths are 32 bits: a host file of 4 GiB or more under DOSBox
// measures its length modulo 2^32, yet a read at that offset still finds
// bytes. So one byte is read there, after a seek to that offset itself:
// the seek to the end leaves DOSBox at the true end, where nothing is
// found. Finding one means the file is longer. The position is left
// there: the caller seeks on from it.
int syslength(int h, uint32_t *len)
{
	uint32_t end;
	u16 got;
	char c;

	if (dosseek((u16)h, 2, 0, &end) || sysseek(h, end) ||
	    dosread((u16)h, &c, 1, &got))
		return -1;
	if (got)
		return 1;
	*len = end;
	return 0;
}

// The output fails the close when it is not as long as the bytes written
// to it: a host disk under DOSBox counts writes in full that never
// reached the disk, while the length through the handle is true.
int sysclose(int h)
{
	uint32_t end;
	int bad = 0;

	for (int i = 0; i < NAMES; i++)
		if (names[i].h == h)
			names[i].h = -1;
	if (h == out.w) {
		bad = dosseek((u16)h, 2, 0, &end) || end != out.written;
		out.w = -1;
	}
	return dosclose((u16)h) || bad ? -1 : 0;
}

int syssame(int a, int b)
{
	const char *x = nameof(a), *y = nameof(b);

	return x && y && samename(x, y);
}

// DOS cannot name the file behind a handle, so a redirection of standard
// output to the output file or to an input goes unnoticed here.
int sysisout(int h)
{
	(void)h;
	return 0;
}

// Text mode: each newline leaves as CR LF, a message in one write (the
// tool's all fit one buffer).
static void text(u16 h, const char *msg)
{
	char buf[NAMELEN];
	u16 n = 0;

	for (; *msg; msg++) {
		if (n + 2u > sizeof buf) {
			dosput(buf, n, h);
			n = 0;
		}
		if (*msg == '\n')
			buf[n++] = '\r';
		buf[n++] = *msg;
	}
	dosput(buf, n, h);
}

void sysout(const char *msg)
{
	text(1, msg);
}

// Standard error is handle 2; as sysisout never finds standard output
// going into an input, nothing is said there.
void syserr(const char *msg)
{
	text(2, msg);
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
