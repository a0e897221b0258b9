#include "path.h"

#include "names.h"

static int issep(char c, const char *seps)
{
	for (; *seps; seps++)
		if (c == *seps)
			return 1;
	return 0;
}

uint32_t pathbase(const char *p, const char *seps, uint32_t *end)
{
	uint32_t i, b = 0;

	for (i = 0; i < PATHMAX && p[i]; i++)
		if (issep(p[i], seps))
			b = i + 1;
	*end = i;
	return b;
}

static const char dataname[] = DATANAME, exeext[] = EXEEXT;

static char *append(char *buf, const char *s, uint32_t n)
{
	for (uint32_t i = 0; i < n; i++)
		*buf++ = s[i];
	*buf = 0;
	return buf;
}

// The data file sits in the tool's own folder: everything up to the last
// separator, so a folder with a dot in its name (v1.0) still counts.
uint32_t datapath(char *buf, const char *own, const char *seps)
{
	uint32_t end, datastart = pathbase(own, seps, &end);

	append(append(buf, own, datastart), dataname, sizeof dataname - 1);
	return datastart;
}

// The output keeps the QEB path up to the first dot of its last component,
// so ../GAME.SRC gives ../GAME.exe and ADV.1/GAME.SRC gives ADV.1/GAME.exe.
void exepath(char *buf, const char *qeb, const char *seps)
{
	uint32_t end, i = pathbase(qeb, seps, &end);

	while (i < end && qeb[i] != '.')
		i++;
	append(append(buf, qeb, i), exeext, sizeof exeext - 1);
}
