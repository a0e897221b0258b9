// The two names the tool derives: its data file's path from its own path,
// and the output's path from the QEB file's path. Both write into a buffer
// of at least PATHMAX + 12 bytes (the longest result, 11 more characters,
// and its zero) and touch no file. Each ends its result with the zero
// itself, so the buffer needs no clearing first.
#ifndef PATH_H
#define PATH_H

#include <stdint.h>

#include "sizes.h"

// In each, seps holds the characters that end a folder name ("/", "\\",
// ...).

// The length of p's folder part: the index just past its last separator
// in the first PATHMAX characters; *end gets where the scan stopped.
uint32_t pathbase(const char *p, const char *seps, uint32_t *end);

// Returns the length of the folder part that was kept.
uint32_t datapath(char *buf, const char *own, const char *seps);
void exepath(char *buf, const char *qeb, const char *seps);

#endif
