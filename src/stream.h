// A buffered binary stream over one platform handle, with three state
// flags; the tool's checks read only whether it failed (FAILBIT or BADBIT).
#ifndef STREAM_H
#define STREAM_H

#include <stdint.h>

enum { EOFBIT = 1, FAILBIT = 2, BADBIT = 4 };
enum { READMODE, WRITEMODE };

struct stream {
	int h;               // platform handle, -1 while closed
	unsigned char state; // EOFBIT | FAILBIT | BADBIT
	char *buf;           // bytes waiting to be written; 0 when unbuffered
	unsigned len;
	unsigned char wantbuf; // a write stream whose buffer is not yet taken
};

void sinit(stream *s);
// Opens an existing file for reading.
void sopen(stream *s, const char *path);
// Takes over a handle the caller opened and checked; the stream closes it.
void sattach(stream *s, int h, int mode);
// Writes out what waits, then closes; either failing sets FAILBIT.
void sclose(stream *s);
unsigned sread(stream *s, void *p, unsigned n);
void swrite(stream *s, const void *p, unsigned n);
// Moves up to n bytes from in to out inside the system, where the
// platform can, after writing out what waits in out's buffer; answers how
// many moved. The rest is the caller's to copy, which meets any fault.
uint32_t scopy(stream *in, stream *out, uint32_t n);
// Hands the handle of a read stream over to the caller, unclosed; the
// stream is closed.
int sdetach(stream *s);
void srewind(stream *s);
int sfailed(const stream *s);
void sdestroy(stream *s);

// Opens s on path for reading and reads one byte: 1 when that failed
// (no such file, not readable, or empty).
int probe(stream *s, const char *path);

#endif
