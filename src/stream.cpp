#include "stream.h"

#include "plat.h"

void sinit(stream *s)
{
	s->h = -1;
	s->state = 0;
	s->buf = 0;
	s->len = 0;
	s->wantbuf = 0;
}

void sattach(stream *s, int h, int mode)
{
	if (s->h >= 0) {
		s->state = FAILBIT;
		return;
	}
	s->h = h;
	s->len = 0;
	if (h < 0) {
		s->h = -1;
		s->state = BADBIT;
		return;
	}
	s->state = 0;
	s->wantbuf = mode == WRITEMODE && sysbufsize;
}

void sopen(stream *s, const char *path)
{
	if (s->h >= 0) {
		s->state = FAILBIT;
		return;
	}
	sattach(s, sysopen(path), READMODE);
}

// Hands n bytes to the file, however many calls that takes.
static int writeall(int h, const char *p, unsigned n)
{
	while (n) {
		long r = syswrite(h, p, n);
		if (r <= 0)
			return -1;
		p += r;
		n -= (unsigned)r;
	}
	return 0;
}

static int flush(stream *s)
{
	unsigned n = s->len;

	s->len = 0;
	if (n && writeall(s->h, s->buf, n) < 0) {
		s->state |= BADBIT;
		return -1;
	}
	return 0;
}

void sclose(stream *s)
{
	if (s->h < 0) {
		s->state |= FAILBIT;
		return;
	}
	int bad = (s->state & BADBIT) != 0;
	if (!bad && flush(s) < 0)
		bad = 1;
	if (sysclose(s->h) < 0)
		bad = 1;
	s->h = -1;
	s->wantbuf = 0;
	if (s->buf) {
		sysfree(s->buf);
		s->buf = 0;
	}
	if (bad)
		s->state |= FAILBIT;
	else
		s->state = 0;
}

unsigned sread(stream *s, void *p, unsigned n)
{
	unsigned got = 0;

	if (s->state)
		return 0;
	while (got < n) {
		long r = sysread(s->h, (char *)p + got, n - got);
		if (r <= 0)
			break; // an error counts as the end of the data
		got += (unsigned)r;
	}
	if (got < n)
		s->state |= EOFBIT | FAILBIT;
	return got;
}

void swrite(stream *s, const void *p, unsigned n)
{
	const char *c = (const char *)p;

	if (s->state & (FAILBIT | BADBIT))
		return;
	// The buffer is taken by the first write, once: an output that the
	// system copied whole never needs it. Unbuffered when no buffer can
	// be had: slower, never wrong.
	if (s->wantbuf) {
		s->wantbuf = 0;
		s->buf = (char *)sysalloc(sysbufsize);
	}
	if (!s->buf) {
		if (writeall(s->h, c, n) < 0)
			s->state |= BADBIT;
		return;
	}
	// Writes leave only when the buffer is full, so each one starts at a
	// multiple of the buffer's size in the file.
	while (n) {
		unsigned k = sysbufsize - s->len;
		if (k > n)
			k = n;
		__builtin_memcpy(s->buf + s->len, c, k);
		s->len += k;
		c += k;
		n -= k;
		if (s->len == sysbufsize && flush(s) < 0)
			return;
	}
}

uint32_t scopy(stream *in, stream *out, uint32_t n)
{
	uint32_t done = 0;

	if (in->state || (out->state & (FAILBIT | BADBIT)) || flush(out) < 0)
		return 0;
	while (done < n) {
		uint32_t k = syscopy(in->h, out->h, n - done);
		if (k == 0)
			break;
		done += k;
	}
	return done;
}

int sdetach(stream *s)
{
	int h = s->h;

	sinit(s);
	return h;
}

void srewind(stream *s)
{
	if ((s->state & BADBIT) || s->h < 0 || flush(s) < 0 ||
	    sysseek(s->h, 0) < 0)
		s->state |= FAILBIT;
}

int sfailed(const stream *s)
{
	return (s->state & (FAILBIT | BADBIT)) != 0;
}

void sdestroy(stream *s)
{
	if (s->h >= 0)
		sclose(s);
}

int probe(stream *s, const char *path)
{
	unsigned char r;

	sopen(s, path);
	sread(s, &r, 1);
	return sfailed(s);
}
