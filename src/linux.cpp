// Under the POSIX layer on Linux: the copy inside the kernel, chosen by
// file system; the program's own path from AT_EXECFN; and the signals only
// Linux has, the real-time ones included, held by the kernel's own call.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/magic.h>
#include <signal.h>
#include <stdint.h>
#include <string.h>
#include <sys/auxv.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

#include "plat.h"
#include "posix.h"

// How the output is best filled, decided once per run. Where a clone
// answers, the file system shares the input's blocks (xfs, btrfs), and
// nothing needs asking; otherwise what the kernel says of the file system
// decides. tmpfs copies fastest by copy_file_range and would zero the
// pages a reservation takes, only to have them overwritten; elsewhere
// blocks are reserved and pages spliced through a pipe.
enum { PLAIN, MEMORY, SHARING };
static int kind = -1;
static int noshare; // a clone was refused as something this file system never does

static int kindof(int h)
{
	struct statfs st;

	if (kind < 0) {
		kind = PLAIN;
		// Of whatever width and sign the field is here, the magic
		// numbers are 32 bits.
		uint32_t t = fstatfs(h, &st) == 0 ? (uint32_t)st.f_type : 0;
		if (t == TMPFS_MAGIC)
			kind = MEMORY;
		else if (t == XFS_SUPER_MAGIC || t == (uint32_t)BTRFS_SUPER_MAGIC)
			kind = SHARING;
	}
	// A first clone refused as crossing file systems (a data file kept
	// elsewhere) leaves the kind to the file system's name; a clone
	// refused as unsupported, then or later, shows it never shares.
	if (kind == SHARING && noshare)
		kind = PLAIN;
	return kind;
}

// An output below this many bytes is copied by copy_file_range alone,
// with no question to the file system, no reservation and no pipe: on
// ext4, xfs and tmpfs alike those cost more than they save on so small a
// file (bench/README.md has the figures).
enum { SMALL = 128 << 10 };
static uint32_t total = 0xFFFFFFFFu; // the output's size, once told

// The reservation waits for the first copy, which tells whether the file
// system shares blocks, where it needs none.
void sysreserve(int h, uint32_t n)
{
	(void)h;
	total = n;
}

// Reserving the blocks up front spares the file system an allocation per
// page, and spares ext4 the writeback it starts on closing a file that was
// cut and then filled unreserved. The size stays as written, so a failed
// run leaves no padding.
static void reserve(int h)
{
	static int done;

	if (!done++)
		fallocate(h, FALLOC_FL_KEEP_SIZE, 0, (off_t)total);
}

// FICLONERANGE, as linux/fs.h has it: that header's other names clash
// with some C libraries' own.
struct clonerange {
	int64_t from;
	uint64_t at, len, to;
};
#define CLONERANGE _IOW(0x94, 13, struct clonerange)

// The input's next n bytes given to the output by sharing their blocks:
// 1, both positions then past them as copy_file_range would have left
// them. 0 when nothing was shared, or when it was and the positions could
// not be moved: the copy that follows then writes the same bytes again.
// Should the output's position move and the input's not, nor the
// output's go back, all n count as copied: the output is right, and the
// caller, having all it asked, reads that input no further.
static int cloned(int in, int out, uint32_t n)
{
	off_t from = lseek(in, 0, SEEK_CUR), to = lseek(out, 0, SEEK_CUR);
	clonerange r = {in, (uint64_t)from, n, (uint64_t)to};
	int e;

	if (from < 0 || to < 0)
		return 0;
	do
		e = ioctl(out, CLONERANGE, &r);
	while (e != 0 && errno == EINTR);
	if (e != 0) {
		noshare = errno == EOPNOTSUPP; // xfs made without sharing
		return 0;
	}
	if (lseek(out, to + n, SEEK_SET) != to + n)
		return 0;
	return lseek(in, from + n, SEEK_SET) == from + n || lseek(out, to, SEEK_SET) != to;
}

// copy_file_range, which on xfs and btrfs shares whole blocks instead of
// copying them, in pieces of at most piece bytes: between them the copy
// answers any signal that has been waiting (see sigcheck). Where the
// kernel copies page by page (tmpfs), 8 MiB take a few milliseconds; a
// small output asks for everything at once.
enum { PIECE = 8 << 20 };

