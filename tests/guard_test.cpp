// The signal guard of the real platform layer, read back through the C
// library: while the output is held, every signal whose default ends the
// process is blocked and only the faults are caught, each with every
// signal blocked while its handler runs; a signal that waited is answered
// at the next piece written, or when the output is let go, by dropping the
// output and dying of it; the caller's mask comes back as it was. The
// layer blocks most signals through the kernel's own call, whose layout
// differs by processor: a mask or an action out of place shows here.

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "../src/plat.h"

namespace {

const std::vector<int> faults = {SIGILL, SIGTRAP, SIGBUS, SIGFPE, SIGSEGV, SIGSYS};

// The signals whose default ends the process that this C library lets a
// program block and read; the faults among them.
std::vector<int> ending()
{
	std::vector<int> s = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,
			      SIGBUS,  SIGFPE,  SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE,
			      SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF,
			      SIGSYS};
#ifdef __linux__
	s.push_back(SIGPWR);
#ifdef SIGSTKFLT
	s.push_back(SIGSTKFLT);
#endif
#endif
#ifdef SIGPOLL
	s.push_back(SIGPOLL);
#endif
	for (int r = SIGRTMIN; r <= SIGRTMAX; r++)
		s.push_back(r);
	return s;
}

bool isfault(int s)
{
	for (int f : faults)
		if (f == s)
			return true;
	return false;
}

// Whether this process can keep s blocked at all: under qemu-user the
// program's signals 63 and 64 have no host signal to stand for them.
bool blockable(int s)
{
	sigset_t one, old, now;
	sigemptyset(&one);
	sigaddset(&one, s);
	sigprocmask(SIG_BLOCK, &one, &old);
	sigprocmask(SIG_SETMASK, &old, &now);
	return sigismember(&now, s) == 1;
}

sigset_t mask()
{
	sigset_t m;
	sigprocmask(SIG_BLOCK, nullptr, &m);
	return m;
}

// A scratch folder with the output's path in it, removed at the end.
struct scratch {
	char dir[32] = "/tmp/guardXXXXXX";
	std::string out;
	scratch()
	{
		if (mkdtemp(dir))
			out = std::string(dir) + "/GAME.exe";
	}
	~scratch()
	{
		unlink(out.c_str());
		rmdir(dir);
	}
	bool there() const
	{
		struct stat st;
		return stat(out.c_str(), &st) == 0;
	}
};

TEST(Guard, OnlyTheFaultsAreCaughtWhileTheOutputIsHeld)
{
	scratch t;
	int h = syscreate(t.out.c_str());
	ASSERT_GE(h, 0);
	struct sigaction first;
	ASSERT_EQ(sigaction(SIGSEGV, nullptr, &first), 0);
	sigset_t m = mask();
	for (int s : ending()) {
		struct sigaction sa;
		ASSERT_EQ(sigaction(s, nullptr, &sa), 0) << "signal " << s;
		if (!isfault(s)) {
			EXPECT_TRUE(sa.sa_handler == SIG_DFL || s == SIGPIPE || s == SIGXFSZ)
				<< "signal " << s << " is caught";
			EXPECT_TRUE(sigismember(&m, s) == 1 || !blockable(s))
				<< "signal " << s << " is not held";
			continue;
		}
		EXPECT_NE(sa.sa_handler, SIG_DFL) << "signal " << s;
		EXPECT_NE(sa.sa_handler, SIG_IGN) << "signal " << s;
		EXPECT_EQ(sa.sa_handler, first.sa_handler) << "signal " << s;
		EXPECT_EQ(sigismember(&m, s), 0) << "fault " << s << " is blocked";
		for (int b = 1; b <= SIGRTMAX; b++) {
			// Those no program can block, and those the C library
			// keeps for itself and leaves out of a full set.
			if (b == SIGKILL || b == SIGSTOP || (b >= 32 && b < SIGRTMIN))
				continue;
			EXPECT_EQ(sigismember(&sa.sa_mask, b), 1)
				<< "signal " << s << " leaves " << b << " unblocked";
		}
	}
	sysdrop();
	sysclose(h);
}

// The mask the run was started with comes back whole once the output is
// let go, a signal the caller blocked still blocked, and those it did not
// not.
TEST(Guard, TheCallersMaskComesBack)
{
	sigset_t one, before;
	sigemptyset(&one);
	sigaddset(&one, SIGUSR1);
	sigaddset(&one, SIGRTMIN + 2);
	sigprocmask(SIG_BLOCK, &one, &before);
	sigset_t started = mask();
	for (int keep = 0; keep < 2; keep++) {
		scratch t;
		int h = syscreate(t.out.c_str());
		ASSERT_GE(h, 0);
		if (keep) {
			syskeep();
		} else {
			sysdrop();
		}
		sysclose(h);
		sigset_t now = mask();
		for (int s = 1; s <= SIGRTMAX; s++)
			EXPECT_EQ(sigismember(&now, s), sigismember(&started, s))
				<< "signal " << s << (keep ? " after keep" : " after drop");
	}
	sigprocmask(SIG_SETMASK, &before, nullptr);
}

