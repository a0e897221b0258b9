// The tool's two sizes, each written once; the build reads them from here
// for the shell tests and the assembly program too, so keep the form
// "NAME = number".
#ifndef SIZES_H
#define SIZES_H

enum {
	// The work buffer, which is also the copy block.
	BUFSIZE = 32000,
	// Only this many characters of a source path are looked at.
	PATHMAX = 31000,
};

#endif
