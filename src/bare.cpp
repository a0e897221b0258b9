// Under the POSIX layer where nothing past POSIX is known: the signals
// POSIX names are all there is, set the C library's way, and the program
// knows its own file only by the name it was started by.
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "plat.h"
#include "posix.h"

// The real-time signals, and SIGPOLL, an optional name; the C library may
// keep a few signals below SIGRTMIN for itself, which no program can set.
void catchmore(void (*fn)(int))
{
#ifdef SIGPOLL
	catchsig(SIGPOLL, fn);
#endif
	for (int s = SIGRTMIN; s <= SIGRTMAX; s++)
		catchsig(s, fn);
}

void uncatch(int sig)
{
	signal(sig, SIG_DFL);
}

// raise is the POSIX way to signal the calling thread.
void resend(int sig)
{
	raise(sig);
}

void blockall(sigset_t *old)
{
	sigset_t all;

	sigfillset(&all);
	sigprocmask(SIG_BLOCK, &all, old);
}

void setmask(const sigset_t *mask)
{
	sigprocmask(SIG_SETMASK, mask, 0);
}

// The folders PATH lists, or where it is unset the system's default, as
// the shell searches them.
static const char *searched(void)
{
	static char fallback[256];
	const char *dirs = getenv("PATH");

	if (dirs)
		return dirs;
	size_t n = confstr(_CS_PATH, fallback, sizeof fallback);
	return n > 0 && n <= sizeof fallback ? fallback : "";
}

static int runnable(const char *path)
{
	struct stat st;

	return access(path, X_OK) == 0 && stat(path, &st) == 0 &&
	       S_ISREG(st.st_mode);
}

// The first program of that name in PATH, as the shell found it to start
// this one: an executable plain file.
static const char *inpath(const char *name)
{
	static char cand[PATH_MAX];
	size_t len = strlen(name);

	for (const char *d = searched();; d++) {
		size_t n = strcspn(d, ":");
		// An empty entry is the current folder, for the shell too.
		const char *dir = n ? d : ".";
		size_t k = n ? n : 1;
		if (k + len + 2 <= sizeof cand) {
			memcpy(cand, dir, k);
			cand[k] = '/';
			memcpy(cand + k + 1, name, len + 1);
			if (runnable(cand))
				return cand;
		}
		d += n;
		if (!*d)
			return 0;
	}
}

// A name with a slash is a path to the program, as it stands; a bare name
// was found in PATH, and is looked up there the same way: the current
// folder only where PATH lists it. 0 when it is in none.
const char *sysself(const char *argv0)
{
	if (!argv0 || !*argv0)
		return 0;
	return linkfree(strchr(argv0, '/') ? argv0 : inpath(argv0));
}
