// The tool's sizes, each written once; the build reads them from here for
// the shell tests and the assembly programs too, so keep the form
// "NAME = number".
#ifndef SIZES_H
#define SIZES_H

enum {
	// The work buffer, which is also the copy block.
	BUFSIZE = 32000,
	// Only this many characters of a source path are looked at.
	PATHMAX = 31000,
};

// The DOS programs' own sizes, shared by the C++ reference and the 8086
// programs.
enum {
	// Handles whose canonical names the DOS layer records, and the room
	// for one name: AH=60h writes up to 128 bytes.
	NAMES = 4,
	NAMELEN = 128,
	// The program's own path, with its zero.
	SELFLEN = 256,
	// The most bytes the 8086 tool and the runtime image may take.
	TOOLMAX = 3072,
	RTMAX = 1024,
	// The exit status of a guarded build whose guard found its data or
	// its memory block overwritten.
	GUARDEXIT = 99,
};

#endif
