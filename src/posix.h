// What the POSIX layer (src/posix.cpp) needs from the system under it,
// for the signal guard: src/linux.cpp on Linux, src/bare.cpp on a system
// that offers POSIX alone; and what it offers them in turn. Only those
// files include this.
#ifndef POSIX_H
#define POSIX_H

#include <signal.h>
#include <sys/stat.h>

// For the big buffers, of which a run touches the first page at most: on
// ELF systems they go after every other zeroed variable (the link sorts
// .bss by name), so that the small ones a run touches, the C library's
// among them, share as few pages as can be; by rank, those every run
// writes (1, 2) first, so that the first starts on the small ones' page.
#ifdef __ELF__
#define BIG(rank) __attribute__((section(".bss.~" #rank)))
#else
#define BIG(rank)
#endif

// Blocks every signal whose default ends the process here, faults and
// all, that the system lets a process block; *old gets the mask as it
// was, whole.
void blockends(sigset_t *old);
// Puts back a mask that blockends saved, exactly as it was.
void setmask(const sigset_t *mask);
// A signal that blockends holds back, is pending, and would end the run
// once let through: neither blocked in caller (the mask blockends saved)
// nor ignored; 0 when there is none. One found ignored is discarded.
int pendingend(const sigset_t *caller);
// Sends sig again to the calling thread, once its default is back. Safe
// inside a signal handler.
void resend(int sig);

// A file's status as the layer uses it: st_dev, st_ino, st_mode and
// st_size filled in, the rest zero. By handle, or by name with its last
// link followed or not. 0, or -1 with errno set.
int fdstat(int h, struct stat *st);
int namestat(const char *path, int follow, struct stat *st);

// From the POSIX layer: between copy pieces, answers a signal that would
// have ended the run and has been waiting: the output goes, and the run
// dies of the signal. Returns only when none is waiting.
void sigcheck(void);
// The file that path names, its symbolic links followed one by one, each
// relative target read against the folder of the link that holds it: the
// folder of the answer is the real file's own, not a link's. 0 when a link
// cannot be read, there are too many, or the file is not there.
const char *linkfree(const char *path);

#endif
