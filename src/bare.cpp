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

// Every signal POSIX names whose default ends the process, the real-time
// ones and SIGPOLL, an optional name, included; the C library may keep a
// few signals below SIGRTMIN for itself, which no program can block.
static sigset_t ends;

void blockends(sigset_t *old)
{
	static const int named[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP,
				    SIGABRT, SIGBUS,  SIGFPE,    SIGUSR1, SIGSEGV,
				    SIGUSR2, SIGPIPE, SIGALRM,   SIGTERM, SIGXCPU,
				    SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS};

	sigemptyset(&ends);
	for (int s : named)
		sigaddset(&ends, s);
#ifdef SIGPOLL
	sigaddset(&ends, SIGPOLL);
#endif
	for (int s = SIGRTMIN; s <= SIGRTMAX; s++)
		sigaddset(&ends, s);
	sigprocmask(SIG_BLOCK, &ends, old);
}

void setmask(const sigset_t *mask)
{
	sigprocmask(SIG_SETMASK, mask, 0);
}

int pendingend(const sigset_t *caller)
{
	sigset_t now;
	struct sigaction sa;

	if (sigpending(&now) != 0)
		return 0;
	for (int s = 1; s <= SIGRTMAX; s++) {
		if (sigismember(&now, s) != 1 || sigismember(&ends, s) != 1 ||
		    sigismember(caller, s) == 1)
			continue;
		if (sigaction(s, 0, &sa) != 0 || sa.sa_handler != SIG_IGN)
			return s;
		sigaction(s, &sa, 0); // ignored: set so again, which discards it
	}
	return 0;
}

int fdstat(int h, struct stat *st)
{
	return fstat(h, st);
}

int namestat(const char *path, int follow, struct stat *st)
{
	return follow ? stat(path, st) : lstat(path, st);
}

// raise is the POSIX way to signal the calling thread.
void resend(int sig)
{
	raise(sig);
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
