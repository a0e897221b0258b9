#include <gtest/gtest.h>

#include "../src/plat.h"
#include "../src/stream.h"
#include "fake.h"

namespace {

struct Stream : ::testing::Test {
	stream s;
	void SetUp() override
	{
		fakereset();
		sinit(&s);
	}
	// A write stream on a file opened as the tool opens its output.
	void wopen(const char *name)
	{
		int h = syscreate(name);
		if (h >= 0)
			syscut(h);
		sattach(&s, h, WRITEMODE);
	}
	void TearDown() override
	{
		sdestroy(&s);
		EXPECT_EQ(fk.openhandles, 0);
		EXPECT_EQ(fk.live, 0);
	}
};

TEST_F(Stream, ProbeNeedsOneByte)
{
	fakefile("EMPTY", "");
	fakefile("ONE", "x");
	EXPECT_TRUE(probe(&s, "EMPTY"));
	sclose(&s);
	EXPECT_TRUE(probe(&s, "MISSING"));
	EXPECT_EQ(fakedata("MISSING"), "<none>"); // reading never creates
	sclose(&s);
	// The earlier failure does not carry over to the next open.
	EXPECT_FALSE(probe(&s, "ONE"));
	EXPECT_EQ(s.state, 0);
}

TEST_F(Stream, OpenStates)
{
	fakefile("A", "abc");
	sopen(&s, "MISSING");
	EXPECT_EQ(s.state, BADBIT);
	sclose(&s); // not open: adds failure
	EXPECT_EQ(s.state, BADBIT | FAILBIT);
	sopen(&s, "A");
	EXPECT_EQ(s.state, 0);
	sopen(&s, "A"); // already open: touches no file
	EXPECT_EQ(s.state, FAILBIT);
	sattach(&s, 5, WRITEMODE); // nor does taking over another handle
	EXPECT_EQ(s.state, FAILBIT);
	EXPECT_EQ(fakedata("A"), "abc");
	sclose(&s);
	EXPECT_EQ(s.state, 0);
}

TEST_F(Stream, ReadToTheEnd)
{
	fakefile("A", "abcd");
	char b[8] = {};
	sopen(&s, "A");
	EXPECT_EQ(sread(&s, b, 4), 4u); // exactly what remains: no flag
	EXPECT_EQ(s.state, 0);
	EXPECT_EQ(sread(&s, b, 1), 0u);
	EXPECT_EQ(s.state, EOFBIT | FAILBIT);
	srewind(&s); // keeps the flags: the next read still does nothing
	EXPECT_EQ(sread(&s, b, 1), 0u);
	sclose(&s);
	sopen(&s, "A");
	EXPECT_EQ(sread(&s, b, 8), 4u); // a short read keeps what it got
	EXPECT_EQ(std::string(b, 4), "abcd");
	EXPECT_EQ(s.state, EOFBIT | FAILBIT);
}

TEST_F(Stream, RewindAfterProbe)
{
	fakefile("A", "xyz");
	char b[3];
	ASSERT_FALSE(probe(&s, "A"));
	srewind(&s);
	EXPECT_EQ(sread(&s, b, 3), 3u);
	EXPECT_EQ(std::string(b, 3), "xyz");
	fk.seekfail = "A";
	srewind(&s);
	EXPECT_TRUE(sfailed(&s));
}

TEST_F(Stream, DetachHandsOverTheProbedHandle)
{
	fakefile("A", "xyz");
	char b[3];
	ASSERT_FALSE(probe(&s, "A"));
	int h = sdetach(&s);
	ASSERT_GE(h, 0);
	EXPECT_EQ(s.h, -1);
	EXPECT_EQ(s.state, 0);
	ASSERT_EQ(sysseek(h, 0), 0);
	EXPECT_EQ(sysread(h, b, 3), 3);
	EXPECT_EQ(std::string(b, 3), "xyz");
	EXPECT_EQ(sysclose(h), 0);
}

TEST_F(Stream, FailedOpenWritesNothing)
{
	fk.createfail = "RO";
	wopen("RO");
	EXPECT_EQ(s.state, BADBIT);
	swrite(&s, "abc", 3);
	EXPECT_EQ(s.state, BADBIT);
	EXPECT_EQ(fakedata("RO"), "<none>");
}

TEST_F(Stream, ShortWriteIsBadForGood)
{
	for (unsigned buf : {0u, 8u}) {
		sysbufsize = buf;
		fk.writefail = {"OUT", 5, true};
		wopen("OUT");
		swrite(&s, "abcdefgh", 8);
		swrite(&s, "ijklmnop", 8);
		EXPECT_TRUE(s.state & BADBIT) << buf;
		sclose(&s);
		EXPECT_TRUE(sfailed(&s)) << buf;
		EXPECT_EQ(fakedata("OUT"), "abcde") << buf;
		sinit(&s);
	}
}

TEST_F(Stream, BufferedWritesWaitForCloseOrFull)
{
	sysbufsize = 4;
	wopen("OUT");
	swrite(&s, "abc", 3);
	EXPECT_EQ(fakedata("OUT"), "");
	swrite(&s, "defghij", 7); // fills the buffer once, leaves "ij"
	EXPECT_EQ(fakedata("OUT"), "abcdefgh");
	sdestroy(&s); // destroying writes out what waits
	EXPECT_EQ(fakedata("OUT"), "abcdefghij");
}

TEST_F(Stream, CloseFailureCounts)
{
	// Whether the write-out or the close itself fails, close reports it
	// and the stream ends up closed.
	for (int which = 0; which < 2; which++) {
		fakereset();
		sysbufsize = 16;
		sinit(&s);
		if (which)
			fk.closefail = "OUT";
		else
			fk.writefail = {"OUT", 0, false};
		wopen("OUT");
		swrite(&s, "abc", 3);
		EXPECT_FALSE(sfailed(&s));
		sclose(&s);
		EXPECT_TRUE(s.state & FAILBIT) << which;
		EXPECT_EQ(s.h, -1);
		EXPECT_EQ(fk.openhandles, 0);
	}
}

TEST_F(Stream, NoBufferStillWrites)
{
	sysbufsize = 64;
	fk.allocfail = 64;
	wopen("OUT");
	swrite(&s, "abc", 3);
	EXPECT_EQ(fakedata("OUT"), "abc");
	fk.allocfail = 0; // asked for once: the stream stays unbuffered
	swrite(&s, "de", 2);
	EXPECT_EQ(fakedata("OUT"), "abcde");
}

TEST_F(Stream, BufferTakenByTheFirstWrite)
{
	sysbufsize = 64;
	wopen("OUT");
	EXPECT_EQ(fk.live, 0); // a copy the system makes whole needs none
	swrite(&s, "abc", 3);
	EXPECT_EQ(fk.live, 64);
	sclose(&s);
	EXPECT_EQ(fk.live, 0);
	EXPECT_EQ(fakedata("OUT"), "abc");
}

} // namespace
