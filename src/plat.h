// The operating system as the tool sees it: files by handle, messages, the
// heap and the program's own path. Each platform has one implementation,
// chosen by the build; the rest of the tool calls nothing else. Handles are
// small non-negative integers; -1 (or another negative value) is none.
#ifndef PLAT_H
#define PLAT_H

#include <stdint.h>

// Characters that end a folder name in this platform's paths: "/" on
// POSIX; "\\/:" on DOS and Windows, where a drive prefix such as "C:" ends
// the folder part too.
extern const char pathseps[];

// Size of a write stream's own buffer, a power of two; 0 writes straight
// through.
extern unsigned sysbufsize;

// An existing plain file, opened read-only without waiting, at offset 0:
// a handle, or -1. Anything else (missing, a folder, a device, a FIFO, a
// socket, no access) is -1, and nothing is read from it. A file already
// open elsewhere for reading opens again.
int sysopen(const char *path);

// What syscreate answers instead of a handle.
enum { OUTBAD = -1, OUTBUSY = -2 };

// The output, opened for writing at offset 0 without changing it: created
// with the ordinary permissions when missing (through a dangling link, its
// target), otherwise opened as it stands, so an existing file keeps its
// attributes and a link keeps pointing where it did. The platform checks
// the opened file itself and answers:
// - OUTBAD when it is not a plain file (a folder, a device, a FIFO), cannot
//   be opened for writing, or is the running program's own file;
// - OUTBUSY when another run is writing it, as far as the platform can
//   tell: POSIX takes an exclusive lock (a file system without locks is
//   written unlocked), Windows opens it unshared, DOS cannot tell. That
//   run's file is left alone.
// Either way nothing was changed. On success the platform keeps a handle
// of its own on the file, so that sysdrop reaches it after the caller's
// handle is closed; where there are signals, one that ends the run drops
// the output first, from the moment the file was created or cut.
int syscreate(const char *path);
// Cuts the file open as h to length 0; 0, or -1.
int syscut(int h);
// Abandons the output of the last syscreate: cuts it to length 0 through
// the platform's own handle, then removes the name only while it still
// names that very file and is no link: a link is kept, its target left
// empty. Nothing reached by name is ever cut or written.
void sysdrop(void);
// Lets go of the output of the last syscreate, complete or refused: the
// platform closes its own handle (and any lock with it) and stops guarding
// the file. An existing file stays as it stands; one that syscreate itself
// created and that was never cut since is removed, being empty and this
// run's own. A syscreate that fails removes such a file itself.
void syskeep(void);

// Reads up to n bytes: the count, which may be short and is continued by
// the next call; 0 at the end; -1 on an error.
long sysread(int h, void *buf, unsigned n);
// Writes up to n bytes: the count, which may be short; -1 on an error.
long syswrite(int h, const void *buf, unsigned n);
int sysseek(int h, uint32_t off); // to an absolute offset: 0, or -1
// The length of the file open as h: 0, -1 when it cannot be measured, 1
// when it is 2^32 bytes or more (*len then unset). The position may move
// (DOS measures by seeking to the end and reading a byte there): the
// caller seeks before reading.
int syslength(int h, uint32_t *len);
int sysclose(int h); // 0, or -1; the handle is gone either way
// A hint that the file open as h is about to receive n bytes, so the file
// system can place them at once; it never changes the file's length, and
// failing is harmless.
void sysreserve(int h, uint32_t n);
// Moves up to n bytes from the position of the file open as in to the
// position of the file open as out inside the system, without passing
// through the program's memory; both positions advance by the count it
// answers. It never reports a fault: whatever it leaves is copied through
// the work buffer, which meets any real fault and reports it. 0 where the
// platform has no such copy. A write stream's buffer must be empty first.
uint32_t syscopy(int in, int out, uint32_t n);

// 1 when handles a and b have the same file open, by whatever names,
// letter case or links they were reached; 0 when not; -1 when it cannot
// be told, which the caller must take as a refusal.
int syssame(int a, int b);
// 1 when standard output goes to the file open as h, so that a message
// would be written into it; 0 when not, or where the platform cannot name
// the file behind a handle at all (DOS); -1 when it cannot be told, which
// the caller must take as a refusal.
int sysisout(int h);

// One message on standard output, in text mode (CR LF where the platform
// wants it); a message that cannot be written is lost quietly and never
// ends the run.
void sysout(const char *msg);
// The same on standard error, for the one message that must not go to
// standard output: that standard output goes into an input.
void syserr(const char *msg);
void *sysalloc(unsigned n); // 0 when there is no room
// Callers free blocks in the reverse order they took them: the DOS heap
// is a stack.
void sysfree(void *p);

// The path of the running program itself; argv0 where nothing better exists
// (empty on DOS before 3.0, which yields the bare data file name); 0 where
// it cannot be found, and the run then has no data file.
const char *sysself(const char *argv0);

#endif
