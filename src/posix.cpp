// The platform on POSIX systems: plain system calls, no stdio.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/magic.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include "plat.h"

const char pathseps[] = "/";

// A power of two: with the buffer flushed only when full, every write
// starts on a page boundary of the output.
unsigned sysbufsize = 1u << 17;

// Files are opened without waiting, so that a FIFO with no writer cannot
// hang the run. 0 when the file open as h is a plain one, which then
// blocks as usual; *st gets its status.
static int plain(int h, struct stat *st)
{
	if (fstat(h, st) != 0 || !S_ISREG(st->st_mode) ||
	    fcntl(h, F_SETFL, fcntl(h, F_GETFL) & ~O_NONBLOCK) != 0)
		return -1;
	return 0;
}

static int sameinode(const struct stat *a, const struct stat *b)
{
	return a->st_dev == b->st_dev && a->st_ino == b->st_ino;
}

// Anything but a plain file is refused before a byte is read.
int sysopen(const char *path)
{
	int h;
	struct stat st;

	do
		h = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
	while (h < 0 && errno == EINTR);
	if (h >= 0 && plain(h, &st) < 0) {
		close(h);
		return -1;
	}
	return h;
}

// The output being written: its name, and a handle of this layer's own on
// it. Once armed, a signal that ends the run empties and removes it, so no
// cut-off file is left looking finished.
static char made[PATH_MAX];
static int keep = -1;
static int fresh; // created by this run and not cut since: empty, and ours
static volatile sig_atomic_t armed;
static sigset_t held;

// Only async-signal-safe calls: this also runs inside the signal handler.
// The file is emptied through the handle; the name goes only while it
// still names that file and is no link, whatever was put there meanwhile.
static void drop(int h)
{
	struct stat a, b;

	if (h < 0)
		return;
	int r = ftruncate(h, 0);
	(void)r; // best effort: the run is failing already
	if (fstat(h, &a) == 0 && lstat(made, &b) == 0 && S_ISREG(b.st_mode) &&
	    sameinode(&a, &b))
		unlink(made);
}

static void onsignal(int sig)
{
	if (armed)
		drop(keep);
	signal(sig, SIG_DFL);
	raise(sig);
}

// Every catchable signal whose default ends the process, but the faults
// that only a broken program raises. Those already ignored stay ignored.
static void guard(void)
{
	static const int sigs[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGTERM,
				   SIGUSR1, SIGUSR2,   SIGALRM, SIGVTALRM,
				   SIGPROF, SIGXCPU,   SIGPOLL, SIGSTKFLT,
				   SIGPWR,  SIGSYS,    SIGABRT};
	static int done;
	struct sigaction sa, old;

	if (done++)
		return;
	memset(&sa, 0, sizeof sa);
	sa.sa_handler = onsignal;
	sigfillset(&sa.sa_mask);
	sigemptyset(&held);
	for (int s : sigs)
		sigaddset(&held, s);
	for (int s = SIGRTMIN; s <= SIGRTMAX; s++)
		sigaddset(&held, s);
	// One call a signal: set, and put back the few found ignored. They
	// wait meanwhile, and one pending when SIG_IGN returns is discarded.
	sigprocmask(SIG_BLOCK, &held, 0);
	for (int s = 1; s < NSIG; s++)
		if (sigismember(&held, s) == 1 && sigaction(s, &sa, &old) == 0 &&
		    old.sa_handler == SIG_IGN)
			sigaction(s, &old, 0);
	sigprocmask(SIG_UNBLOCK, &held, 0);
}

// Signals wait while the output changes hands, so that a file is never
// cut or created without being armed.
static void hold(void)
{
	sigprocmask(SIG_BLOCK, &held, 0);
}

static void release(void)
{
	sigprocmask(SIG_UNBLOCK, &held, 0);
}

// A new file is known to be this run's own; an existing one is opened as
// it stands. A dangling link is followed, creating its target.
static int openout(const char *path, int *created)
{
	const int fl = O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
	int h = open(path, fl | O_CREAT | O_EXCL, 0666);

	*created = h >= 0;
	if (h < 0 && errno == EEXIST) {
		h = open(path, fl);
		if (h < 0 && errno == ENOENT)
			h = open(path, fl | O_CREAT, 0666);
	}
	return h;
}

enum { AGAIN = 1, TRIES = 8 };

