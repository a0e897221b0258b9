/* A DOS program of one segment: a 32-byte MZ header without relocations,
   then code and data linked at offset 0, then BSS and the stack, which
   the header asks DOS to reserve. The heap follows, up to 64 KiB. */
OUTPUT_FORMAT(binary)
ENTRY(_start)

STACKSIZE = 4096;

SECTIONS
{
	.header 0 : AT(0)
	{
		SHORT(0x5A4D)                   /* MZ */
		SHORT(__filesize % 512)         /* bytes in the last page */
		SHORT((__filesize + 511) / 512) /* pages */
		SHORT(0)                        /* relocations */
		SHORT(2)                        /* header paragraphs */
		SHORT(__minalloc)
		SHORT(0xFFFF)                   /* maxalloc */
		SHORT(0)                        /* SS */
		SHORT(__stack_top)              /* SP */
		SHORT(0)                        /* checksum */
		SHORT(_start)                   /* IP */
		SHORT(0)                        /* CS */
		SHORT(0x1C)                     /* relocation table */
		SHORT(0)                        /* overlay */
		LONG(0)
	}

	.text 0 : AT(32)
	{
		KEEP(*(.text.start))
		*(.text .text.*)
	}
	.data :
	{
		*(.rodata .rodata.*)
		*(.data .data.*)
		. = ALIGN(4);
		__init_array_start = .;
		KEEP(*(.init_array .init_array.*))
		__init_array_end = .;
	}
	__image_end = .;
	.bss (NOLOAD) :
	{
		__bss_start = .;
		*(.bss .bss.*)
		*(COMMON)
		__bss_end = .;
	}
	. = ALIGN(16);
	. = . + STACKSIZE;
	__stack_top = .;

	__filesize = 32 + __image_end;
	__minalloc = (__stack_top - __image_end + 15) / 16;

	/DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) }
}
ASSERT(__stack_top < 0xFFF0, "the program does not fit in one segment")
