// qeb2exe: writes the runtime image "qebbase.dat" from the tool's own folder,
// followed by every byte of the QEB file, into the QEB file's name with the
// extension "exe". One message per run on standard output (on standard
// error when standard output goes into an input); exit 0 after "Done", 1
// after an error, and no partial output left behind.
#include "src/path.h"
#include "src/plat.h"
#include "src/sizes.h"
#include "src/stream.h"

// Each path is built into the work buffer: PATHMAX characters of its
// source, "qebbase.dat" or ".exe", and the closing zero.
static_assert(PATHMAX + 12 <= BUFSIZE,
	      "a derived path must fit the work buffer");

#define MSG(name, text) static const char name[] = text;
#include "src/messages.def"
#undef MSG

enum { COPYOK, READFAIL, WRITEFAIL };

// The refusal of a step that has said why itself, on standard error.
static const char said[] = "";

// The run reads from the top down, each step before the ones it calls.
static int run(int argc, char **argv, stream *in, stream *out);
static const char *input(stream *in, const char *path, const char *readmsg,
			 const char *intomsg);
static int assemble(char **argv, stream *in, stream *out, int q);
static int build(char **argv, stream *in, stream *out, char *fbuf, int q);
static const char *finddata(const char *argv0, stream *in, char *fbuf,
			    uint32_t *datastart);
static int emit(const char *qeb, stream *in, stream *out, char *fbuf, int q,
		uint32_t datastart);
static const char *openout(stream *out, const char *path, int q, int d);
static const char *whose(int h, int q, int d);
static const char *whynot(const char *path, int q, int d, int err);
static int fill(stream *in, stream *out, char *fbuf, int q,
		uint32_t datastart, uint32_t fsize);
static int fault(stream *out, const char *msg);
static int copyblocks(stream *in, stream *out, char *fbuf, uint32_t n);
static int copyone(stream *in, stream *out, char *fbuf, unsigned n);
static const char *measure(int f, uint32_t *size, const char *readmsg);
static int filesize(int f, uint32_t *size);
static int say(const char *msg);

int main(int argc, char **argv)
{
	stream infile, exefile;

	sinit(&infile);
	sinit(&exefile);
	int status = run(argc, argv, &infile, &exefile);
	sdestroy(&exefile);
	sdestroy(&infile);
	return status;
}

static int run(int argc, char **argv, stream *in, stream *out)
{
	if (argc > 2)
		return say(toomany);
	if (argc < 2 || argv[1][0] == 0)
		return say(usage);
	const char *msg = input(in, argv[1], noqeb, intoqeb);

	if (msg)
		return say(msg);
	// From here on the QEB file is the one the probe opened, as q: the
	// file measured, compared with the output and copied from.
	return assemble(argv, in, out, sdetach(in));
}

// Opens an input and reads its first byte: 0 when there is one, else the
// refusal. Before any message it is asked whether standard output goes
// into this file, where the message itself would change it, an empty file
// too: then, or when that cannot be told, standard output gets nothing and
// the reason goes to standard error.
static const char *input(stream *in, const char *path, const char *readmsg,
			 const char *intomsg)
{
	int bad = probe(in, path);
	int s = in->h < 0 ? 0 : sysisout(in->h);

	if (s) {
		syserr(s < 0 ? readmsg : intomsg);
		return said;
	}
	return bad ? readmsg : 0;
}

// q is closed on every path, here or by emit.
static int assemble(char **argv, stream *in, stream *out, int q)
{
	char *fbuf = (char *)sysalloc(BUFSIZE);
	int r;

	if (!fbuf) {
		sysclose(q);
		return say(nomem);
	}
	r = build(argv, in, out, fbuf, q);
	sysfree(fbuf);
	return r;
}

static int build(char **argv, stream *in, stream *out, char *fbuf, int q)
{
	uint32_t datastart;
	const char *msg = finddata(argv[0], in, fbuf, &datastart);

	if (msg) {
		sysclose(q);
		return say(msg);
	}
	return emit(argv[1], in, out, fbuf, q, datastart);
}

// Opens the data file beside the tool as in, measures it and rewinds it:
// 0, or the refusal.
static const char *finddata(const char *argv0, stream *in, char *fbuf,
			    uint32_t *datastart)
{
	const char *msg, *own = sysself(argv0);

	// Where the tool cannot tell its own folder, any data file it took
	// would be a guess.
	if (!own)
		return nodat;
	datapath(fbuf, own, pathseps);
	if ((msg = input(in, fbuf, nodat, intodat)))
		return msg;
	sysout(compiling);
	if ((msg = measure(in->h, datastart, nodat)))
		return msg;
	srewind(in);
	return sfailed(in) ? nodat : 0;
}

