// The platform on any POSIX system: plain system calls, no stdio. What
// only one system has (a copy inside the kernel, the program's own path,
// signals past those POSIX names) comes from the layer under this one,
// through posix.h: src/linux.cpp on Linux, the fallbacks elsewhere.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "plat.h"
#include "posix.h"
#include "sizes.h"

const char pathseps[] = "/";

// A power of two: with the buffer flushed only when full, every write
// starts on a page boundary of the output.
unsigned sysbufsize = 1u << 17;

// Which file each handle the tool was given has open, from the status
// taken when it was opened: an open handle keeps its file whatever
// happens to names, so the comparisons need not ask again. The tool holds
// three such handles at most; one that is not here is asked.
struct known {
	int h;
	dev_t dev;
	ino_t ino;
};
static known files[4] = {{-1, 0, 0}, {-1, 0, 0}, {-1, 0, 0}, {-1, 0, 0}};

static void remember(int h, const struct stat *st)
{
	for (known &k : files)
		if (k.h < 0) {
			k = {h, st->st_dev, st->st_ino};
			return;
		}
}

static void forget(int h)
{
	for (known &k : files)
		if (k.h == h)
			k.h = -1;
}

// 0, with the file open as h in st's st_dev and st_ino; -1 when it cannot
// be told.
static int identity(int h, struct stat *st)
{
	for (const known &k : files)
		if (k.h == h && h >= 0) {
			st->st_dev = k.dev;
			st->st_ino = k.ino;
			return 0;
		}
	return fdstat(h, st);
}

// Files are opened without waiting, so that a FIFO with no writer cannot
// hang the run. 0 when the file open as h, with the open flags fl, is a
// plain one, which then blocks as usual; *st gets its status.
static int regular(int h, int fl, struct stat *st)
{
	if (fdstat(h, st) != 0 || !S_ISREG(st->st_mode) ||
	    fcntl(h, F_SETFL, fl & ~O_NONBLOCK) != 0)
		return -1;
	return 0;
}

static int sameinode(const struct stat *a, const struct stat *b)
{
	return a->st_dev == b->st_dev && a->st_ino == b->st_ino;
}

// Anything but a plain file is refused before a byte is read. The program
// never starts another, so no handle is opened close-on-exec: musl makes
// one more call for that after every such open.
int sysopen(const char *path)
{
	const int fl = O_RDONLY | O_NONBLOCK | O_NOCTTY;
	int h;
	struct stat st;

	do
		h = open(path, fl);
	while (h < 0 && errno == EINTR);
	if (h >= 0 && regular(h, fl, &st) < 0) {
		close(h);
		return -1;
	}
	if (h >= 0)
		remember(h, &st);
	return h;
}

// The output being written: its name, and a handle of this layer's own on
// it. While it is held, a signal that would end the run empties and
// removes it first, so no cut-off file is left looking finished.
static char made[PATH_MAX] BIG(1);
static int owned = -1;
static int fresh; // created by this run and not cut since: empty, and ours
static int blank = -1; // the output's handle, while fresh and empty when locked
static volatile sig_atomic_t armed;
static sigset_t caller; // the mask the run was started with
static sigset_t faults; // the faults below that the caller left unblocked
static int held; // the signals that end the run are blocked

// Only async-signal-safe calls: this also runs inside the fault handler.
// The file is emptied through the handle; the name goes only while it
// still names that file and is no link, whatever was put there meanwhile.
static void drop(int h)
{
	struct stat a, b;

	if (h < 0)
		return;
	int r = ftruncate(h, 0);
	(void)r; // best effort: the run is failing already
	if (fdstat(h, &a) == 0 && namestat(made, 0, &b) == 0 && S_ISREG(b.st_mode) &&
	    sameinode(&a, &b))
		unlink(made);
}

// Catches sig with fn, every signal blocked while fn runs; one found
// ignored stays ignored.
static void catchsig(int sig, void (*fn)(int))
{
	struct sigaction sa, old;

	memset(&sa, 0, sizeof sa);
	sa.sa_handler = fn;
	sigfillset(&sa.sa_mask);
	if (sigaction(sig, &sa, &old) == 0 && old.sa_handler == SIG_IGN)
		sigaction(sig, &old, 0);
}

// The faults the program itself can raise: blocked, one of those would
// kill it at once, with no chance to drop the output, so they alone are
// caught. The run then dies of the fault as it would have without the
// guard, the default action back, a core dump included; a real fault
// raised again on returning finds the default too.
static const int faultsigs[] = {SIGILL, SIGTRAP, SIGBUS, SIGFPE, SIGSEGV, SIGSYS};

static void onfault(int sig)
{
	if (armed)
		drop(owned);
	signal(sig, SIG_DFL);
	resend(sig);
}

