// The platform on Windows: Win32 file handles and the wide (UTF-16) API,
// so that any name the file system allows works, whatever the code pages.
// The C runtime (msvcrt.dll, beside KERNEL32) only starts the program and
// splits its command line; nothing here calls it. The core takes 8-bit
// names: the arguments become UTF-8 once, at start-up, and each name turns
// back into UTF-16 at the call that opens it. The path rules split only on
// ASCII characters, which never occur inside a UTF-8 sequence.
#include <windows.h>

#include "names.h"
#include "path.h"
#include "plat.h"
#include "sizes.h"

#define MSG(name, text) static const char msg_##name[] = text;
#include "messages.def"
#undef MSG

// Both slashes separate folders, and a drive prefix such as C: ends the
// folder part.
const char pathseps[] = DOSSEPS;

unsigned sysbufsize = 1u << 17;

// The C runtime would expand wildcards in the arguments; a path is a path.
extern "C" {
int _dowildcard = 0;
}

// The longest name Windows opens, in UTF-16 units, with its zero.
enum { WMAX = 32768 };

// How a UTF-8 sequence of 1 + more bytes starts, and what its first byte
// keeps of the character.
static const unsigned char lead[] = {0, 0xC0, 0xE0, 0xF0};
static const unsigned char keeps[] = {0x7F, 0x1F, 0x0F, 0x07};

// UTF-16 as UTF-8. A surrogate that is not half of a pair, which a name
// may hold, is written as if it were a character of its own, so that every
// name comes back exactly. Needs 3 bytes a unit at most, and the zero.
static uint32_t narrow(const wchar_t *w, char *s)
{
	char *p = s;

	for (; *w; w++) {
		uint32_t c = (uint16_t)*w;
		if (c >= 0xD800 && c < 0xDC00 && w[1] >= 0xDC00 && w[1] < 0xE000)
			c = 0x10000 + ((c - 0xD800) << 10) + ((uint16_t)*++w - 0xDC00);
		int more = c < 0x80 ? 0 : c < 0x800 ? 1 : c < 0x10000 ? 2 : 3;
		*p++ = (char)(lead[more] | (c >> (6 * more)));
		while (more--)
			*p++ = (char)(0x80 | ((c >> (6 * more)) & 0x3F));
	}
	*p = 0;
	return (uint32_t)(p - s);
}

// The first n bytes of s (fewer if a zero comes first) as UTF-16 into w,
// which holds cap units: the count of units, or -1 when s is no UTF-8 (a
// name cut inside a character, say) or does not fit. Never a name that s
// does not spell.
static int widen(const char *s, uint32_t n, wchar_t *w, uint32_t cap)
{
	static const uint32_t least[] = {0, 0x80, 0x800, 0x10000};
	const unsigned char *p = (const unsigned char *)s;
	uint32_t i = 0, k = 0;

	while (i < n && p[i]) {
		uint32_t c = p[i++];
		// 4: a byte that starts no sequence.
		uint32_t more = c < 0x80 ? 0 : c < 0xC2 ? 4 : c < 0xE0 ? 1
			      : c < 0xF0 ? 2 : c < 0xF5 ? 3 : 4;
		if (more > 3 || more > n - i)
			return -1;
		c &= keeps[more];
		for (uint32_t end = i + more; i < end; i++) {
			if ((p[i] & 0xC0) != 0x80)
				return -1;
			c = c << 6 | (p[i] & 0x3F);
		}
		if (c < least[more] || c > 0x10FFFF || k + 2 >= cap)
			return -1;
		if (c >= 0x10000) {
			w[k++] = (wchar_t)(0xD800 + ((c - 0x10000) >> 10));
			c = 0xDC00 + (c & 0x3FF);
		}
		w[k++] = (wchar_t)c;
	}
	w[k] = 0;
	return (int)k;
}

// A name as the wide calls take it, in the layer's own buffer that the
// next call reuses; 0 when it cannot be one.
static const wchar_t *wide(const char *path)
{
	static wchar_t w[WMAX];

	return widen(path, 0xFFFFFFFFu, w, WMAX) < 0 ? 0 : w;
}

