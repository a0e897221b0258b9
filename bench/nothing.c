/* A program that does nothing, built static like the floor: the least
 * memory a process of this kind has, beside which qeb2exe's own peak is
 * read. */
int main(void)
{
	return 0;
}
