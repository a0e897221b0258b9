// The signal guard of the real platform layer, read back through the C
// library's sigaction: every signal it catches has the one handler, with
// every signal blocked while it runs that the C library lets a program
// block. The layer sets most of them through the kernel's own call, whose
// layout differs by processor; a field out of place gives another handler
// or a mask of whatever bytes the kernel read, and the signal cases still
// pass, since a signal arriving alone needs no mask.

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "../src/plat.h"

namespace {

// The signals whose default ends the process, of those the layer catches,
// that this C library lets a program set or read.
std::vector<int> caught()
{
	std::vector<int> s = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,
			      SIGBUS,  SIGFPE,  SIGUSR1, SIGSEGV, SIGUSR2, SIGALRM,
			      SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS};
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

// Arms the guard, as a run does on creating its output, and lets the
// output go again.
void arm()
{
	char dir[] = "/tmp/guardXXXXXX";
	ASSERT_NE(mkdtemp(dir), nullptr);
	std::string out = std::string(dir) + "/GAME.exe";
	int h = syscreate(out.c_str());
	ASSERT_GE(h, 0);
	sysdrop();
	sysclose(h);
	rmdir(dir);
}

TEST(Guard, EveryActionHasTheHandlerAndAFullMask)
{
	arm();
	struct sigaction term;
	ASSERT_EQ(sigaction(SIGTERM, nullptr, &term), 0);
	ASSERT_NE(term.sa_handler, SIG_DFL);
	ASSERT_NE(term.sa_handler, SIG_IGN);
	for (int s : caught()) {
		struct sigaction sa;
		ASSERT_EQ(sigaction(s, nullptr, &sa), 0) << "signal " << s;
		EXPECT_EQ(sa.sa_handler, term.sa_handler) << "signal " << s;
		for (int b = 1; b <= SIGRTMAX; b++) {
			// Those no program can block, and those the C library
			// keeps for itself and leaves out of a full set.
			if (b == SIGKILL || b == SIGSTOP || (b >= 32 && b < SIGRTMIN))
				continue;
			EXPECT_EQ(sigismember(&sa.sa_mask, b), 1)
				<< "signal " << s << " leaves " << b << " unblocked";
		}
	}
}

} // namespace
