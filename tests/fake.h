// An in-memory platform for the unit tests: files by name, handles, and
// the faults a real file system will not produce on demand.
#ifndef FAKE_H
#define FAKE_H

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../src/sizes.h"

struct ffile {
	std::string data;
	uint64_t virt = 0;   // when set: this many pattern bytes, none stored
	bool sink = false;   // written bytes are counted, not stored
	uint64_t sunk = 0;   // bytes a sink has received
	unsigned char last = 0;
	bool special = false;  // a device or FIFO: no plain file
	bool readonly = false; // opening it for writing is refused
	bool busy = false;     // another run is writing it
	// Where set, the file shrinks to this many bytes when it is measured:
	// before the length is taken, or just after it was given.
	int64_t shrinkbefore = -1, shrinkafter = -1;
};

// Byte at offset o of a virtual file: the number of its work-buffer block.
inline unsigned char pattern(uint64_t o)
{
	return (unsigned char)(o / BUFSIZE + 1);
}

struct fault {
	std::string name;        // file it applies to; empty for none
	uint64_t at = UINT64_MAX; // reads or writes reaching this offset fail
	bool shortio = false;    // pass on part of the bytes instead of -1
};

struct fakefs {
	std::map<std::string, std::shared_ptr<ffile>> files;
	std::string out;  // everything sysout printed
	std::string err;  // everything syserr printed
	std::string stdoutname; // the file standard output goes to, if any
	// Whether standard output goes to this file cannot be told.
	std::string isoutfail;
	std::string self; // what sysself answers; empty: argv0
	bool noself = false; // sysself finds no path at all
	unsigned allocfail = 0; // allocations of this size fail
	fault readfail, writefail;
	std::string lengthfail, seekfail, closefail, createfail, cutfail;
	std::set<std::string> links; // names that are symbolic links
	std::vector<std::string> ops; // create, cut, drop, keep, unlink, in order
	std::function<void()> onwrite; // runs before each write to a file
	uint64_t lengthlie = 0; // added to every length reported
	unsigned chunk = 0; // where set, a read or write moves at most this many
	// The system's own copy (syscopy): after kskip calls that move
	// nothing, at most kchunk bytes a call for kcalls calls (-1: no end);
	// it stops short of a read or write fault and of the source's end, as
	// the real one does, without failing.
	unsigned kchunk = 0; // 0: there is no such copy
	int kskip = 0, kcalls = -1;
	uint64_t kmoved = 0; // bytes it moved
	uint64_t reserved = 0; // the last size hint for an output
	long live = 0, peak = 0; // heap in use and its highest mark
	int openhandles = 0;
};

extern fakefs fk;

void fakereset();
void fakefile(const std::string &name, const std::string &data);
std::string fakedata(const std::string &name); // "<none>" when absent
int fakerun(std::vector<std::string> args);     // the tool's main

#endif
