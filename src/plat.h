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

int sysopen(const char *path);   // existing file, read-only: handle or -1
int syscreate(const char *path); // created, or cut to length 0: handle or -1
long sysread(int h, void *buf, unsigned n);        // count, 0 at the end, -1
long syswrite(int h, const void *buf, unsigned n); // count or -1
int sysseek(int h, uint32_t off);                  // 0, or -1
int syslength(int h, uint32_t *len); // 0, -1 failed, 1 beyond 32 bits
int sysclose(int h);                 // 0, or -1
// A hint that the file open as h is about to receive n bytes, so the file
// system can place them at once; failing is harmless.
void sysreserve(int h, uint32_t n);

// 1 when path names the file that handle h has open.
int syssame(const char *path, int h);
// 1 when path names the file that standard output goes to.
int sysisout(const char *path);
// Removes the partial output at path: a plain file is deleted, anything
// else standing there (a folder, a device) is left alone.
void sysdrop(const char *path);

void sysout(const char *msg); // one message on standard output, text mode
void *sysalloc(unsigned n);   // 0 when there is no room
void sysfree(void *p);

// The path of the running program itself; argv0 where nothing better exists.
const char *sysself(const char *argv0);

#endif
