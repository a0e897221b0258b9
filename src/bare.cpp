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

static int runnable(const char *path)
{
	struct stat st;

	return access(path, X_OK) == 0 && stat(path, &st) == 0 &&
	       S_ISREG(st.st_mode);
}

// The first program of that name in PATH, as the shell found it to start
// this one: an executable plain file. With PATH unset each shell searches
// a default of its own, which it does not export, so no one can say
// where the name was found: 0 then, rather than a guess.
static const char *inpath(const char *name)
{
	static char cand[PATH_MAX];
	const char *d = getenv("PATH");
	size_t len = strlen(name);

	if (!d)
		return 0;
	for (;; d++) {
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
