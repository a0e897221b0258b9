// The platform on Windows: Win32 file handles, no C library calls, so the
// program is one file that needs only KERNEL32.
#include <windows.h>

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

int sysopen(const char *path)
{
	return slot(CreateFileA(path, GENERIC_READ,
				FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
				0, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0));
}

// Opened and then cut, rather than created anew, so that an existing file
// keeps its attributes.
int syscreate(const char *path)
{
	HANDLE f = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, 0,
			       OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, 0);
	if (f != INVALID_HANDLE_VALUE && !SetEndOfFile(f)) {
		CloseHandle(f);
		return -1;
	}
	return slot(f);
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

void sysreserve(int h, uint32_t n)
{
	(void)h;
	(void)n;
}

// Every byte goes through the work buffer and the stream's own.
uint32_t syscopy(int in, int out, uint32_t n)
{
	(void)in;
	(void)out;
	(void)n;
	return 0;
}

// One file is one volume serial number and file index, whatever name,
// letter case, slash or hard link reaches it.
static int sameid(const char *path, HANDLE g)
{
	BY_HANDLE_FILE_INFORMATION a, b;
	HANDLE f = CreateFileA(path, 0,
			       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
			       0, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, 0);

	if (f == INVALID_HANDLE_VALUE)
		return 0;
	int same = GetFileInformationByHandle(f, &a) &&
		   GetFileInformationByHandle(g, &b) &&
		   a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
		   a.nFileIndexHigh == b.nFileIndexHigh &&
		   a.nFileIndexLow == b.nFileIndexLow;
	CloseHandle(f);
	return same;
}

int syssame(const char *path, int h)
{
	return sameid(path, get(h));
}

int sysisout(const char *path)
{
	HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);

	return out && out != INVALID_HANDLE_VALUE &&
	       GetFileType(out) == FILE_TYPE_DISK && sameid(path, out);
}

// DeleteFileA removes plain files only: a folder or a device stays.
void sysdrop(const char *path)
{
	DWORD a = GetFileAttributesA(path);

	if (a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY))
		DeleteFileA(path);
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
	static char self[32768];
	DWORD n = GetModuleFileNameA(0, self, sizeof self);

	return n > 0 && n < sizeof self ? self : argv0;
}