static uint32_t ranged(int in, int out, uint32_t n, uint32_t piece)
{
	uint32_t done = 0;

	while (done < n) {
		if (done)
			sigcheck();
		uint32_t k = n - done < piece ? n - done : piece;
		ssize_t r = copy_file_range(in, 0, out, 0, k, 0);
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
		if (done)
			sigcheck();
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

// A clone shares the blocks at once or answers no at once, where both
// positions fall on block boundaries of a file system that shares: the
// first copy of a large output tries one before the file system is asked
// anything. What a clone cannot take goes through the pipe.
uint32_t syscopy(int in, int out, uint32_t n)
{
	if (n == 0)
		return 0; // a clone of length 0 would reach the input's end
	if (total < SMALL)
		return ranged(in, out, n, n);
	if ((kind < 0 || kind == SHARING) && cloned(in, out, n)) {
		kind = SHARING;
		return n;
	}
	uint32_t done = 0;
	int k = kindof(out);
	if (k == PLAIN)
		reserve(out);
	else if (k == MEMORY)
		done = ranged(in, out, n, PIECE);
	return done + spliced(in, out, n - done);
}

// A file's status is asked for its kind, identity and length alone.
// Asked for its times as well, as fstat asks, a kernel with fine-grained
// timestamps gives the file's next change a fresh time of its own, where a
// change soon after would otherwise keep the coarse one the file has; xfs
// logs each such stamp in a transaction. Each message written to a file,
// and the first copy into a new output, paid one. statx is the kernel's
// own call, the same on every processor (the C library may have no
// wrapper); a kernel without it (before 4.11), a filter that refuses it
// or a file system that leaves out a field gets the plain call instead.
struct xstat {
	uint32_t mask, blksize;
	uint64_t attributes;
	uint32_t nlink, uid, gid;
	uint16_t mode, pad;
	uint64_t ino, size, blocks, attrmask;
	struct {
		int64_t sec;
		uint32_t nsec;
		int32_t pad;
	} atime, btime, ctime, mtime;
	uint32_t rdevmajor, rdevminor, devmajor, devminor;
	uint64_t spare[14];
};
static_assert(sizeof(xstat) == 256, "statx's layout");
enum { XTYPE = 0x1, XMODE = 0x2, XINO = 0x100, XSIZE = 0x200 };
enum { XWANT = XTYPE | XMODE | XINO | XSIZE };

// 1 when statx answered and *st is filled; 0 when the plain call must
// answer instead; -1 when statx failed for another reason.
static int narrow(int dir, const char *path, int flags, struct stat *st)
{
	xstat x;

	if (syscall(SYS_statx, dir, path, flags, XWANT, &x) != 0)
		return errno == ENOSYS || errno == EPERM ? 0 : -1;
	if ((x.mask & XWANT) != XWANT)
		return 0;
	memset(st, 0, sizeof *st);
	st->st_dev = makedev(x.devmajor, x.devminor);
	st->st_ino = (ino_t)x.ino;
	st->st_mode = x.mode;
	st->st_size = (off_t)x.size;
	return 1;
}

int fdstat(int h, struct stat *st)
{
	int r = narrow(h, "", AT_EMPTY_PATH, st);

	return r ? (r > 0 ? 0 : -1) : fstat(h, st);
}

int namestat(const char *path, int follow, struct stat *st)
{
	int r = narrow(AT_FDCWD, path, follow ? 0 : AT_SYMLINK_NOFOLLOW, st);

	if (r)
		return r > 0 ? 0 : -1;
	return follow ? stat(path, st) : lstat(path, st);
}

// The running program's real path, so the data file is found beside it
// however the tool was started: through PATH, a relative path or a link.
// The path the kernel started it by (AT_EXECFN: the one the shell found in
// PATH, or the one it was given), its links followed, needs no /proc and
// costs a few microseconds where reading /proc/self/exe costs some fifty.
// /proc is asked only when that path leads nowhere now (moved since, or a
// handle's name such as /dev/fd/3); argv[0], which the caller chooses
// freely, never. The name /proc gives counts only while it names the
// running file itself: a program started from a memfd or a removed file
// has no folder ("/memfd:qeb2exe (deleted)" names nothing), and any data
// file would be a guess.
const char *sysself(const char *argv0)
{
	static char self[PATH_MAX + 1] BIG(3);
	const char *start = (const char *)getauxval(AT_EXECFN);
	struct stat named, running;

	(void)argv0;
	// A program started through a handle (execveat) is named /dev/fd/N,
	// a handle of the process that started it, which this run may have
	// opened anew on a file of its own since: only /proc can tell then.
	if (start && strncmp(start, "/dev/fd/", 8) == 0)
		start = 0;
	const char *p = linkfree(start);
	if (p)
		return p;
	ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
	if (n <= 0 || n >= (ssize_t)sizeof self - 1)
		return 0;
	self[n] = 0;
	if (stat(self, &named) != 0 || stat("/proc/self/exe", &running) != 0 ||
	    named.st_dev != running.st_dev || named.st_ino != running.st_ino)
		return 0;
	return self;
}

// The C library keeps signals 32 to 34 or so for itself and refuses to
// block them, or read their actions, although any process can send them;
// so every signal past those POSIX names is blocked, looked for and read
// back here through the kernel's own calls, as the kernel has them,
// whichever C library this is. The kernel's mask is unsigned longs, 64
// signals (MIPS: 128), the C libraries' sigset_t starting with the same
// words; its sigaction differs by processor: MIPS puts the flags first,
// and RISC-V, LoongArch and MIPS have no restorer field. A uint64_t mask
// would be wrong on 32-bit ARM, where it would be aligned past 4 bytes of
// padding and the kernel would read the padding.
#ifdef __mips__
enum { KSIGS = 128, LASTSIG = 127 };
#else
enum { KSIGS = 64, LASTSIG = 64 };
#endif
enum { BITS = 8 * sizeof(unsigned long), WORDS = KSIGS / BITS };
enum { MASKBYTES = WORDS * sizeof(unsigned long) };

struct kaction {
#ifdef __mips__
	unsigned flags;
	void (*handler)(int);
#else
	void (*handler)(int);
	unsigned long flags;
#if !defined(__riscv) && !defined(__loongarch__)
	void (*restorer)(void);
#endif
#endif
	unsigned long mask[WORDS];
};

static long setaction(int sig, const kaction *sa, kaction *old)
{
	return syscall(SYS_rt_sigaction, sig, sa, old, MASKBYTES);
}

// Every signal ends the process by default but those that stop it,
// continue it or are ignored, and the two no one can block.
static int ends(int sig)
{
	switch (sig) {
	case SIGKILL: case SIGSTOP: case SIGTSTP: case SIGTTIN: case SIGTTOU:
	case SIGCONT: case SIGCHLD: case SIGURG: case SIGWINCH:
		return 0;
	}
	return 1;
}

static int has(const unsigned long *mask, int sig)
{
	return (mask[(sig - 1) / BITS] >> ((sig - 1) % BITS)) & 1;
}

void blockends(sigset_t *old)
{
	unsigned long set[WORDS] = {};

	for (int s = 1; s <= LASTSIG; s++)
		if (ends(s))
			set[(s - 1) / BITS] |= 1ul << ((s - 1) % BITS);
	syscall(SYS_rt_sigprocmask, SIG_BLOCK, set, old, MASKBYTES);
}

void setmask(const sigset_t *mask)
{
	syscall(SYS_rt_sigprocmask, SIG_SETMASK, mask, 0, MASKBYTES);
}

int pendingend(const sigset_t *caller)
{
	unsigned long now[WORDS];
	const unsigned long *kept = (const unsigned long *)(const void *)caller;
	kaction sa;

	if (syscall(SYS_rt_sigpending, now, MASKBYTES) != 0)
		return 0;
	for (int s = 1; s <= LASTSIG; s++) {
		if (!has(now, s) || has(kept, s) || !ends(s))
			continue;
		if (setaction(s, 0, &sa) != 0 || sa.handler != SIG_IGN)
			return s;
		setaction(s, &sa, 0); // ignored: set so again, which discards it
	}
	return 0;
}

// To the thread itself: under an emulator a signal sent to the process can
// reach a thread of the emulator's own, and the C library's raise refuses
// the signals it keeps.
void resend(int sig)
{
	syscall(SYS_tgkill, getpid(), syscall(SYS_gettid), sig);
}
