// For a platform that cannot name the running program's file: the name it
// was started by, which finds the data file when that name is a path to
// the program itself rather than a link to it or a name looked up in PATH.
#include "plat.h"

const char *sysself(const char *argv0)
{
	return argv0;
}
