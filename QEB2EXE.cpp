// qeb2exe: writes the runtime image "qebbase.dat" from the tool's own folder,
// followed by every byte of the QEB file, into the QEB file's name with the
// extension "exe". One message per run on standard output; exit 0 after
// "Done", 1 after an error, and no partial output left behind.
#include "src/path.h"
#include "src/plat.h"
#include "src/stream.h"

enum { BUFSIZE = 32000 };

static const char toomany[] = "Enter 1 argument please...\n";
static const char usage[] = "Usage: QEB2EXE [qebfile]\n";
static const char noqeb[] = "Error: cannot read QEB file\n";
static const char nomem[] = "Error: program needs more memory\n";
static const char nodat[] = "Error: cannot read the [qebbase.dat] datafile\n";
static const char noexe[] = "Error: cannot write EXE file\n";
static const char overqeb[] = "Error: EXE file would overwrite the QEB file\n";
static const char overdat[] =
    "Error: EXE file would overwrite the [qebbase.dat] datafile\n";
static const char overout[] =
    "Error: standard output goes to the EXE file\n";
static const char toobig[] = "Error: EXE file would be 4 GiB or larger\n";

enum { COPYOK, READFAIL, WRITEFAIL };

static int say(const char *msg)
{
	sysout(msg);
	return 1;
}

// Length of the named file, asked of the platform apart from any stream
// that has the file open: 0, -1 when it cannot be measured, 1 when the
// length does not fit in 32 bits.
static int filesize(const char *fname, uint32_t *size)
{
	int f = sysopen(fname);

	if (f < 0)
		return -1;
	int r = syslength(f, size);
	sysclose(f);
	return r;
}

// Measures an input that its probe found non-empty; a length of 0 then
// means it shrank or cannot be measured, and copying 0 bytes would hide that.
static const char *measure(const char *fname, uint32_t *size,
			   const char *readmsg)
{
	int r = filesize(fname, size);

	if (r > 0)
		return toobig;
	if (r < 0 || *size == 0)
		return readmsg;
	return 0;
}

// 1 when path names the same file as the one called other.
static int samefile(const char *path, const char *other)
{
	int h = sysopen(other);

	if (h < 0)
		return 0;
	int r = syssame(path, h);
	sysclose(h);
	return r;
}

static int copyone(stream *in, stream *out, char *fbuf, unsigned n)
{
	if (sread(in, fbuf, n) != n)
		return READFAIL;
	swrite(out, fbuf, n);
	return sfailed(out) ? WRITEFAIL : COPYOK;
}

// Copies n bytes from in to out through fbuf, in blocks of BUFSIZE.
static int copyblocks(stream *in, stream *out, char *fbuf, uint32_t n)
{
	uint32_t blocks = n / BUFSIZE, rest = n % BUFSIZE;
	int r = COPYOK;

	for (uint32_t i = 0; i < blocks && r == COPYOK; i++)
		r = copyone(in, out, fbuf, BUFSIZE);
	if (rest && r == COPYOK)
		r = copyone(in, out, fbuf, rest);
	return r;
}

static void zero(char *fbuf)
{
	__builtin_memset(fbuf, 0, BUFSIZE);
}

// Ends a run whose output was opened: closes and removes it first, so that
// nothing half-written survives even if the message cannot be printed.
static int fault(char **argv, stream *out, char *fbuf, const char *msg)
{
	sclose(out);
	zero(fbuf);
	exepath(fbuf, argv[1], pathseps);
	sysdrop(fbuf);
	return say(msg);
}

static int fill(char **argv, stream *in, stream *out, char *fbuf,
		uint32_t datastart, uint32_t fsize)
{
	int r = copyblocks(in, out, fbuf, datastart);

	if (r != COPYOK)
		return fault(argv, out, fbuf, r == READFAIL ? nodat : noexe);
	sclose(in);
	sopen(in, argv[1], READMODE);
	if (sfailed(in))
		return fault(argv, out, fbuf, noqeb);
	r = copyblocks(in, out, fbuf, fsize);
	if (r != COPYOK)
		return fault(argv, out, fbuf, r == READFAIL ? noqeb : noexe);
	sclose(in);
	sclose(out);
	if (sfailed(out))
		return fault(argv, out, fbuf, noexe);
	return 0;
}

static int build(char **argv, stream *in, stream *out, char *fbuf)
{
	const char *qeb = argv[1], *msg;
	uint32_t datastart, fsize;

	zero(fbuf);
	datapath(fbuf, sysself(argv[0]), pathseps);
	if (probe(in, fbuf))
		return say(nodat);
	sysout("Compiling...\n");
	if ((msg = measure(fbuf, &datastart, nodat)))
		return say(msg);
	srewind(in);
	if (sfailed(in))
		return say(nodat);
	// Both lengths are known before anything is written, so an output
	// that 32 bits cannot describe is refused rather than cut short.
	if ((msg = measure(qeb, &fsize, noqeb)))
		return say(msg);
	if (fsize > 0xFFFFFFFFu - datastart)
		return say(toobig);
	zero(fbuf);
	exepath(fbuf, qeb, pathseps);
	if (samefile(fbuf, qeb))
		return say(overqeb);
	if (syssame(fbuf, in->h))
		return say(overdat);
	// The closing message would land inside the finished output.
	if (sysisout(fbuf))
		return say(overout);
	sopen(out, fbuf, WRITEMODE);
	if (sfailed(out))
		return say(noexe);
	sysreserve(out->h, datastart + fsize);
	if (fill(argv, in, out, fbuf, datastart, fsize))
		return 1;
	sysout("Done\n");
	return 0;
}

static int assemble(char **argv, stream *in, stream *out)
{
	char *fbuf = (char *)sysalloc(BUFSIZE);

	if (!fbuf)
		return say(nomem);
	int r = build(argv, in, out, fbuf);
	sysfree(fbuf);
	return r;
}

static int run(int argc, char **argv, stream *in, stream *out)
{
	if (argc > 2)
		return say(toomany);
	if (argc < 2 || argv[1][0] == 0)
		return say(usage);
	if (probe(in, argv[1]))
		return say(noqeb);
	sclose(in);
	return assemble(argv, in, out);
}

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
