// Holds a file open for writing with no sharing, as a run of the Windows
// program does, until standard input ends; prints "held" once it has it.
// Usage: winhold FILE. Exit 1 when the file cannot be opened.
#include <windows.h>

int main(int argc, char **argv)
{
	HANDLE f = CreateFileA(argc == 2 ? argv[1] : "", GENERIC_WRITE | DELETE,
			       0, 0, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
	DWORD n;
	char c;

	if (f == INVALID_HANDLE_VALUE)
		return 1;
	WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "held\n", 5, &n, 0);
	while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &c, 1, &n, 0) && n)
		;
	CloseHandle(f);
	return 0;
}
