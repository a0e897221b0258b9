// libFuzzer target for the two path rules in both separator styles: "/"
// (POSIX) and "\\/:" (DOS and Windows). The first byte picks the rule and
// the style; the rest is the source path.
// What must always hold: nothing is read or written outside the buffers
// (AddressSanitizer watches), the result ends in the data file's name or
// the output's extension (src/names.h), and what comes before that is a
// prefix of the source cut where the rule says.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "../src/names.h"
#include "../src/path.h"

static const char *const styles[] = {DOSSEPS, "/"};

static bool issep(char c, const char *seps)
{
	return c && strchr(seps, c);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 1)
		return 0;
	const char *seps = styles[data[0] % 2];
	bool data_rule = data[0] & 4;
	// The source ends at its first zero byte, as in an argument vector.
	size_t n = strnlen((const char *)data + 1, size - 1);
	char *src = (char *)malloc(n + 1);
	memcpy(src, data + 1, n);
	src[n] = 0;
	// The tool's own buffer: exactly BUFSIZE bytes, not zeroed here, so
	// a missing terminator would show.
	char *buf = (char *)malloc(BUFSIZE);
	memset(buf, 0x55, BUFSIZE);

	size_t seen = n < PATHMAX ? n : PATHMAX;
	size_t keep;
	const char *tail;
	if (data_rule) {
		keep = datapath(buf, src, seps);
		tail = DATANAME;
		// Kept: up to and including the last separator that was seen.
		size_t want = 0;
		for (size_t i = 0; i < seen; i++)
			if (issep(src[i], seps))
				want = i + 1;
		if (keep != want)
			abort();
	} else {
		exepath(buf, src, seps);
		tail = EXEEXT;
		keep = strlen(buf) - strlen(EXEEXT);
		// No dot may survive in the last component, and the cut lies
		// at a dot or at the end of what was seen.
		size_t base = 0;
		for (size_t i = 0; i < keep; i++)
			if (issep(src[i], seps))
				base = i + 1;
		if (memchr(src + base, '.', keep - base))
			abort();
		if (keep != seen && src[keep] != '.')
			abort();
	}
	size_t len = strlen(buf);
	if (keep > PATHMAX || len != keep + strlen(tail) ||
	    memcmp(buf, src, keep) != 0 || strcmp(buf + keep, tail) != 0)
		abort();
	free(buf);
	free(src);
	return 0;
}