// Every name is opened here, as UTF-16.
static HANDLE openname(const char *path, DWORD access, DWORD share,
		       DWORD how, DWORD flags)
{
	const wchar_t *w = wide(path);

	if (!w) {
		SetLastError(ERROR_INVALID_NAME);
		return INVALID_HANDLE_VALUE;
	}
	return CreateFileW(w, access, share, 0, how, flags, 0);
}

// The core counts handles as small integers.
enum { SLOTS = 8 };
static HANDLE slots[SLOTS];

static int slot(HANDLE f)
{
	if (f == INVALID_HANDLE_VALUE)
		return -1;
	for (int i = 0; i < SLOTS; i++)
		if (!slots[i]) {
			slots[i] = f;
			return i;
		}
	CloseHandle(f);
	return -1;
}

static HANDLE get(int h)
{
	return h >= 0 && h < SLOTS && slots[h] ? slots[h] : INVALID_HANDLE_VALUE;
}

// Every other opener may read, write or delete alongside: an input only
// needs its bytes to stay readable.
static const DWORD ALLSHARE = FILE_SHARE_READ | FILE_SHARE_WRITE |
			      FILE_SHARE_DELETE;

// A file on a disk, not a device (CON, AUX, COM1, NUL), a pipe or a
// folder. Opening a device returns at once; reading it may wait forever.
static int diskfile(HANDLE f)
{
	BY_HANDLE_FILE_INFORMATION i;

	return GetFileType(f) == FILE_TYPE_DISK &&
	       GetFileInformationByHandle(f, &i) &&
	       !(i.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

int sysopen(const char *path)
{
	HANDLE f = openname(path, GENERIC_READ, ALLSHARE, OPEN_EXISTING,
			    FILE_ATTRIBUTE_NORMAL);

	if (f != INVALID_HANDLE_VALUE && !diskfile(f)) {
		CloseHandle(f);
		return -1;
	}
	return slot(f);
}

// One file is one volume serial number and file index, whatever name,
// letter case, slash or link reaches it.
// 1 when f and g are the same file, 0 when not, -1 when it cannot be told.
static int sameid(HANDLE f, HANDLE g)
{
	BY_HANDLE_FILE_INFORMATION a, b;

	if (!GetFileInformationByHandle(f, &a) || !GetFileInformationByHandle(g, &b))
		return -1;
	return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
	       a.nFileIndexHigh == b.nFileIndexHigh &&
	       a.nFileIndexLow == b.nFileIndexLow;
}

// Opens a name only to look at it: without data access no other opener's
// sharing stands in the way, and nothing can be read or changed. Folders
// open too; flags may add FILE_FLAG_OPEN_REPARSE_POINT.
static HANDLE look(const char *path, DWORD flags)
{
	return openname(path, 0, ALLSHARE, OPEN_EXISTING,
			FILE_FLAG_BACKUP_SEMANTICS | flags);
}

// The running program's own file, by its full path in UTF-8; 0 when
// unknown. Windows gives it in UTF-16, in a buffer that must be big enough:
// a long path is asked again with a bigger one.
static char *self;

static const char *selfpath(void)
{
	HANDLE heap = GetProcessHeap();

	for (DWORD size = 512; !self && size <= WMAX; size *= 2) {
		wchar_t *w = (wchar_t *)HeapAlloc(heap, 0, size * sizeof *w);
		DWORD n = w ? GetModuleFileNameW(0, w, size) : 0;
		if (n > 0 && n < size &&
		    (self = (char *)HeapAlloc(heap, 0, 3 * n + 1)))
			narrow(w, self);
		if (w)
			HeapFree(heap, 0, w);
		if (n == 0 || n < size) // no room, or no name, or done
			break;
	}
	return self;
}

static int isself(HANDLE g)
{
	const char *p = selfpath();
	HANDLE f = p ? look(p, 0) : INVALID_HANDLE_VALUE;

	if (f == INVALID_HANDLE_VALUE)
		return 0;
	int same = sameid(f, g) != 0; // a file that cannot be told is taken for it
	CloseHandle(f);
	return same;
}

// The output of the last syscreate: a handle of our own, so that sysdrop
// reaches the file after the caller's handle is closed, and its name.
static HANDLE own;
static int fresh; // created by this run and not cut since: empty, and ours
static int armed; // holds this run's bytes: a console break drops it
static char outname[32768];

// A console break runs in a thread of its own. The output changes hands,
// and is written, only under this lock, so the break and the main thread
// never share the layer's buffers, and once the break has the output no
// byte of the main thread's lands in it.
static CRITICAL_SECTION owner;

// The file open as f goes when its last handle closes.
static void gone(HANDLE f)
{
	FILE_DISPOSITION_INFO d;

	d.DeleteFile = TRUE;
	SetFileInformationByHandle(f, FileDispositionInfo, &d, sizeof d);
}

// Closes the layer's own handle on the output.
static void letgo(void)
{
	if (own)
		CloseHandle(own);
	own = 0;
	fresh = 0;
	armed = 0;
}

// A sharing violation means some other handle has the file open: another
// run, an input, standard output, or this very program.
static int refused(const char *path)
{
	HANDLE f = look(path, 0);
	int bad = f != INVALID_HANDLE_VALUE && isself(f);

	if (f != INVALID_HANDLE_VALUE)
		CloseHandle(f);
	return bad ? OUTBAD : OUTBUSY;
}

// Judges the opened output and keeps a handle of our own and its name.
static int adopt(HANDLE f, const char *path)
{
	HANDLE me = GetCurrentProcess();
	unsigned n = 0;

	while (path[n] && n < sizeof outname - 1)
		n++;
	if (path[n] || !diskfile(f) || isself(f) ||
	    !DuplicateHandle(me, f, me, &own, 0, FALSE, DUPLICATE_SAME_ACCESS))
		return -1;
	__builtin_memcpy(outname, path, n + 1);
	return 0;
}

static void keep(void);

// No sharing at all: while this run holds the file, no other run can
// open it, and nothing else can write to it. Opened as it stands, not cut,
// so an existing file keeps its attributes until it is judged.
static int create(const char *path)
{
	HANDLE f = openname(path, GENERIC_WRITE | DELETE, 0, OPEN_ALWAYS,
			    FILE_ATTRIBUTE_NORMAL);

	if (f == INVALID_HANDLE_VALUE)
		return GetLastError() == ERROR_SHARING_VIOLATION ? refused(path)
								 : OUTBAD;
	int made = GetLastError() != ERROR_ALREADY_EXISTS;
	if (adopt(f, path) < 0) {
		if (made) // this run's own, and empty
			gone(f);
		CloseHandle(f);
		return OUTBAD;
	}
	fresh = armed = made;
	int h = slot(f);
	if (h < 0)
		keep();
	return h;
}

// Locked from before the file can exist, so a break finds a file this
// run created already armed.
int syscreate(const char *path)
{
	EnterCriticalSection(&owner);
	int h = create(path);
	LeaveCriticalSection(&owner);
	return h;
}

static int cut(HANDLE f)
{
	LARGE_INTEGER zero;

	zero.QuadPart = 0;
	return SetFilePointerEx(f, zero, 0, FILE_BEGIN) && SetEndOfFile(f) ? 0
									     : -1;
}

// The cut and the arming at once: a break between them would leave the
// user's file emptied but not ours to drop.
int syscut(int h)
{
	EnterCriticalSection(&owner);
	int r = cut(get(h));
	if (r == 0) {
		fresh = 0;
		armed = own != 0;
	}
	LeaveCriticalSection(&owner);
	return r;
}

long sysread(int h, void *buf, unsigned n)
{
	DWORD got;

	return ReadFile(get(h), buf, n, &got, 0) ? (long)got : -1;
}

// Locked: the layer's two handles share one file pointer, so a write
// beside a break's cut could move where the cut lands or add bytes after
// it, and a file kept behind a link must stay empty.
long syswrite(int h, const void *buf, unsigned n)
{
	DWORD put;

	EnterCriticalSection(&owner);
	BOOL ok = WriteFile(get(h), buf, n, &put, 0);
	LeaveCriticalSection(&owner);
	return ok ? (long)put : -1;
}

static int seek(int h, LONGLONG off, DWORD how, LONGLONG *pos)
{
	LARGE_INTEGER d, p;

	d.QuadPart = off;
	if (!SetFilePointerEx(get(h), d, &p, how))
		return -1;
	*pos = p.QuadPart;
	return 0;
}

int sysseek(int h, uint32_t off)
{
	LONGLONG pos;

	return seek(h, off, FILE_BEGIN, &pos) == 0 && pos == off ? 0 : -1;
}

int syslength(int h, uint32_t *len)
{
	LONGLONG cur, end, back;

	if (seek(h, 0, FILE_CURRENT, &cur) || seek(h, 0, FILE_END, &end) ||
	    seek(h, cur, FILE_BEGIN, &back))
		return -1;
	if (end > 0xFFFFFFFFll)
		return 1;
	*len = (uint32_t)end;
	return 0;
}

int sysclose(int h)
{
	HANDLE f = get(h);

	if (f == INVALID_HANDLE_VALUE)
		return -1;
	slots[h] = 0;
	return CloseHandle(f) ? 0 : -1;
}

int syssame(int a, int b)
{
	return sameid(get(a), get(b));
}

// Wine gives the file that a Unix shell redirected standard output to no
// identity of its own, only a file id without its volume (0). Two ids
// that differ are two files on any volumes; equal ones, without both
// volumes, prove nothing.
static int sameout(HANDLE out, HANDLE f)
{
	FILE_ID_INFO a, b;
	int s = sameid(out, f);

	if (s >= 0)
		return s;
	if (!GetFileInformationByHandleEx(out, FileIdInfo, &a, sizeof a) ||
	    !GetFileInformationByHandleEx(f, FileIdInfo, &b, sizeof b))
		return -1;
	if (__builtin_memcmp(&a.FileId, &b.FileId, sizeof a.FileId))
		return 0;
	return a.VolumeSerialNumber && a.VolumeSerialNumber == b.VolumeSerialNumber ? 1 : -1;
}

// No standard output, or one that is no disk file, takes no message into
// a file; a type or an identity that cannot be had is no answer.
int sysisout(int h)
{
	HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);

	if (!out || out == INVALID_HANDLE_VALUE)
		return 0;
	DWORD type = GetFileType(out);
	if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR)
		return -1;
	return type == FILE_TYPE_DISK ? sameout(out, get(h)) : 0;
}

