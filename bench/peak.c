// peak COMMAND...: runs COMMAND and prints, on standard error, its own
// peak resident memory in KiB (VmHWM) and the minor page faults it took
// from its exec on, read from /proc at the moment it exits: the child is traced and stopped at
// its exit (PTRACE_O_TRACEEXIT), while its memory is still there. A
// launcher that measures after the wait (as /usr/bin/time does) sees
// only what the kernel kept, and figures in the image of time itself.
#define _GNU_SOURCE
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

// The number after "key" in /proc/PID/status, or -1.
static long status(pid_t pid, const char *key)
{
	char path[64], line[256];
	long v = -1;
	size_t n = strlen(key);

	snprintf(path, sizeof path, "/proc/%d/status", (int)pid);
	FILE *f = fopen(path, "r");
	if (!f)
		return -1;
	while (fgets(line, sizeof line, f))
		if (strncmp(line, key, n) == 0) {
			v = strtol(line + n, 0, 10);
			break;
		}
	fclose(f);
	return v;
}

// The tenth field of /proc/PID/stat: minor faults.
static long minflt(pid_t pid)
{
	char path[64], buf[1024];
	long v = -1;

	snprintf(path, sizeof path, "/proc/%d/stat", (int)pid);
	FILE *f = fopen(path, "r");
	if (!f)
		return -1;
	if (fgets(buf, sizeof buf, f)) {
		char *p = strrchr(buf, ')'); // the name may hold spaces
		int field = 2;
		for (; p && *p && field < 10; p++)
			if (*p == ' ')
				field++;
		if (p)
			v = strtol(p, 0, 10);
	}
	fclose(f);
	return v;
}

int main(int argc, char **argv)
{
	if (argc < 2) {
		fprintf(stderr, "usage: peak COMMAND...\n");
		return 2;
	}
	pid_t pid = fork();
	if (pid == 0) {
		ptrace(PTRACE_TRACEME, 0, 0, 0);
		raise(SIGSTOP);
		execvp(argv[1], argv + 1);
		_exit(127);
	}
	int st;
	long hwm = -1, flt = -1, start = 0;
	waitpid(pid, &st, 0); // at its SIGSTOP
	ptrace(PTRACE_SETOPTIONS, pid, 0, PTRACE_O_TRACEEXIT | PTRACE_O_TRACEEXEC);
	ptrace(PTRACE_CONT, pid, 0, 0);
	for (;;) {
		if (waitpid(pid, &st, 0) < 0 || WIFEXITED(st) || WIFSIGNALED(st))
			break;
		int sig = 0;
		if (st >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
			hwm = status(pid, "VmHWM:");
			flt = minflt(pid) - start;
		} else if (st >> 8 == (SIGTRAP | (PTRACE_EVENT_EXEC << 8))) {
			start = minflt(pid); // those of the exec itself aside
		} else {
			sig = WSTOPSIG(st); // pass on whatever else stops it
		}
		ptrace(PTRACE_CONT, pid, 0, sig);
	}
	fprintf(stderr, "%ld %ld\n", hwm, flt);
	return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}
