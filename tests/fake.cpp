/*
 * Serves the platform calls from memory: a path leads to a shared file record in fk.files, and a
 * handle is an index into a table that pairs such a record with a position of its own. Reads and
 * writes ask limit how much may pass, which is where faults and partial transfers arise. syscreate
 * also notes its file in kept, apart from the handle, until sysdrop or syskeep lets it go. A test
 * calls fakereset first, then sets up files and faults in fk.
 */
#include "fake.h"

#include <cstdlib>
#include <cstring>

int qebmain(int argc, char **argv); // the tool's main, renamed for the tests

#include "../src/plat.h"

fakefs fk;

const char pathseps[] = "\\";
unsigned sysbufsize = 0;

namespace {

struct handle {
	std::shared_ptr<ffile> f;
	std::string name;
	uint64_t pos = 0;
	bool write = false;
	bool open = false;
};

std::vector<handle> handles;

// The platform's own hold on the output between syscreate and sysdrop or
// syskeep.
struct {
	std::shared_ptr<ffile> f;
	std::string name;
	bool fresh; // created by syscreate and not cut since
} kept;

// The pointer leads into the vector, so a later add may leave it dangling.
handle *get(int h)
{
	if (h < 0 || (size_t)h >= handles.size() || !handles[h].open)
		return nullptr;
	return &handles[h];
}

int add(const std::string &name, std::shared_ptr<ffile> f, bool write)
{
	handle n;
	n.f = f;
	n.name = name;
	n.write = write;
	n.open = true;
	// Slots are not reused, so a closed number stays invalid until fakereset.
	handles.push_back(n);
	fk.openhandles++;
	return (int)handles.size() - 1;
}

uint64_t size(const ffile &f)
{
	return f.virt ? f.virt : f.sink ? f.sunk : f.data.size();
}

// How many of n bytes at pos pass before the fault; -1 for none at all.
long limit(const fault &fl, const handle &h, unsigned n)
{
	// A partial transfer that the next call simply continues.
	if (fk.chunk && n > fk.chunk)
		n = fk.chunk;
	// A transfer ending exactly at the fault passes. With at 5 and shortio, 8 bytes from 0 give 5,
	// and the next call, at 5, gives -1.
	if (fl.name != h.name || h.pos + n <= fl.at)
		return n;
	if (fl.shortio && h.pos < fl.at)
		return (long)(fl.at - h.pos);
	return -1;
}

} // namespace

void fakereset()
{
	fk = fakefs();
	handles.clear();
	kept.f.reset();
	sysbufsize = 0;
}

void fakefile(const std::string &name, const std::string &data)
{
	auto f = std::make_shared<ffile>();
	f->data = data;
	fk.files[name] = f;
}

std::string fakedata(const std::string &name)
{
	auto it = fk.files.find(name);
	return it == fk.files.end() ? "<none>" : it->second->data;
}

int fakerun(std::vector<std::string> args)
{
	std::vector<char *> argv;
	for (auto &a : args)
		argv.push_back(&a[0]);
	argv.push_back(nullptr);
	return qebmain((int)args.size(), argv.data());
}

int sysopen(const char *path)
{
	auto it = fk.files.find(path);
	if (it == fk.files.end() || it->second->special)
		return -1;
	return add(path, it->second, false);
}

int syscreate(const char *path)
{
	fk.ops.push_back(std::string("create ") + path);
	auto it = fk.files.find(path);
	std::shared_ptr<ffile> f;
	// Must be settled before fk.files[path] below adds the name.
	kept.fresh = it == fk.files.end();
	if (it != fk.files.end()) {
		f = it->second;
		if (f->special || f->readonly)
			return OUTBAD;
		if (f->busy)
			return OUTBUSY;
	} else {
		if (fk.createfail == path)
			return OUTBAD;
		f = fk.files[path] = std::make_shared<ffile>();
	}
	kept.f = f;
	kept.name = path;
	return add(path, f, true);
}

int syscut(int h)
{
	handle *p = get(h);
	if (!p || fk.cutfail == p->name)
		return -1;
	fk.ops.push_back("cut " + p->name);
	// From here on syskeep leaves the file in place.
	kept.fresh = false;
	p->f->data.clear();
	p->f->sunk = 0;
	return 0;
}

// Empties the kept file and removes its name while the name still leads
// there and is no link.
static void unmake()
{
	kept.f->data.clear();
	kept.f->sunk = 0;
	auto it = fk.files.find(kept.name);
	// Compares records, not names: if a test has pointed the name at another file meanwhile, that
	// file keeps it.
	if (it != fk.files.end() && it->second == kept.f &&
	    !fk.links.count(kept.name)) {
		fk.ops.push_back("unlink " + kept.name);
		fk.files.erase(it);
	}
}

void sysdrop(void)
{
	fk.ops.push_back("drop");
	if (kept.f)
		unmake();
	kept.f.reset();
}

void syskeep(void)
{
	fk.ops.push_back("keep");
	if (kept.f && kept.fresh)
		unmake();
	kept.f.reset();
}