// Checks the opened output: a plain file, and this run's alone. A run
// that held the lock may have removed the file meanwhile: AGAIN then.
static int claim(int h, const char *path)
{
	struct stat st, now;

	if (plain(h, &st) < 0)
		return OUTBAD;
	// Without locks on this file system, go on unlocked.
	if (flock(h, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
		return OUTBUSY;
	if (stat(path, &now) != 0 || !sameinode(&now, &st))
		return AGAIN;
	return 0;
}

int syscreate(const char *path)
{
	size_t n = strlen(path);

	if (n >= sizeof made)
		return OUTBAD;
	memcpy(made, path, n + 1);
	guard();
	// Past a file size limit a write fails like any other, instead of
	// killing the run with the output half-written.
	signal(SIGXFSZ, SIG_IGN);
	for (int i = 0; i < TRIES; i++) {
		int created, h, r;
		hold();
		h = openout(path, &created);
		r = h < 0 ? OUTBAD : claim(h, path);
		if (r == 0 && (keep = fcntl(h, F_DUPFD_CLOEXEC, 3)) < 0)
			r = OUTBAD;
		if (r == 0) {
			armed = fresh = created;
		} else if (h >= 0) {
			// A file this run just made and then refused is its own
			// and empty; one another run holds may be that run's.
			if (created && r == OUTBAD)
				drop(h);
			close(h);
		}
		release();
		if (r != AGAIN)
			return r == 0 ? h : r;
	}
	return OUTBUSY;
}

int syscut(int h)
{
	int r;

	hold();
	do
		r = ftruncate(h, 0);
	while (r != 0 && errno == EINTR);
	if (r == 0 && keep >= 0) {
		armed = 1;
		fresh = 0;
	}
	release();
	return r == 0 ? 0 : -1;
}

void sysdrop(void)
{
	hold();
	drop(keep);
	close(keep);
	keep = -1;
	armed = fresh = 0;
	release();
}

void syskeep(void)
{
	hold();
	if (fresh)
		drop(keep);
	armed = fresh = 0;
	if (keep >= 0)
		close(keep);
	keep = -1;
	release();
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
	return close(h) == 0 ? 0 : -1;
}

// How the output is best filled, decided once per run from what the
// kernel says of its file system. tmpfs copies fastest by copy_file_range
// and would zero the pages a reservation takes, only to have them
// overwritten; xfs and btrfs share the input's blocks where they can,
// which a reservation would only have to give back; elsewhere blocks are
// reserved and pages spliced through a pipe.
enum { PLAIN, MEMORY, SHARING };
static int kind = -1;
static long blocksize;

static int kindof(int h)
{
	struct statfs st;

	if (kind >= 0)
		return kind;
	kind = PLAIN;
	if (fstatfs(h, &st) != 0)
		return kind;
	blocksize = st.f_bsize;
	if (st.f_type == TMPFS_MAGIC)
		kind = MEMORY;
	else if (st.f_type == XFS_SUPER_MAGIC || st.f_type == BTRFS_SUPER_MAGIC)
		kind = SHARING;
	return kind;
}

// Reserving the blocks up front spares the file system an allocation per
// page, and spares ext4 the writeback it starts on closing a file that was
// cut and then filled unreserved; even a 64 KiB output gains. The size
// stays as written, so a failed run leaves no padding.
void sysreserve(int h, uint32_t n)
{
	if (n && kindof(h) == PLAIN)
		fallocate(h, FALLOC_FL_KEEP_SIZE, 0, (off_t)n);
}

static int aligned(int h)
{
	off_t at = lseek(h, 0, SEEK_CUR);

	return at >= 0 && blocksize > 0 && at % blocksize == 0;
}

// copy_file_range, which on xfs and btrfs shares whole blocks instead of
// copying them.
static uint32_t ranged(int in, int out, uint32_t n)
{
	uint32_t done = 0;

	while (done < n) {
		ssize_t r = copy_file_range(in, 0, out, 0, n - done, 0);
		if (r < 0 && errno == EINTR)
			continue;
		if (r <= 0)
			break;
		done += (uint32_t)r;
	}
	return done;
}

// A pipe's worth of the input's pages is handed to the output without a
// copy into the program; 1 MiB is the most an ordinary user may ask for.
enum { PIPESIZE = 1 << 20 };
static int pipes[2] = {-1, -1};

static long moved(int from, int to, uint32_t n)
{
	ssize_t r;

	do
		r = splice(from, 0, to, 0, n, 0);
	while (r < 0 && errno == EINTR);
	return r;
}

// Empties the pipe into out: 0, or how many bytes are left in it.
static uint32_t drain(int out, uint32_t n)
{
	while (n) {
		long r = moved(pipes[0], out, n);
		if (r <= 0)
			break;
		n -= (uint32_t)r;
	}
	return n;
}

// Bytes that entered the pipe but never reached the output are read
// again by the caller: the input steps back over them, and the pipe that
// holds them is given up. Should the step back fail too, the input runs
// short for the caller, which then fails the run rather than skip them.
static void unread(int in, uint32_t stuck)
{
	lseek(in, -(off_t)stuck, SEEK_CUR);
	close(pipes[0]);
	close(pipes[1]);
	pipes[0] = pipes[1] = -1;
}

static uint32_t spliced(int in, int out, uint32_t n)
{
	uint32_t done = 0;

	if (n == 0)
		return 0;
	if (pipes[0] < 0) {
		if (pipe2(pipes, O_CLOEXEC) != 0)
			return 0;
		fcntl(pipes[1], F_SETPIPE_SZ, PIPESIZE); // a smaller one works too
	}
	while (done < n) {
		long got = moved(in, pipes[1], n - done);
		if (got <= 0)
			break;
		uint32_t stuck = drain(out, (uint32_t)got);
		done += (uint32_t)got - stuck;
		if (stuck) {
			unread(in, stuck);
			break;
		}
	}
	return done;
}

// Blocks are shared only where both positions fall on block boundaries;
// what copy_file_range leaves goes through the pipe.
uint32_t syscopy(int in, int out, uint32_t n)
{
	uint32_t done = 0;
	int k = kindof(out);
	if (k == MEMORY || (k == SHARING && aligned(in) && aligned(out)))
		done = ranged(in, out, n);
	return done + spliced(in, out, n - done);
}

int syssame(int a, int b)
{
	struct stat x, y;

	return fstat(a, &x) == 0 && fstat(b, &y) == 0 && sameinode(&x, &y);
}

int sysisout(int h)
{
	struct stat st;

	return fstat(1, &st) == 0 && S_ISREG(st.st_mode) && syssame(1, h);
}

// A reader that went away (a pipe closed early) costs the message, never
// the run: the exit status still says whether the output is complete.
void sysout(const char *msg)
{
	size_t n = strlen(msg);

	signal(SIGPIPE, SIG_IGN);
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
