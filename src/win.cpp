// The platform on Windows: Win32 file handles, no C library calls, so the
// program is one file that needs only KERNEL32.
#include <windows.h>

#include "path.h"
#include "plat.h"

// Both slashes separate folders, and a drive prefix such as C: ends the
// folder part.
const char pathseps[] = "\\/:";

unsigned sysbufsize = 1u << 17;

// The C runtime would expand wildcards in the arguments; a path is a path.
extern "C" {
int _dowildcard = 0;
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
static int plain(HANDLE f)
{
	BY_HANDLE_FILE_INFORMATION i;

	return GetFileType(f) == FILE_TYPE_DISK &&
	       GetFileInformationByHandle(f, &i) &&
	       !(i.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

int sysopen(const char *path)
{
	HANDLE f = CreateFileA(path, GENERIC_READ, ALLSHARE, 0, OPEN_EXISTING,
			       FILE_ATTRIBUTE_NORMAL, 0);

	if (f != INVALID_HANDLE_VALUE && !plain(f)) {
		CloseHandle(f);
		return -1;
	}
	return slot(f);
}

// One file is one volume serial number and file index, whatever name,
// letter case, slash or link reaches it.
static int sameid(HANDLE f, HANDLE g)
{
	BY_HANDLE_FILE_INFORMATION a, b;

	return GetFileInformationByHandle(f, &a) &&
	       GetFileInformationByHandle(g, &b) &&
	       a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
	       a.nFileIndexHigh == b.nFileIndexHigh &&
	       a.nFileIndexLow == b.nFileIndexLow;
}

// Opens a name only to look at it: without data access no other opener's
// sharing stands in the way, and nothing can be read or changed. Folders
// open too; flags may add FILE_FLAG_OPEN_REPARSE_POINT.
static HANDLE look(const char *path, DWORD flags)
{
	return CreateFileA(path, 0, ALLSHARE, 0, OPEN_EXISTING,
			   FILE_FLAG_BACKUP_SEMANTICS | flags, 0);
}

// 1 when path names the file open as g.
static int names(const char *path, HANDLE g)
{
	HANDLE f = look(path, 0);

	if (f == INVALID_HANDLE_VALUE)
		return 0;
	int same = sameid(f, g);
	CloseHandle(f);
	return same;
}

static char self[32768];

// The running program's own file, by its full path; 0 when unknown.
static const char *selfpath(void)
{
	DWORD n = GetModuleFileNameA(0, self, sizeof self);

	return n > 0 && n < sizeof self ? self : 0;
}

static int isself(HANDLE g)
{
	const char *p = selfpath();

	return p && names(p, g);
}

// The output of the last syscreate: a handle of our own, so that sysdrop
// reaches the file after the caller's handle is closed, and its name.
static HANDLE own;
static int fresh; // created by this run and not cut since: empty, and ours
static char outname[32768];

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
static int keep(HANDLE f, const char *path)
{
	HANDLE me = GetCurrentProcess();
	unsigned n = 0;

	while (path[n] && n < sizeof outname - 1)
		n++;
	if (path[n] || !plain(f) || isself(f) ||
	    !DuplicateHandle(me, f, me, &own, 0, FALSE, DUPLICATE_SAME_ACCESS))
		return -1;
	__builtin_memcpy(outname, path, n + 1);
	return 0;
}

// No sharing at all: while this run holds the file, no other run can
// open it, and nothing else can write to it. Opened as it stands, not cut,
// so an existing file keeps its attributes until it is judged.
int syscreate(const char *path)
{
	HANDLE f = CreateFileA(path, GENERIC_WRITE | DELETE, 0, 0, OPEN_ALWAYS,
			       FILE_ATTRIBUTE_NORMAL, 0);

	if (f == INVALID_HANDLE_VALUE)
		return GetLastError() == ERROR_SHARING_VIOLATION ? refused(path)
								 : OUTBAD;
	int made = GetLastError() != ERROR_ALREADY_EXISTS;
	if (keep(f, path) < 0) {
		if (made) // this run's own, and empty
			gone(f);
		CloseHandle(f);
		return OUTBAD;
	}
	fresh = made;
	int h = slot(f);
	if (h < 0)
		syskeep();
	return h;
}

static int cut(HANDLE f)
{
	LARGE_INTEGER zero;

	zero.QuadPart = 0;
	return SetFilePointerEx(f, zero, 0, FILE_BEGIN) && SetEndOfFile(f) ? 0
									     : -1;
}

int syscut(int h)
{
	if (cut(get(h)) < 0)
		return -1;
	fresh = 0;
	return 0;
}

long sysread(int h, void *buf, unsigned n)
{
	DWORD got;

	return ReadFile(get(h), buf, n, &got, 0) ? (long)got : -1;
}

long syswrite(int h, const void *buf, unsigned n)
{
	DWORD put;

	return WriteFile(get(h), buf, n, &put, 0) ? (long)put : -1;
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

int sysisout(int h)
{
	HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);

	return out && out != INVALID_HANDLE_VALUE &&
	       GetFileType(out) == FILE_TYPE_DISK && sameid(out, get(h));
}

static char dir[sizeof outname + 2], where[sizeof dir];

// Where the file open as f really is, after every link: "\\?\Z:\...".
static int final(HANDLE f, char *buf)
{
	DWORD n = GetFinalPathNameByHandleA(f, buf, sizeof dir, 0);

	return n > 0 && n < sizeof dir ? (int)n : 0;
}

// The output's folder, as a name that opens it ("." for none, "Z:." for
// the current folder of a drive), and where that folder really is.
static int folder(unsigned last)
{
	__builtin_memcpy(dir, outname, last);
	if (last == 0 || outname[last - 1] == ':')
		dir[last++] = '.';
	dir[last] = 0;
	HANDLE d = look(dir, 0);
	if (d == INVALID_HANDLE_VALUE)
		return 0;
	int n = final(d, dir);
	CloseHandle(d);
	return n;
}

// 1 when the output's name is the own entry of the file open as f, not a
// link to it. Windows opens a link itself as a reparse point, but wine
// follows links even then; in both, a handle's final path must be the
// name's own folder followed by the name's last part.
static int ownentry(HANDLE f)
{
	uint32_t i, last = pathbase(outname, pathseps, &i);

	while (outname[i]) // a name may run past the scan's limit
		i++;
	int n = folder(last);
	if (n == 0 || n + 1 + (i - last) >= sizeof dir)
		return 0;
	if (dir[n - 1] != '\\')
		dir[n++] = '\\';
	__builtin_memcpy(dir + n, outname + last, i - last + 1);
	return final(f, where) && lstrcmpiA(dir, where) == 0;
}

// The file is emptied through our own handle first, so no partial bytes
// survive whatever stands at its name; the name goes only while it still
// names this file itself. Deleted through the handle, so what goes is
// this file, when its last handle closes, not what a name reaches then.
void sysdrop(void)
{
	if (!own)
		return;
	cut(own);
	HANDLE f = look(outname, FILE_FLAG_OPEN_REPARSE_POINT);
	if (f != INVALID_HANDLE_VALUE) {
		if (sameid(f, own) && ownentry(f))
			gone(own);
		CloseHandle(f);
	}
	letgo();
}

// A file this run created and never cut is empty and its own: it goes.
void syskeep(void)
{
	if (fresh)
		sysdrop();
	else
		letgo();
}

static void put(HANDLE out, const char *s, DWORD n)
{
	DWORD done;

	while (n && WriteFile(out, s, n, &done, 0) && done) {
		s += done;
		n -= done;
	}
}

// Text mode: each newline leaves as CR LF.
void sysout(const char *msg)
{
	HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
	const char *p = msg;

	for (;; p++)
		if (*p == '\n' || !*p) {
			put(out, msg, (DWORD)(p - msg));
			if (!*p)
				return;
			put(out, "\r\n", 2);
			msg = p + 1;
		}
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
// program's full path.
const char *sysself(const char *argv0)
{
	const char *p = selfpath();

	return p ? p : argv0;
}
