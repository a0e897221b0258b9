// The demonstration runtime image. qeb2exe appends a QEB file to it; this
// program finds those bytes after the image that its own MZ header declares
// and prints them as text.
#include "int21.h"

static char buf[512];

#define MSG(name, text) static const char name[] = text;
#include "../../runtime/messages.def"
#undef MSG

// A message, each newline as CR LF.
static void say(const char *s)
{
	for (; *s; s++) {
		if (*s == '\n')
			dosput("\r", 1);
		dosput(s, 1);
	}
}

// The image ends where the header says: whole pages, less what the last
// one leaves unused.
static uint32_t imagelen(u16 h)
{
	u16 got;

	if (dosread(h, buf, 6, &got) || got != 6)
		return 0;
	u16 last = (unsigned char)buf[2] | (unsigned char)buf[3] << 8;
	u16 pages = (unsigned char)buf[4] | (unsigned char)buf[5] << 8;
	return (uint32_t)pages * 512 - (last ? 512 - last : 0);
}

// Text as DOS shows it: a bare LF becomes CR LF, Ctrl-Z ends the text.
// 1 when there was anything to read, 0 when not, -1 when a read failed,
// which is no end of the text.
static int show(u16 h)
{
	u16 got;
	int any = 0;
	char prev = 0;

	for (;;) {
		if (dosread(h, buf, sizeof buf, &got))
			return -1;
		if (!got)
			return any;
		any = 1;
		for (u16 i = 0; i < got; i++) {
			char c = buf[i];
			if (c == 0x1A)
				return any;
			if (c == '\n' && prev != '\r')
				dosput("\r", 1);
			dosput(&c, 1);
			prev = c;
		}
	}
}

int main(int argc, char **argv)
{
	u16 h;
	uint32_t pos;

	(void)argc;
	if (!argv[0][0] || dosopen(argv[0], 0, &h)) {
		say(noopen);
		return 1;
	}
	uint32_t start = imagelen(h);
	if (!start || dosseek(h, 0, start, &pos)) {
		say(noread);
		dosclose(h);
		return 1;
	}
	int any = show(h);
	if (any < 0)
		say(noread);
	else if (!any)
		say(nodata);
	dosclose(h);
	return any < 0;
}