long sysread(int h, void *buf, unsigned n)
{
	handle *p = get(h);
	if (!p || p->write)
		return -1;
	// Judged by the bytes asked for, so a request reaching past the fault fails even if the file
	// ends before it.
	long k = limit(fk.readfail, *p, n);
	if (k < 0)
		return -1;
	// A file that shrank below the position gives 0 instead of wrapping round.
	uint64_t have = size(*p->f) > p->pos ? size(*p->f) - p->pos : 0;
	if ((uint64_t)k > have)
		k = (long)have;
	char *c = (char *)buf;
	if (p->f->virt) {
		for (long i = 0; i < k;) {
			uint64_t o = p->pos + i;
			// The pattern changes only at multiples of BUFSIZE, so each run stops there at the
			// latest.
			long run = (long)(BUFSIZE - o % BUFSIZE);
			if (run > k - i)
				run = k - i;
			memset(c + i, pattern(o), run);
			i += run;
		}
	} else {
		memcpy(c, p->f->data.data() + p->pos, k);
	}
	p->pos += k;
	return k;
}

long syswrite(int h, const void *buf, unsigned n)
{
	handle *p = get(h);
	if (!p || !p->write)
		return -1;
	if (fk.onwrite)
		fk.onwrite();
	long k = limit(fk.writefail, *p, n);
	if (k <= 0)
		return k < 0 ? -1 : 0;
	const char *c = (const char *)buf;
	if (p->f->sink) {
		p->f->sunk += k;
		p->f->last = (unsigned char)c[k - 1];
	} else {
		// Overwrites what is there and grows the string at its end; a position beyond the end
		// makes replace throw.
		p->f->data.replace(p->pos, k, c, k);
	}
	p->pos += k;
	return k;
}

namespace {

// How far the copy may go from h before it would meet the fault.
uint64_t before(const fault &fl, const handle &h, uint64_t n)
{
	if (fl.name != h.name || h.pos + n <= fl.at)
		return n;
	return h.pos < fl.at ? fl.at - h.pos : 0;
}

} // namespace

uint32_t syscopy(int in, int out, uint32_t n)
{
	handle *i = get(in), *o = get(out);
	if (!i || !o || i->write || !o->write || !fk.kchunk || !fk.kcalls)
		return 0;
	// A skipped call does not use up one of kcalls.
	if (fk.kskip > 0) {
		fk.kskip--;
		return 0;
	}
	if (fk.kcalls > 0)
		fk.kcalls--;
	uint64_t k = n < fk.kchunk ? n : fk.kchunk;
	// Cut to the nearer fault beforehand: both positions at 7000, kchunk 7000 and a write fault at
	// 8193 leave 1193 bytes. fk.chunk may still split these, hence the loops.
	k = before(fk.readfail, *i, before(fk.writefail, *o, k));
	std::string buf(k, 0);
	uint32_t done = 0;
	while (done < k) {
		long r = sysread(in, &buf[0], (unsigned)(k - done));
		if (r <= 0)
			break;
		for (long w = 0; w < r;) {
			long m = syswrite(out, buf.data() + w, (unsigned)(r - w));
			if (m <= 0)
				return done; // cannot happen short of the fault
			w += m;
		}
		done += (uint32_t)r;
	}
	fk.kmoved += done;
	return done;
}

int sysseek(int h, uint32_t off)
{
	handle *p = get(h);
	if (!p || fk.seekfail == p->name)
		return -1;
	p->pos = off;
	return 0;
}

int syslength(int h, uint32_t *len)
{
	handle *p = get(h);
	if (!p || fk.lengthfail == p->name)
		return -1;
	ffile &f = *p->f;
	if (f.shrinkbefore >= 0 && (uint64_t)f.shrinkbefore < f.data.size())
		f.data.resize(f.shrinkbefore);
	// Taken between the two shrinks, so after the second the caller holds a length the file no
	// longer has.
	uint64_t n = size(f) + fk.lengthlie;
	if (f.shrinkafter >= 0 && (uint64_t)f.shrinkafter < f.data.size())
		f.data.resize(f.shrinkafter);
	if (n > 0xFFFFFFFFu)
		return 1;
	*len = (uint32_t)n;
	return 0;
}

int sysclose(int h)
{
	handle *p = get(h);
	if (!p)
		return -1;
	// The handle is gone even when the close reports failure.
	p->open = false;
	fk.openhandles--;
	return p->write && fk.closefail == p->name ? -1 : 0;
}

void sysreserve(int h, uint32_t n)
{
	if (get(h))
		fk.reserved = n;
}

int syssame(int a, int b)
{
	handle *p = get(a), *q = get(b);
	return p && q && p->f == q->f;
}

int sysisout(int h)
{
	handle *p = get(h);
	auto it = fk.files.find(fk.stdoutname);
	if (!p || fk.isoutfail == p->name)
		return -1;
	return it != fk.files.end() && it->second == p->f;
}

void sysout(const char *msg)
{
	fk.out += msg;
}

void syserr(const char *msg)
{
	fk.err += msg;
}

void *sysalloc(unsigned n)
{
	if (n == fk.allocfail)
		return nullptr;
	// The 16 bytes in front hold the size for sysfree: n of 64 takes 80, but counts as 64 in live.
	unsigned *p = (unsigned *)malloc(n + 16);
	*p = n;
	fk.live += n;
	if (fk.live > fk.peak)
		fk.peak = fk.live;
	return (char *)p + 16;
}

void sysfree(void *p)
{
	if (!p)
		return;
	unsigned *q = (unsigned *)((char *)p - 16);
	fk.live -= *q;
	free(q);
}

const char *sysself(const char *argv0)
{
	if (fk.noself)
		return nullptr;
	return fk.self.empty() ? argv0 : fk.self.c_str();
}
