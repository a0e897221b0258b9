// Under the POSIX layer where nothing past POSIX is known: the signals
// POSIX names are all there is, set the C library's way.
#include <signal.h>

#include "posix.h"

void catchmore(void (*fn)(int))
{
	(void)fn;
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
