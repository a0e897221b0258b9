// The operating system as the tool sees it: files by handle, messages, the
// heap and the program's own path. Each platform has one implementation,
// chosen by the build; the rest of the tool calls nothing else.
#ifndef PLAT_H
#define PLAT_H

#include <stdint.h>

// Characters that end a folder name in this platform's paths.
extern const char pathseps[];

// Size of a write stream's own buffer; 0 writes straight through.
extern unsigned sysbufsize;

// An existing plain file, opened read-only without waiting: a handle, or
// -1. Anything else (missing, a folder, a device, a FIFO, a socket, no
// access) is -1, and nothing is read from it.
int sysopen(const char *path);

// What syscreate answers instead of a handle.
enum { OUTBAD = -1, OUTBUSY = -2 };

// The output, opened for writing without changing it: created with the
// ordinary permissions when missing, otherwise opened as it stands, so an
// existing file keeps its attributes and links keep pointing where they
// did. The platform checks the opened file itself: OUTBAD when it is not
// a plain file (a folder, a device, a FIFO), cannot be written, or is the
// running program; OUTBUSY when another run is writing it, and that run's
// file is left alone. On success the platform keeps a handle of its own
// on the file, so that sysdrop can reach it after the caller's handle is
// closed, and a signal that ends the run (where there are signals) drops
// the output first.
int syscreate(const char *path);
// Cuts the file open as h to length 0; 0, or -1.
int syscut(int h);
// Abandons the output of the last syscreate: cuts it to length 0 through
// the platform's own handle, then removes the name only while it still
// names that very file and is no link; a link is kept and its target is
// left empty. Nothing reached by name is ever cut or written.
void sysdrop(void);
// The output of the last syscreate is complete: the platform lets go of
// its own handle (and of any lock with it) and stops guarding the file.
void syskeep(void);

long sysread(int h, void *buf, unsigned n);        // count, 0 at the end, -1
long syswrite(int h, const void *buf, unsigned n); // count or -1
int sysseek(int h, uint32_t off);                  // 0, or -1
// The length of the file open as h; the position is kept. 0, -1 when it
// cannot be measured, 1 when it is 2^32 bytes or more.
int syslength(int h, uint32_t *len);
int sysclose(int h); // 0, or -1; the handle is gone either way
// A hint that the file open as h is about to receive n bytes, so the file
// system can place them at once; failing is harmless.
void sysreserve(int h, uint32_t n);
// Moves up to n bytes from the position of the file open as in to the
// position of the file open as out inside the system, without passing
// through the program's memory; both positions advance by the count it
// answers. It never reports a fault: whatever it leaves is copied through
// the work buffer, which meets any real fault and reports it. 0 where the
// platform has no such copy. A write stream's buffer must be empty first.
uint32_t syscopy(int in, int out, uint32_t n);

// 1 when handles a and b have the same file open, by whatever names.
int syssame(int a, int b);
// 1 when standard output goes to the file open as h.
int sysisout(int h);

void sysout(const char *msg); // one message on standard output, text mode
void *sysalloc(unsigned n);   // 0 when there is no room
void sysfree(void *p);

// The path of the running program itself; argv0 where nothing better exists.
const char *sysself(const char *argv0);

#endif