static char dirname[sizeof outname + 2];
static wchar_t dir[2 * WMAX], where[WMAX];

// Where the file open as f really is, after every link: "\\?\Z:\...".
static int final(HANDLE f, wchar_t *buf)
{
	DWORD n = GetFinalPathNameByHandleW(f, buf, WMAX, 0);

	return n > 0 && n < WMAX ? (int)n : 0;
}

// The output's folder, as a name that opens it ("." for none, "Z:." for
// the current folder of a drive), and where that folder really is.
static int folder(unsigned last)
{
	__builtin_memcpy(dirname, outname, last);
	if (last == 0 || outname[last - 1] == ':')
		dirname[last++] = '.';
	dirname[last] = 0;
	HANDLE d = look(dirname, 0);
	if (d == INVALID_HANDLE_VALUE)
		return 0;
	int n = final(d, dir);
	CloseHandle(d);
	return n;
}

// 1 when the output's name is the own entry of the file open as f, not a
// link to it. Windows opens a link itself as a reparse point, but wine
// follows links even then; in both, a handle's final path must be the
// name's own folder followed by the name's last part. Names compare as
// the file system does, unit by unit without regard to case, not by the
// rules of a language.
static int ownentry(HANDLE f)
{
	uint32_t i, last = pathbase(outname, pathseps, &i);

	while (outname[i]) // a name may run past the scan's limit
		i++;
	int n = folder(last);
	if (n == 0)
		return 0;
	if (dir[n - 1] != '\\')
		dir[n++] = '\\';
	int m = widen(outname + last, i - last, dir + n, sizeof dir / sizeof *dir - n);
	int k = final(f, where);
	return m >= 0 && k &&
	       CompareStringOrdinal(dir, n + m, where, k, TRUE) == CSTR_EQUAL;
}

