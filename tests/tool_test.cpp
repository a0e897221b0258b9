#include <gtest/gtest.h>

#include "../src/plat.h"
#include "../src/sizes.h"
#include "fake.h"

namespace {

const std::string TOOL = "C:\\TOOLS\\QEB2EXE.EXE";
const std::string DAT = "C:\\TOOLS\\qebbase.dat";
// Every message, by the tool's own names for them.
#define MSG(name, text) const std::string name = text;
#include "../src/messages.def"
#undef MSG
const std::string DONE = compiling + done;

// One work-buffer block: the sizes below stand on either side of it.
const size_t B = BUFSIZE;

// Whether the platform saw an operation whose log entry starts with what.
bool logged(const std::string &what)
{
	for (auto &op : fk.ops)
		if (op.rfind(what, 0) == 0)
			return true;
	return false;
}

bool dropped()
{
	return logged("drop");
}

bool cut()
{
	return logged("cut ");
}

std::string bytes(size_t n, int seed)
{
	std::string s(n, 0);
	for (size_t i = 0; i < n; i++)
		s[i] = (char)(i * 7 + seed + i / 251);
	return s;
}

struct Tool : ::testing::Test {
	void SetUp() override { fakereset(); }
	void TearDown() override
	{
		EXPECT_EQ(fk.openhandles, 0);
		EXPECT_EQ(fk.live, 0);
	}
	int run(std::vector<std::string> args)
	{
		args.insert(args.begin(), TOOL);
		return fakerun(args);
	}
};

TEST_F(Tool, CommandLine)
{
	fakefile(DAT, "MZ");
	fakefile("GAME.SRC", "q");
	fakefile("EMPTY", "");
	struct {
		std::vector<std::string> args;
		std::string out;
	} rows[] = {
		{{}, usage},
		{{""}, usage},
		{{"GAME.SRC", "x"}, toomany}, // good file or not
		{{"", ""}, toomany},
		{{"MISSING"}, noqeb},
		{{"EMPTY"}, noqeb},
	};
	for (auto &r : rows) {
		fk.out.clear();
		EXPECT_EQ(run(r.args), 1);
		EXPECT_EQ(fk.out, r.out);
		EXPECT_EQ(fakedata("GAME.exe"), "<none>");
		EXPECT_EQ(fakedata("EMPTY.exe"), "<none>");
	}
}

TEST_F(Tool, MemoryIsCheckedAfterTheQebFile)
{
	fakefile(DAT, "MZ");
	fakefile("GAME.SRC", "q");
	fk.allocfail = BUFSIZE;
	EXPECT_EQ(run({"MISSING"}), 1);
	EXPECT_EQ(fk.out, noqeb);
	fk.out.clear();
	EXPECT_EQ(run({"GAME.SRC"}), 1);
	EXPECT_EQ(fk.out, nomem);
}

TEST_F(Tool, DataFileMissingOrEmpty)
{
	fakefile("GAME.SRC", "q");
	EXPECT_EQ(run({"GAME.SRC"}), 1);
	EXPECT_EQ(fk.out, nodat);
	fakefile(DAT, "");
	fk.out.clear();
	EXPECT_EQ(run({"GAME.SRC"}), 1);
	EXPECT_EQ(fk.out, nodat); // no "Compiling..." before it
	EXPECT_EQ(fakedata("GAME.exe"), "<none>");
}

TEST_F(Tool, BareNameWithoutFolder)
{
	// No folder in the own path (DOS before 3.0 hands over an empty one).
	fakefile("qebbase.dat", "RT");
	fakefile("GAME", "q");
	EXPECT_EQ(fakerun({"", "GAME"}), 0);
	EXPECT_EQ(fakedata("GAME.exe"), "RTq");
}

TEST_F(Tool, NoOwnPathIsNoDataFile)
{
	// A data file in the current folder is no reason to guess.
	fk.noself = true;
	fakefile("qebbase.dat", "RT");
	fakefile("GAME", "q");
	EXPECT_EQ(fakerun({"qeb2exe", "GAME"}), 1);
	EXPECT_EQ(fk.out, nodat);
	EXPECT_EQ(fakedata("GAME.exe"), "<none>");
	EXPECT_TRUE(fk.ops.empty());
}

// The system's copy in a run: kchunk bytes a call at most (0: none), for
// kcalls calls after kskip that move nothing.
struct kernel {
	unsigned kchunk = 0;
	int kskip = 0, kcalls = -1;
};

// One run with a data file of d bytes and a QEB file of q bytes, over an
// output of 200000 bytes that must be replaced.
void layout(unsigned chunk, unsigned buf, size_t d, size_t q, kernel k = {})
{
	fakereset();
	sysbufsize = buf;
	fk.chunk = chunk;
	fk.kchunk = k.kchunk;
	fk.kskip = k.kskip;
	fk.kcalls = k.kcalls;
	std::string dat = bytes(d, 1), qeb = bytes(q, 2);
	fakefile(DAT, dat);
	fakefile("C:\\ADV\\GAME.SRC", qeb);
	fakefile("C:\\ADV\\GAME.exe", std::string(200000, 'z'));
	std::string why = std::to_string(d) + "+" + std::to_string(q) + " buf " +
			  std::to_string(buf) + " chunk " + std::to_string(chunk) +
			  " kernel " + std::to_string(k.kchunk) + "/" +
			  std::to_string(k.kskip) + "/" + std::to_string(k.kcalls);
	ASSERT_EQ(fakerun({TOOL, "C:\\ADV\\GAME.SRC"}), 0) << why;
	EXPECT_EQ(fk.out, DONE) << why;
	EXPECT_TRUE(fakedata("C:\\ADV\\GAME.exe") == dat + qeb) << why;
	EXPECT_EQ(fk.reserved, d + q) << why;
	EXPECT_EQ(fk.openhandles, 0) << why;
	EXPECT_LE(fk.peak, BUFSIZE + (long)buf) << why;
	EXPECT_EQ(fk.live, 0) << why;
	if (k.kchunk && k.kcalls < 0 && !k.kskip) {
		EXPECT_EQ(fk.kmoved, d + q) << why;
	}
}

TEST_F(Tool, LayoutAtBlockBoundaries)
{
	// Each size on either side of a work-buffer block, through an
	// unbuffered and a buffered stream, with every read and write whole,
	// a byte at a time, or in odd pieces that the next call continues.
	const size_t sizes[] = {1, B - 1, B, B + 1, 2 * B + 1, 2 * B + B / 5};
	for (unsigned chunk : {0u, 1u, 4093u})
		for (unsigned buf : {0u, 4096u, 1u << 17})
			for (size_t d : sizes)
				for (size_t q : {(size_t)1, B + 1, 2 * B + 1})
					layout(chunk, buf, d, q);
}

TEST_F(Tool, CopyInsideTheSystem)
{
	// Whole, in pieces that the next call continues, stopping part-way
	// for the work buffer to finish, and refusing the data file so that
	// the QEB file follows bytes still waiting in the stream's buffer.
	const kernel ks[] = {
	    {UINT32_MAX, 0, -1}, {7000, 0, -1}, {7000, 0, 3}, {1, 0, 40000},
	    {UINT32_MAX, 1, -1}, {7000, 1, 2},
	};
	for (const kernel &k : ks)
		for (unsigned buf : {0u, 4096u, 1u << 17})
			for (size_t d : {(size_t)1, B, B + B / 2 + 1})
				for (size_t q : {(size_t)1, 2 * B + 1})
					layout(0, buf, d, q, k);
}

TEST_F(Tool, BinaryBytesUntouched)
{
	const std::string odd("\r\n\x1a\0\n\r\xff", 7);
	fakefile(DAT, odd);
	fakefile("GAME.SRC", odd + odd);
	ASSERT_EQ(run({"GAME.SRC"}), 0);
	EXPECT_EQ(fakedata("GAME.exe"), odd + odd + odd);
}

TEST_F(Tool, MoreThan65535Blocks)
{
	// 65536 full blocks and a rest of one byte, served and counted
	// without being stored.
	const uint64_t n = 65536ull * BUFSIZE + 1;
	fakefile(DAT, "MZ");
	fakefile("GAME.SRC", "");
	fk.files["GAME.SRC"]->virt = n;
	fakefile("GAME.exe", "");
	fk.files["GAME.exe"]->sink = true;
	ASSERT_EQ(run({"GAME.SRC"}), 0);
	EXPECT_EQ(fk.out, DONE);
	EXPECT_EQ(fk.files["GAME.exe"]->sunk, n + 2);
	EXPECT_EQ(fk.files["GAME.exe"]->last, pattern(n - 1));
}

// The output is judged by the file that was opened: a refused one is
// never cut, and the inputs stay as they were.
TEST_F(Tool, RefusalsCutNothing)
{
	struct row {
		const char *what;
		const char *qeb; // the argument
		void (*set)();
		std::string msg;
	} rows[] = {
	    {"QEB file named .exe", "GAME.exe", [] {}, overqeb},
	    {"read-only QEB file named .exe", "GAME.exe",
	     [] { fk.files["GAME.exe"]->readonly = true; }, overqeb},
	    {"link to the QEB file", "GAME.SRC",
	     [] { fk.files["GAME.exe"] = fk.files["GAME.SRC"]; }, overqeb},
	    {"link to the data file", "GAME.SRC",
	     [] { fk.files["GAME.exe"] = fk.files[DAT]; }, overdat},
	    {"standard output goes there", "GAME.SRC",
	     [] {
		     fakefile("GAME.exe", "log");
		     fk.stdoutname = "GAME.exe";
	     },
	     overout},
	    {"a device or FIFO", "GAME.SRC",
	     [] {
		     fakefile("GAME.exe", "dev");
		     fk.files["GAME.exe"]->special = true;
	     },
	     noexe},
	    {"an existing output cannot be cut", "GAME.SRC",
	     [] {
		     fakefile("GAME.exe", "old");
		     fk.cutfail = "GAME.exe";
	     },
	     noexe},
	    {"another run writes it", "GAME.SRC",
	     [] {
		     fakefile("GAME.exe", "theirs");
		     fk.files["GAME.exe"]->busy = true;
	     },
	     busy},
	};
	for (auto &r : rows) {
		fakereset();
		fakefile(DAT, "MZ");
		fakefile("GAME.SRC", "qeb");
		fakefile("GAME.exe", "qeb");
		r.set();
		std::string before = fakedata("GAME.exe");
		EXPECT_EQ(run({r.qeb}), 1) << r.what;
		EXPECT_EQ(fk.out, compiling + r.msg) << r.what;
		EXPECT_FALSE(cut()) << r.what;
		EXPECT_FALSE(dropped()) << r.what;
		EXPECT_EQ(fakedata("GAME.exe"), before) << r.what;
		EXPECT_EQ(fakedata("GAME.SRC"), "qeb") << r.what;
		EXPECT_EQ(fakedata(DAT), "MZ") << r.what;
	}
}

TEST_F(Tool, OpenedThenCheckedThenCut)
{
	fakefile(DAT, "MZ");
	fakefile("GAME.SRC", "q");
	fakefile("GAME.exe", "old output");
	ASSERT_EQ(run({"GAME.SRC"}), 0);
	EXPECT_EQ(fakedata("GAME.exe"), "MZq");
	EXPECT_EQ(fk.ops, (std::vector<std::string>{"create GAME.exe", "cut GAME.exe", "keep"}));
}

// Standard output into an input: any message would change the file, so
// standard output gets nothing and the reason goes to standard error,
// before anything else is opened. The same where it cannot be told.
TEST_F(Tool, StandardOutputIntoAnInput)
{
	struct row {
		const char *what;
		void (*set)();
		std::string out, err;
	} rows[] = {
	    {"the QEB file", [] { fk.stdoutname = "GAME.SRC"; }, "", intoqeb},
	    {"the QEB file by another name",
	     [] {
		     fk.files["LOG"] = fk.files["GAME.SRC"];
		     fk.stdoutname = "LOG";
	     },
	     "", intoqeb},
	    {"an empty QEB file",
	     [] {
		     fk.files["GAME.SRC"]->data.clear();
		     fk.stdoutname = "GAME.SRC";
	     },
	     "", intoqeb},
	    {"the data file", [] { fk.stdoutname = DAT; }, "", intodat},
	    {"an empty data file",
	     [] {
		     fk.files[DAT]->data.clear();
		     fk.stdoutname = DAT;
	     },
	     "", intodat},
	    {"cannot tell for the QEB file", [] { fk.isoutfail = "GAME.SRC"; },
	     "", noqeb},
	    {"cannot tell for the data file", [] { fk.isoutfail = DAT; }, "",
	     nodat},
	    {"cannot tell for the output", [] { fk.isoutfail = "GAME.exe"; },
	     compiling + noexe, ""},
	};
	for (auto &r : rows) {
		fakereset();
		fakefile(DAT, "MZ");
		fakefile("GAME.SRC", "qeb");
		r.set();
		std::string qeb = fakedata("GAME.SRC"), dat = fakedata(DAT);
		EXPECT_EQ(run({"GAME.SRC"}), 1) << r.what;
		EXPECT_EQ(fk.out, r.out) << r.what;
		EXPECT_EQ(fk.err, r.err) << r.what;
		EXPECT_EQ(fakedata("GAME.SRC"), qeb) << r.what;
		EXPECT_EQ(fakedata(DAT), dat) << r.what;
		EXPECT_EQ(fakedata("GAME.exe"), "<none>") << r.what;
		if (!r.err.empty()) {
			EXPECT_TRUE(fk.ops.empty()) << r.what;
		}
	}
}

TEST_F(Tool, InputsThatAreNoPlainFiles)
{
	fakefile(DAT, "MZ");
	fakefile("CON", "typed");
	fk.files["CON"]->special = true;
	EXPECT_EQ(run({"CON"}), 1);
	EXPECT_EQ(fk.out, noqeb);
	fakefile("GAME.SRC", "q");
	fk.files[DAT]->special = true;
	fk.out.clear();
	EXPECT_EQ(run({"GAME.SRC"}), 1);
	EXPECT_EQ(fk.out, nodat);
	EXPECT_TRUE(fk.ops.empty());
}

// A failed run empties the file it opened, through its own handle, and
// removes the name only while the name still leads there and is no link.
TEST_F(Tool, CleanupThroughTheHandle)
{
	// The name is swapped for the QEB file mid-copy.
	fakefile(DAT, bytes(B + B / 2, 1));
	fakefile("GAME.SRC", "qeb");
	fakefile("GAME.exe", "old");
	auto mine = fk.files["GAME.exe"];
	fk.onwrite = [] { fk.files["GAME.exe"] = fk.files["GAME.SRC"]; };
	fk.writefail = {"GAME.exe", B, false};
	EXPECT_EQ(run({"GAME.SRC"}), 1);
	EXPECT_EQ(fk.out, compiling + noexe);
	EXPECT_EQ(fakedata("GAME.SRC"), "qeb");
	EXPECT_EQ(fakedata("GAME.exe"), "qeb"); // still the QEB file's name
	EXPECT_EQ(mine->data, "");

	// A link to a plain file: the link stays, its target is emptied, also
	// of what still waited in the stream.
	for (unsigned buf : {0u, 4096u})
		for (int closing : {0, 1}) {
			fakereset();
			sysbufsize = buf;
			fakefile(DAT, bytes(B + B / 2, 1));
			fakefile("GAME.SRC", "qeb");
			fakefile("TARGET", "old");
			fk.files["GAME.exe"] = fk.files["TARGET"];
			fk.links.insert("GAME.exe");
			if (closing)
				fk.closefail = "GAME.exe";
			else
				fk.readfail = {"GAME.SRC", 1, false};
			EXPECT_EQ(run({"GAME.SRC"}), 1);
			EXPECT_EQ(fk.out, compiling + (closing ? noexe : noqeb));
			EXPECT_EQ(fakedata("TARGET"), "") << buf;
			EXPECT_EQ(fakedata("GAME.exe"), "") << buf;
		}
}

// Every failure after "Compiling..." ends in one message, exit 1, and no
// output left behind.
TEST_F(Tool, FailuresLeaveNoOutput)
{
	struct row {
		const char *what;
		void (*set)();
		std::string msg;
		bool drops; // whether the output, opened and cut, is dropped
	} rows[] = {
	    {"data length unknown", [] { fk.lengthfail = DAT; }, nodat, false},
	    {"QEB length unknown", [] { fk.lengthfail = "GAME.SRC"; }, noqeb, false},
	    {"rewind fails", [] { fk.seekfail = DAT; }, nodat, false},
	    {"output not created", [] { fk.createfail = "GAME.exe"; }, noexe, false},
	    {"new output cannot be cut", [] { fk.cutfail = "GAME.exe"; }, noexe, false},
	    {"data read error", [] { fk.readfail = {DAT, B + B / 4, false}; }, nodat, true},
	    {"QEB read error", [] { fk.readfail = {"GAME.SRC", 10, false}; }, noqeb, true},
	    {"inputs shorter than their lengths", [] { fk.lengthlie = 1; }, nodat, true},
	    {"write fails", [] { fk.writefail = {"GAME.exe", B + 1, false}; }, noexe, true},
	    {"short write", [] { fk.writefail = {"GAME.exe", B + B / 4, true}; }, noexe, true},
	    {"last write fails", [] { fk.writefail = {"GAME.exe", 2 * B, false}; }, noexe, true},
	    {"close fails", [] { fk.closefail = "GAME.exe"; }, noexe, true},
	    {"the first failure decides", [] {
		     fk.writefail = {"GAME.exe", 100, false};
		     fk.readfail = {"GAME.SRC", 10, false};
	     }, noexe, true},
	};
	// Through the stream alone, and with the system's copy first, which
	// stops short of the fault and leaves the stream to meet it.
	const std::vector<std::string> game = {"GAME.SRC"};
	for (unsigned kc : {0u, 7000u})
	for (unsigned buf : {0u, 4096u})
		for (auto &r : rows) {
			fakereset();
			sysbufsize = buf;
			fk.kchunk = kc;
			fakefile(DAT, bytes(B + B / 2, 1));
			fakefile("GAME.SRC", bytes(B / 2 + 1, 2));
			r.set();
			EXPECT_EQ(run(game), 1) << r.what;
			EXPECT_EQ(fk.out, compiling + r.msg)
			    << r.what << " buf " << buf << " kernel " << kc;
			EXPECT_EQ(fakedata("GAME.exe"), "<none>") << r.what;
			EXPECT_EQ(dropped(), r.drops) << r.what;
			EXPECT_EQ(fk.openhandles, 0) << r.what;
			EXPECT_EQ(fk.live, 0) << r.what;
		}
}

// An input that shrinks after its one-byte check, or after it was
// measured, is reported, never copied short.
TEST_F(Tool, ShrinkingInputs)
{
	struct row {
		const char *what;
		std::string name;
		int64_t before, after;
		std::string msg;
		bool created;
	} rows[] = {
	    {"data file emptied after its check", DAT, 0, -1, nodat, false},
	    {"QEB file emptied after its check", "GAME.SRC", 0, -1, noqeb, false},
	    {"data file shrinks once measured", DAT, -1, B + B / 4, nodat, true},
	    {"QEB file shrinks once measured", "GAME.SRC", -1, 1, noqeb, true},
	};
	for (unsigned kc : {0u, 7000u})
	for (auto &r : rows) {
		fakereset();
		fk.kchunk = kc;
		fakefile(DAT, bytes(B + B / 2, 1));
		fakefile("GAME.SRC", bytes(B / 2 + 1, 2));
		fk.files[r.name]->shrinkbefore = r.before;
		fk.files[r.name]->shrinkafter = r.after;
		EXPECT_EQ(run({"GAME.SRC"}), 1) << r.what;
		EXPECT_EQ(fk.out, compiling + r.msg) << r.what;
		EXPECT_EQ(fakedata("GAME.exe"), "<none>") << r.what;
		EXPECT_EQ(dropped(), r.created) << r.what;
	}
}

TEST_F(Tool, LengthsBeyond32Bits)
{
	struct {
		uint64_t dat, qeb;
	} rows[] = {
		{2, 1ull << 32},               // the QEB file alone is too long
		{0xFFFFFFFFull, 1},            // each fits, the sum does not
		{0xFFFFFFF0ull, 0x10},         // the sum is exactly 2^32
	};
	for (auto &r : rows) {
		fakereset();
		fakefile(DAT, "MZ");
		fakefile("GAME.SRC", "q");
		fk.files[DAT]->virt = r.dat;
		fk.files["GAME.SRC"]->virt = r.qeb;
		EXPECT_EQ(run({"GAME.SRC"}), 1);
		EXPECT_EQ(fk.out, compiling + toobig);
		EXPECT_EQ(fakedata("GAME.exe"), "<none>");
	}
}

} // namespace