// Everything from the QEB file's length on, with q open on the QEB file;
// q is closed on every path.
static int emit(const char *qeb, stream *in, stream *out, char *fbuf, int q,
		uint32_t datastart)
{
	uint32_t fsize;
	const char *msg = measure(q, &fsize, noqeb);

	// Back to the start, past the probe's byte and the measure.
	if (!msg && sysseek(q, 0) < 0)
		msg = noqeb;
	// Both lengths are known before anything is written, so an output
	// that 32 bits cannot describe is refused rather than cut short.
	if (!msg && fsize > 0xFFFFFFFFu - datastart)
		msg = toobig;
	if (!msg) {
		exepath(fbuf, qeb, pathseps);
		msg = openout(out, fbuf, q, in->h);
	}
	if (msg) {
		sysclose(q);
		return say(msg);
	}
	sysreserve(out->h, datastart + fsize);
	if (fill(in, out, fbuf, q, datastart, fsize))
		return 1;
	sysout(done);
	return 0;
}

// Opens the output and judges the file actually opened, not its name:
// never an input, never where standard output goes. Only then is it cut.
static const char *openout(stream *out, const char *path, int q, int d)
{
	int h = syscreate(path);

	if (h < 0)
		return whynot(path, q, d, h);
	const char *msg = whose(h, q, d);
	if (!msg && syscut(h) < 0)
		msg = noexe;
	if (msg) {
		sysclose(h);
		syskeep(); // refused or not cut: the file stays as it was
		return msg;
	}
	sattach(out, h, WRITEMODE);
	return 0;
}

// Why the file open as h must not become the output, if it must not. A
// file that cannot be told apart from an input is never cut.
static const char *whose(int h, int q, int d)
{
	int s = syssame(h, q);

	if (s)
		return s < 0 ? noexe : overqeb;
	s = syssame(h, d);
	if (s)
		return s < 0 ? noexe : overdat;
	// The closing message would land inside the finished output.
	s = sysisout(h);
	if (s)
		return s < 0 ? noexe : overout;
	return 0;
}

// The output could not be opened for writing. When its name reaches an
// input anyway, saying so helps more than "cannot write".
static const char *whynot(const char *path, int q, int d, int err)
{
	int h = sysopen(path);
	const char *msg = 0;

	if (h >= 0) {
		msg = whose(h, q, d);
		sysclose(h);
	}
	if (msg)
		return msg;
	return err == OUTBUSY ? busy : noexe;
}

// Copies the data file, then the QEB file through q, the handle that was
// measured and compared with the output; the stream takes q over.
static int fill(stream *in, stream *out, char *fbuf, int q,
		uint32_t datastart, uint32_t fsize)
{
	int r = copyblocks(in, out, fbuf, datastart);

	sclose(in);
	sattach(in, q, READMODE);
	if (r != COPYOK)
		return fault(out, r == READFAIL ? nodat : noexe);
	r = copyblocks(in, out, fbuf, fsize);
	if (r != COPYOK)
		return fault(out, r == READFAIL ? noqeb : noexe);
	sclose(in);
	sclose(out);
	if (sfailed(out))
		return fault(out, noexe);
	syskeep();
	return 0;
}

// Ends a run whose output was opened: the output is emptied and removed
// first, so that nothing half-written survives even if the message cannot
// be printed.
static int fault(stream *out, const char *msg)
{
	sclose(out);
	sysdrop();
	return say(msg);
}

// Copies n bytes from in to out: inside the system as far as the platform
// can, the rest through fbuf in blocks of BUFSIZE, which is also where a
// fault on either side shows.
static int copyblocks(stream *in, stream *out, char *fbuf, uint32_t n)
{
	n -= scopy(in, out, n);
	uint32_t blocks = n / BUFSIZE, rest = n % BUFSIZE;
	int r = COPYOK;

	for (uint32_t i = 0; i < blocks && r == COPYOK; i++)
		r = copyone(in, out, fbuf, BUFSIZE);
	if (rest && r == COPYOK)
		r = copyone(in, out, fbuf, rest);
	return r;
}

static int copyone(stream *in, stream *out, char *fbuf, unsigned n)
{
	if (sread(in, fbuf, n) != n)
		return READFAIL;
	swrite(out, fbuf, n);
	return sfailed(out) ? WRITEFAIL : COPYOK;
}

// Measures an input that its probe found non-empty; a length of 0 then
// means it shrank or cannot be measured, and copying 0 bytes would hide that.
static const char *measure(int f, uint32_t *size, const char *readmsg)
{
	int r = filesize(f, size);

	if (r > 0)
		return toobig;
	if (r < 0 || *size == 0)
		return readmsg;
	return 0;
}

// Length of the file open as f, asked of the platform, not counted through
// a stream: 0, -1 when it cannot be measured, 1 when it does not fit in
// 32 bits. Measured through the handle that is copied from, so the count
// and the bytes belong to one file whatever happens to its name.
static int filesize(int f, uint32_t *size)
{
	return syslength(f, size);
}

static int say(const char *msg)
{
	if (msg != said)
		sysout(msg);
	return 1;
}
