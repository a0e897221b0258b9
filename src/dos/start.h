// What the DOS start-up leaves for the rest of the program.
#ifndef START_H
#define START_H

#include <stdint.h>

#include "../sizes.h"

extern uint16_t dosmajor;    // DOS version, major part
extern char *heapnext;       // free memory inside the program's segment
extern char *heapend;

// The program's own path as DOS started it; empty before DOS 3.0.
extern char self[SELFLEN];

#endif
