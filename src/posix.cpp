// The platform on POSIX systems: plain system calls, no stdio.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "plat.h"

const char pathseps[] = "/";

// A power of two: with the buffer flushed only when full, every write
// starts on a page boundary of the output.
unsigned sysbufsize = 1u << 17;

int sysopen(const char *path)
{
	int h;

	do
		h = open(path, O_RDONLY | O_CLOEXEC);
	while (h < 0 && errno == EINTR);
	return h;
}

// The output being written. A signal that ends the run before the output
// is complete removes it, so no cut-off file is left looking finished.
static char made[32768];
static int madeh = -1;
static volatile sig_atomic_t armed;

// Only async-signal-safe calls: this also runs inside the signal handler.
static void drop(const char *path)
{
	struct stat st;

	if (lstat(path, &st) != 0)
		return;
	if (S_ISREG(st.st_mode)) {
		unlink(path);
		return;
	}
	// A link to the file that was cut: keep the link, empty the file.
	if (S_ISLNK(st.st_mode) && stat(path, &st) == 0 && S_ISREG(st.st_mode)) {
		int r = truncate(path, 0);
		(void)r; // best effort: the run is failing already
	}
}

static void onsignal(int sig)
{
	if (armed)
		drop(made);
	signal(sig, SIG_DFL);
	raise(sig);
}

static void guard(void)
{
	static const int sigs[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};
	struct sigaction sa, old;

	memset(&sa, 0, sizeof sa);
	sa.sa_handler = onsignal;
	sigfillset(&sa.sa_mask);
	for (int s : sigs)
		if (sigaction(s, 0, &old) == 0 && old.sa_handler != SIG_IGN)
			sigaction(s, &sa, 0);
	// Past a file size limit a write fails like any other, instead of
	// killing the run with the output half-written.
	signal(SIGXFSZ, SIG_IGN);
}

int syscreate(const char *path)
{
	int h;
	size_t n = strlen(path);

	if (n < sizeof made) {
		memcpy(made, path, n + 1);
		guard();
	}
	do
		h = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
	while (h < 0 && errno == EINTR);
	if (h >= 0 && n < sizeof made) {
		madeh = h;
		armed = 1;
	}
	return h;
}

long sysread(int h, void *buf, unsigned n)
{
	ssize_t r;

	do
		r = read(h, buf, n);
	while (r < 0 && errno == EINTR);
	return r;
}

long syswrite(int h, const void *buf, unsigned n)
{
	ssize_t r;

	do
		r = write(h, buf, n);
	while (r < 0 && errno == EINTR);
	return r;
}

int sysseek(int h, uint32_t off)
{
	return lseek(h, (off_t)off, SEEK_SET) == (off_t)off ? 0 : -1;
}

int syslength(int h, uint32_t *len)
{
	off_t cur = lseek(h, 0, SEEK_CUR);
	if (cur < 0)
		return -1;
	off_t end = lseek(h, 0, SEEK_END);
	if (end < 0 || lseek(h, cur, SEEK_SET) != cur)
		return -1;
	if ((unsigned long long)end > 0xFFFFFFFFull)
		return 1;
	*len = (uint32_t)end;
	return 0;
}

int sysclose(int h)
{
	if (close(h) != 0)
		return -1; // a failed output stays armed until it is dropped
	if (h == madeh) {
		armed = 0;
		madeh = -1;
	}
	return 0;
}

// Reserving the blocks up front spares the file system an allocation per
// page; the size stays as written, so a failed run leaves no padding.
void sysreserve(int h, uint32_t n)
{
	if (n)
		fallocate(h, FALLOC_FL_KEEP_SIZE, 0, (off_t)n);
}

int syssame(const char *path, int h)
{
	struct stat a, b;

	return stat(path, &a) == 0 && fstat(h, &b) == 0 &&
	       a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int sysisout(const char *path)
{
	struct stat st;

	return fstat(1, &st) == 0 && S_ISREG(st.st_mode) && syssame(path, 1);
}

void sysdrop(const char *path)
{
	drop(path);
	armed = 0;
}

void sysout(const char *msg)
{
	size_t n = strlen(msg);

	while (n) {
		ssize_t r = write(1, msg, n);
		if (r < 0 && errno == EINTR)
			continue;
		if (r <= 0)
			return; // nowhere left to say anything
		msg += r;
		n -= (size_t)r;
	}
}

void *sysalloc(unsigned n)
{
	return malloc(n);
}

void sysfree(void *p)
{
	free(p);
}

// The running program's real path, so the data file is found beside it
// however the tool was started: through PATH, a relative path or a link.
const char *sysself(const char *argv0)
{
	static char self[PATH_MAX + 1];
	ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);

	if (n <= 0 || n >= (ssize_t)sizeof self - 1)
		return argv0;
	self[n] = 0;
	return self;
}