// The file is emptied through our own handle first, so no partial bytes
// survive whatever stands at its name; the name goes only while it still
// names this file itself. Deleted through the handle, so what goes is
// this file, when its last handle closes, not what a name reaches then.
static void drop(void)
{
	if (!own)
		return;
	cut(own);
	HANDLE f = look(outname, FILE_FLAG_OPEN_REPARSE_POINT);
	if (f != INVALID_HANDLE_VALUE) {
		if (sameid(f, own) == 1 && ownentry(f))
			gone(own);
		CloseHandle(f);
	}
}

void sysdrop(void)
{
	EnterCriticalSection(&owner);
	drop();
	letgo();
	LeaveCriticalSection(&owner);
}

// A file this run created and never cut is empty and its own: it goes.
static void keep(void)
{
	if (fresh)
		drop();
	letgo();
}

void syskeep(void)
{
	EnterCriticalSection(&owner);
	keep();
	LeaveCriticalSection(&owner);
}

// Ctrl-C, Ctrl-Break, a closed console window, a logoff or a shutdown.
// FALSE hands the event on to the default handling, which ends the process
// as it would have without us. The lock is never left: the main thread
// must not take the output back, or create it, while the process ends.
static BOOL WINAPI onbreak(DWORD event)
{
	(void)event;
	EnterCriticalSection(&owner);
	if (armed)
		drop();
	return FALSE;
}