static void guard(void)
{
	static int done;

	if (done++)
		return;
	for (int s : faultsigs)
		catchsig(s, onfault);
}

// A reader that went away (a pipe closed early), or a file size limit that
// standard output's file or the output reaches, fails that write like any
// other instead of killing the run: a lost message never ends it, and the
// output is never left half-written. Set before the first message.
static void quiet(void)
{
	static int done;

	if (done++)
		return;
	signal(SIGPIPE, SIG_IGN);
	signal(SIGXFSZ, SIG_IGN);
}

// From the output's creation until it is let go, every signal that ends
// the run waits, blocked, and the copy looks for one between its pieces
// (sigcheck): one system call a piece, where catching each signal took
// one call a signal. The faults are let through again once the output is
// armed, and blocked only while it changes hands, so that a file is never
// cut or created without being armed. A signal blocked by the caller
// stays blocked throughout, and the caller's mask comes back as it was.
static void holdall(void)
{
	if (held)
		return;
	blockends(&caller);
	held = 1;
	sigemptyset(&faults);
	for (int s : faultsigs)
		if (sigismember(&caller, s) != 1)
			sigaddset(&faults, s);
}

static void hold(void)
{
	sigprocmask(SIG_BLOCK, &faults, 0);
}

static void release(void)
{
	sigprocmask(SIG_UNBLOCK, &faults, 0);
}

static void releaseall(void)
{
	if (!held)
		return;
	held = 0;
	setmask(&caller);
}

// A new file is known to be this run's own; an existing one is opened as
// it stands. A dangling link is followed, creating its target.
static const int outflags = O_WRONLY | O_NONBLOCK | O_NOCTTY;

