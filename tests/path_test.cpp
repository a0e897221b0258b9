/*
 * Checks how datapath and exepath derive the data file's and the output's name from a given path.
 * Tables of rows go through two small helpers that return the result as a string; each row names
 * its own separators, so every style is tested on whatever system runs the tests. Separate cases
 * cover the PATHMAX scan limit and the folder length that datapath returns.
 */
#include <gtest/gtest.h>

#include <string>

#include "../src/path.h"

namespace {

struct row {
	const char *seps, *in, *want;
	const char *why;
};

std::string data(const row &r)
{
	static char buf[BUFSIZE];
	// With no zero left in the buffer, a result that lacks its own terminator runs on into the x
	// bytes and fails the comparison.
	memset(buf, 'x', sizeof buf);
	datapath(buf, r.in, r.seps);
	return buf;
}

std::string exe(const row &r)
{
	static char buf[BUFSIZE];
	memset(buf, 'x', sizeof buf);
	exepath(buf, r.in, r.seps);
	return buf;
}

// DOS and Windows take the same paths: either slash, and a drive prefix.
const char *const DOS = "\\/:", *const POSIX = "/", *const WIN = "\\/:";

const row datarows[] = {
	{DOS, "C:\\TOOLS\\QEB2EXE.EXE", "C:\\TOOLS\\qebbase.dat", "ordinary"},
	{DOS, "C:\\QEB2EXE.EXE", "C:\\qebbase.dat", "root folder"},
	{DOS, "QEB2EXE.EXE", "qebbase.dat", "bare name"},
	{DOS, "C:QEB2EXE.EXE", "C:qebbase.dat", "a drive ends the folder part"},
	{DOS, "C:/TOOLS/QEB2EXE.EXE", "C:/TOOLS/qebbase.dat", "forward slash"},
	{DOS, "C:\\V1.0\\QEB2EXE.EXE", "C:\\V1.0\\qebbase.dat", "dot in a folder"},
	{DOS, "", "qebbase.dat", "nothing to scan"},
	{POSIX, "/usr/lib/qeb2exe/qeb2exe", "/usr/lib/qeb2exe/qebbase.dat", "ordinary"},
	{POSIX, "/opt/v1.0/qeb2exe", "/opt/v1.0/qebbase.dat", "dot in a folder"},
	{POSIX, "./qeb2exe", "./qebbase.dat", "relative"},
	{POSIX, "qeb2exe", "qebbase.dat", "bare name"},
	{POSIX, "a\\b/qeb2exe", "a\\b/qebbase.dat", "backslash is ordinary"},
	{WIN, "C:\\bin/x\\qeb2exe.exe", "C:\\bin/x\\qebbase.dat", "either slash"},
	{WIN, "C:qeb2exe.exe", "C:qebbase.dat", "a drive ends the folder part"},
};

// The cut is at the first dot after the last separator. In a.b\GAME.SRC under POSIX the backslash
// separates nothing, so the dot at index 1 counts and only a is kept.
const row exerows[] = {
	{DOS, "GAME.SRC", "GAME.exe", "extension replaced"},
	{DOS, "GAME", "GAME.exe", "extension added"},
	{DOS, "C:\\ADV\\GAME.SRC", "C:\\ADV\\GAME.exe", "folders kept"},
	{DOS, "GAME.X.Y", "GAME.exe", "all from the first dot dropped"},
	{DOS, "C:\\ADV.1\\GAME.SRC", "C:\\ADV.1\\GAME.exe", "dot in a folder"},
	{DOS, "..\\GAME.SRC", "..\\GAME.exe", "parent folder"},
	{DOS, "../GAME.SRC", "../GAME.exe", "parent folder, forward slash"},
	{DOS, "V1.0/GAME.SRC", "V1.0/GAME.exe", "forward slash after a dot"},
	{DOS, "..\\SUB/../UP.SRC", "..\\SUB/../UP.exe", "slashes mixed"},
	{DOS, "C:GAME.SRC", "C:GAME.exe", "drive prefix"},
	{DOS, "game.src", "game.exe", "case kept"},
	{DOS, "GAME.", "GAME.exe", "empty extension"},
	{DOS, "ADV\\", "ADV\\.exe", "no name after the folder"},
	{POSIX, "./GAME.SRC", "./GAME.exe", "current folder"},
	{POSIX, "../GAME.SRC", "../GAME.exe", "parent folder"},
	{POSIX, "ADV.1/GAME.SRC", "ADV.1/GAME.exe", "dot in a folder"},
	{POSIX, "/tmp/x/game.tar.gz", "/tmp/x/game.exe", "two extensions"},
	{POSIX, "a.b\\GAME.SRC", "a.exe", "backslash is ordinary"},
	{WIN, "C:GAME.SRC", "C:GAME.exe", "drive prefix"},
	{WIN, "D:/q.1\\GAME.SRC", "D:/q.1\\GAME.exe", "either slash"},
};

TEST(Path, DataFile)
{
	// EXPECT rather than ASSERT lets the remaining rows run after one fails.
	for (const row &r : datarows)
		EXPECT_EQ(data(r), r.want) << r.in << ": " << r.why;
}

TEST(Path, Output)
{
	for (const row &r : exerows)
		EXPECT_EQ(exe(r), r.want) << r.in << ": " << r.why;
}

TEST(Path, ScanLimit)
{
	// A separator at the PATHMAX-th character is the last one seen.
	std::string own(PATHMAX - 1, 'a');
	own += "\\qeb2exe";
	EXPECT_EQ(data({DOS, own.c_str(), "", ""}),
		  own.substr(0, PATHMAX) + "qebbase.dat");

	// One beyond it is not: the name stays bare.
	std::string far(PATHMAX, 'a');
	// The separator now has index PATHMAX, just past the scan, so the kept folder part is empty
	// rather than cut short.
	far += "\\qeb2exe";
	EXPECT_EQ(data({DOS, far.c_str(), "", ""}), "qebbase.dat");

	// With no dot in the first PATHMAX characters, those are kept whole.
	std::string qeb(PATHMAX, 'g');
	// The dot lies 6 characters past the limit and goes unseen; the word hidden is dropped with
	// it.
	qeb += "hidden.src";
	EXPECT_EQ(exe({DOS, qeb.c_str(), "", ""}),
		  qeb.substr(0, PATHMAX) + ".exe");
}

TEST(Path, ReturnsFolderLength)
{
	char buf[64];
	EXPECT_EQ(datapath(buf, "C:\\TOOLS\\QEB2EXE.EXE", DOS), 9u);
	EXPECT_EQ(datapath(buf, "QEB2EXE.EXE", DOS), 0u);
}

} // namespace