static void writeout(HANDLE out, const char *s, DWORD n)
{
	DWORD done;

	while (n && WriteFile(out, s, n, &done, 0) && done) {
		s += done;
		n -= done;
	}
}

// Text mode: each newline leaves as CR LF.
static void text(DWORD which, const char *msg)
{
	HANDLE out = GetStdHandle(which);
	const char *p = msg;

	for (;; p++)
		if (*p == '\n' || !*p) {
			writeout(out, msg, (DWORD)(p - msg));
			if (!*p)
				return;
			writeout(out, "\r\n", 2);
			msg = p + 1;
		}
}

void sysout(const char *msg)
{
	text(STD_OUTPUT_HANDLE, msg);
}

void syserr(const char *msg)
{
	text(STD_ERROR_HANDLE, msg);
}

void *sysalloc(unsigned n)
{
	return HeapAlloc(GetProcessHeap(), 0, n);
}

void sysfree(void *p)
{
	if (p)
		HeapFree(GetProcessHeap(), 0, p);
}

// argv[0] is whatever the caller typed; the module's own name is the
// program's full path. A path longer than the core scans would find the
// data file in some folder above the program's: then argv[0] is all there
// is.
const char *sysself(const char *argv0)
{
	const char *p = selfpath();
	uint32_t n = 0;

	while (p && p[n] && n < PATHMAX)
		n++;
	return p && n < PATHMAX ? p : argv0;
}

int qebmain(int argc, char **argv);

// The arguments as the C runtime splits the wide command line (no
// wildcards expanded), made UTF-8 once for the core, which takes 8-bit
// names. A UTF-8 name is never longer than 3 bytes a UTF-16 unit.
extern "C" int wmain(int argc, wchar_t **wargv)
{
	uint32_t size = (argc + 1) * sizeof(char *);

	InitializeCriticalSection(&owner);
	SetConsoleCtrlHandler(onbreak, TRUE);

	for (int i = 0; i < argc; i++)
		for (const wchar_t *w = wargv[i];; w++) {
			size += 3;
			if (!*w)
				break;
		}
	char **argv = (char **)sysalloc(size);
	if (!argv) {
		sysout(msg_nomem);
		return 1;
	}
	char *p = (char *)(argv + argc + 1);
	for (int i = 0; i < argc; i++) {
		argv[i] = p;
		p += narrow(wargv[i], p) + 1;
	}
	argv[argc] = 0;
	int status = qebmain(argc, argv);
	sysfree(argv);
	return status;
}
