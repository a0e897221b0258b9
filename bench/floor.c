/* The least one process can do for qeb2exe's job, the floor its times are
 * measured against: the same three opens (the data file, the QEB file and
 * the output, cut or created), one plain copy inside the kernel from each
 * input, and no checks, messages or clean-up at all.
 * Usage: floor DATAFILE QEBFILE OUTPUT */
#define _GNU_SOURCE
#include <fcntl.h>
#include <unistd.h>

static void copy(const char *from, int out)
{
	int in = open(from, O_RDONLY);

	while (copy_file_range(in, 0, out, 0, 1 << 30, 0) > 0)
		;
}

int main(int argc, char **argv)
{
	if (argc != 4)
		return 2;
	int out = open(argv[3], O_WRONLY | O_CREAT | O_TRUNC, 0666);

	copy(argv[1], out);
	copy(argv[2], out);
	return 0;
}
