// For a platform with no copy inside the system and no way to reserve a
// file's room: every byte goes through the work buffer.
#include "plat.h"

void sysreserve(int h, uint32_t n)
{
	(void)h;
	(void)n;
}

uint32_t syscopy(int in, int out, uint32_t n)
{
	(void)in;
	(void)out;
	(void)n;
	return 0;
}