static int makeout(const char *path, int *created)
{
	const int fl = outflags;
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
// *empty: whether it was empty once locked.
static int claim(int h, const char *path, int *empty)
{
	struct stat st, now;

	if (regular(h, outflags, &st) < 0)
		return OUTBAD;
	// Without locks on this file system, go on unlocked.
	if (flock(h, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
		return OUTBUSY;
	if (namestat(path, 1, &now) != 0 || !sameinode(&now, &st))
		return AGAIN;
	*empty = now.st_size == 0;
	remember(h, &st);
	return 0;
}

int syscreate(const char *path)
{
	size_t n = strlen(path);
	int h = -1, r = AGAIN;

	if (n >= sizeof made)
		return OUTBAD;
	memcpy(made, path, n + 1);
	guard();
	quiet();
	if (held)
		hold();
	holdall();
	for (int i = 0; i < TRIES && r == AGAIN; i++) {
		int created, empty = 0;
		h = makeout(path, &created);
		r = h < 0 ? OUTBAD : claim(h, path, &empty);
		if (r == 0 && (owned = fcntl(h, F_DUPFD, 3)) < 0) {
			forget(h);
			r = OUTBAD;
		}
		if (r == 0) {
			armed = fresh = created;
			blank = created && empty ? h : -1;
		} else if (h >= 0) {
			// A file this run just made and then refused is its own
			// and empty; one another run holds may be that run's.
			if (created && r == OUTBAD)
				drop(h);
			close(h);
		}
	}
	if (r == 0) {
		release();
		return h;
	}
	releaseall();
	return r == AGAIN ? OUTBUSY : r;
}

// A file this run created and found empty once it held the lock holds no
// one's bytes: it is the cut file already, and stays armed as it was.
int syscut(int h)
{
	int r;

	if (h == blank) {
		blank = -1;
		fresh = 0;
		return 0;
	}
	hold();
	do
		r = ftruncate(h, 0);
	while (r != 0 && errno == EINTR);
	if (r == 0 && owned >= 0) {
		armed = 1;
		fresh = 0;
	}
	release();
	return r == 0 ? 0 : -1;
}

// The layer lets the output go: no signal drops it from here on.
static void letgo(void)
{
	armed = fresh = 0;
	blank = -1;
	if (owned >= 0)
		close(owned);
	owned = -1;
}

// A signal that would have ended the run arrived while it was held: the
// output goes, as the signal would have found it, and the signal then acts
// as it would have, its default action in place (only faults are caught):
// unblocked, it ends the run, a core dump included where that is the
// default. Returns only when none is waiting.
void sigcheck(void)
{
	int s = held ? pendingend(&caller) : 0;

	if (!s)
		return;
	if (armed)
		drop(owned);
	letgo();
	releaseall();
	resend(s);
	_exit(128 + s); // should anything have stopped the signal acting
}

void sysdrop(void)
{
	drop(owned);
	letgo();
	releaseall();
}

// A file this run created and never cut is empty and its own: it goes.
void syskeep(void)
{
	sigcheck();
	if (fresh)
		drop(owned);
	letgo();
	releaseall();
}

long sysread(int h, void *buf, unsigned n)
{
	ssize_t r;

	do
		r = read(h, buf, n);
	while (r < 0 && errno == EINTR);
	return r;
}

// Each piece the work buffer copies first answers any signal waiting.
long syswrite(int h, const void *buf, unsigned n)
{
	ssize_t r;

	sigcheck();
	do
		r = write(h, buf, n);
	while (r < 0 && errno == EINTR);
	return r;
}

int sysseek(int h, uint32_t off)
{
	return lseek(h, (off_t)off, SEEK_SET) == (off_t)off ? 0 : -1;
}

// Only plain files are opened, and a plain file's status holds its length:
// one call, where seeking to the end and back took three.
int syslength(int h, uint32_t *len)
{
	struct stat st;

	if (fdstat(h, &st) != 0 || st.st_size < 0)
		return -1;
	if ((unsigned long long)st.st_size > 0xFFFFFFFFull)
		return 1;
	*len = (uint32_t)st.st_size;
	return 0;
}

int sysclose(int h)
{
	forget(h);
	return close(h) == 0 ? 0 : -1;
}

int syssame(int a, int b)
{
	struct stat x, y;

	if (identity(a, &x) < 0 || identity(b, &y) < 0)
		return -1;
	return sameinode(&x, &y);
}

// Standard output's status, in out: 0, or -1 with errno set. Standard
// output is the caller's, and keeps its file the whole run, which no call
// of the run changes: it is looked at once. Only when it was closed
// before the start and handle 1 is one of the run's own files, which may
// be closed and the number given to another, is it looked at each time.
static struct stat out;
static int outseen;

static int lookout(void)
{
	if (outseen)
		return 0;
	if (fdstat(1, &out) != 0)
		return -1;
	outseen = 1;
	for (const known &k : files)
		if (k.h == 1)
			outseen = 0;
	return 0;
}

// Standard output closed (EBADF) takes no message. Closed before the
// start, its number is free for the run's own files: when h is that very
// handle, only one opened for writing would take the messages.
int sysisout(int h)
{
	struct stat st;

	if (lookout() != 0)
		return errno == EBADF ? 0 : -1;
	if (!S_ISREG(out.st_mode))
		return 0;
	if (h == 1) {
		int fl = fcntl(1, F_GETFL);
		return fl < 0 ? -1 : (fl & O_ACCMODE) != O_RDONLY;
	}
	if (identity(h, &st) < 0)
		return -1;
	return sameinode(&out, &st);
}

// A message that is lost (see quiet) never ends the run: the exit status
// still says whether the output is complete.
static void put(int fd, const char *msg)
{
	size_t n = strlen(msg);

	quiet();
	while (n) {
		ssize_t r = write(fd, msg, n);
		if (r < 0 && errno == EINTR)
			continue;
		if (r <= 0)
			return; // nowhere left to say anything
		msg += r;
		n -= (size_t)r;
	}
}

void sysout(const char *msg)
{
	put(1, msg);
}

void syserr(const char *msg)
{
	put(2, msg);
}

// The work buffer is a block of the program's own, given out to one
// request at a time: a run touches only the pages it uses, with no heap
// or mapping set up. Other requests, and one while it is out, go to malloc.
alignas(64) static char work[BUFSIZE] BIG(2);
static int workout;

void *sysalloc(unsigned n)
{
	if (workout || n > sizeof work)
		return malloc(n);
	workout = 1;
	return work;
}

void sysfree(void *p)
{
	if (p == work)
		workout = 0;
	else
		free(p);
}

// As many links as Linux follows in one path.
enum { LINKS = 40 };

// A relative target takes the place of the link's last part. The path is
// never tidied as text: ".." after a linked folder goes where the system
// takes it, the folder the system read the link's target against.
// The path is read where it lies and copied only once it is found to be
// a link.
const char *linkfree(const char *path)
{
	static char now[PATH_MAX] BIG(3), to[PATH_MAX] BIG(3);
	const char *at = path;
	size_t n = path ? strlen(path) : 0;

	if (n == 0 || n >= sizeof now)
		return 0;
	// Each look reads one link; the one after the last finds the file.
	for (int i = 0; i <= LINKS; i++) {
		ssize_t r = readlink(at, to, sizeof to);
		if (r < 0)
			return errno == EINVAL ? at : 0; // EINVAL: no link
		if (at != now) {
			memcpy(now, path, n + 1);
			at = now;
		}
		const char *slash = strrchr(now, '/');
		size_t keep = to[0] == '/' || !slash ? 0 : (size_t)(slash - now) + 1;
		if (r == 0 || keep + (size_t)r >= sizeof now)
			return 0;
		memcpy(now + keep, to, (size_t)r);
		now[keep + (size_t)r] = 0;
	}
	return 0;
}