// A child process, made by the kernel's own call: under qemu-user, the
// fork of a dynamically linked i386 glibc never returns in the child. The
// child's C library then keeps the parent's thread number, so it signals
// itself through the kernel too.
pid_t forked()
{
#ifdef SYS_fork
	return (pid_t)syscall(SYS_fork);
#else
	return (pid_t)syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0);
#endif
}

void sendself(int sig)
{
	syscall(SYS_tgkill, getpid(), syscall(SYS_gettid), sig);
}

// The status of a child that arms the guard on an output, writes into it,
// sends itself sig (by then blocked, or let through for a fault), and
// then writes once more or lets the output go complete; 0 when it
// completed and found what `after` wants.
enum step { WRITE, KEEP };

int child(const std::string &out, int sig, step next, void (*before)(),
	  bool (*after)())
{
	pid_t p = forked();
	if (p == 0) {
		struct rlimit none = {0, 0};
		setrlimit(RLIMIT_CORE, &none);
		if (before)
			before();
		static const char bytes[] = "MZ part of an output";
		int h = syscreate(out.c_str());
		if (h < 0 || syscut(h) < 0 || syswrite(h, bytes, 8) != 8)
			_exit(3);
		sendself(sig);
		if (next == WRITE && syswrite(h, bytes + 8, 8) != 8)
			_exit(4);
		sysclose(h);
		syskeep();
		_exit(after && !after() ? 5 : 0);
	}
	int st = -1;
	waitpid(p, &st, 0);
	return st;
}

// A signal that waited while the output was written ends the run with
// the default action, as it would have without the guard, and the output
// is gone: answered at the next piece written, or at the latest when the
// output is let go. A fault, not held, is answered at once.
TEST(Guard, AWaitingSignalDropsTheOutputAndEndsTheRun)
{
	const int sigs[] = {SIGTERM, SIGINT, SIGQUIT, SIGHUP, SIGUSR2, SIGALRM,
			    SIGRTMIN, SIGRTMAX, SIGSEGV, SIGBUS};
	for (int s : sigs)
		for (step next : {WRITE, KEEP}) {
			if (!blockable(s))
				continue;
			scratch t;
			int st = child(t.out, s, next, nullptr, nullptr);
			EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == s)
				<< "signal " << s << ", status " << st;
			EXPECT_FALSE(t.there()) << "signal " << s << ": output left";
		}
}

void ignorehup()
{
	signal(SIGHUP, SIG_IGN);
}

void blockterm()
{
	sigset_t m;
	sigemptyset(&m);
	sigaddset(&m, SIGTERM);
	sigaddset(&m, SIGRTMIN + 1);
	sigprocmask(SIG_BLOCK, &m, nullptr);
}

// SIGTERM is still blocked and waiting once the output is let go.
bool termwaits()
{
	sigset_t m, p;
	sigprocmask(SIG_BLOCK, nullptr, &m);
	sigpending(&p);
	return sigismember(&m, SIGTERM) == 1 && sigismember(&p, SIGTERM) == 1 &&
	       sigismember(&m, SIGRTMIN + 1) == 1;
}

bool hupignored()
{
	struct sigaction sa;
	return sigaction(SIGHUP, nullptr, &sa) == 0 && sa.sa_handler == SIG_IGN;
}

// A signal the caller ignored stays ignored, one it blocked stays blocked
// and waiting, and the run completes either way; so with the two the
// layer ignores itself.
TEST(Guard, IgnoredAndBlockedSignalsLetTheRunComplete)
{
	struct {
		int sig;
		void (*before)();
		bool (*after)();
	} cases[] = {{SIGHUP, ignorehup, hupignored},
		     {SIGTERM, blockterm, termwaits},
		     {SIGPIPE, nullptr, nullptr},
		     {SIGXFSZ, nullptr, nullptr}};
	for (auto &c : cases)
		for (step next : {WRITE, KEEP}) {
			scratch t;
			int st = child(t.out, c.sig, next, c.before, c.after);
			EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0)
				<< "signal " << c.sig << ", status " << st;
			struct stat s;
			EXPECT_TRUE(stat(t.out.c_str(), &s) == 0 && s.st_size == (next == WRITE ? 16 : 8))
				<< "signal " << c.sig << ": output not complete";
		}
}

} // namespace
