/* A small-model DOS executable: code at offset 0 of its segment, then, at the
   next paragraph, the data segment (constants, data, zeroed data, stacks and
   the heap), which DS, ES and SS address. The 32-byte header written here
   needs no relocations: start-up takes the data segment from SS.
   Set per program with --defsym: dos_stack_bytes, dos_heap_bytes.
   The link gives an ELF file (ld collects unused sections only for ELF);
   objcopy -O binary then writes the file from the load addresses. */
OUTPUT_FORMAT(elf32-i386)
OUTPUT_ARCH(i386)
ENTRY(_start)

SECTIONS
{
  .header 0 : AT(0) {
    SHORT(0x5A4D)                                   /* "MZ" */
    SHORT(dos_file_bytes % 512)                     /* bytes in the last page */
    SHORT((dos_file_bytes + 511) / 512)             /* pages in the file */
    SHORT(0)                                        /* relocations */
    SHORT(2)                                        /* header paragraphs */
    SHORT(dos_extra_paragraphs)                     /* least memory beyond the image */
    SHORT(dos_extra_paragraphs)                     /* and the most: no more */
    SHORT(dos_code_paragraphs)                      /* SS, relative to the image */
    SHORT(dos_stack_top)                            /* SP */
    SHORT(0)                                        /* checksum, unused */
    SHORT(_start)                                   /* IP */
    SHORT(0)                                        /* CS, relative */
    SHORT(0x1C)                                     /* relocation table offset */
    SHORT(0)                                        /* overlay */
    LONG(0)                                         /* up to 32 bytes */
  }

  .text 0 : AT(32) {
    *(.text.start)
    *(.text .text.*)
    . = ALIGN(16);
  }
  dos_code_paragraphs = SIZEOF(.text) / 16;
  dos_code_bytes = SIZEOF(.text);                   /* for the size budget */

  .data 0 : AT(32 + SIZEOF(.text)) {
    /* A guard word at offset 0: no object of ours has the address nullptr. */
    LONG(0)
    *(.rodata .rodata.*)
    . = ALIGN(4);
    __init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
    KEEP(*(.init_array))
    __init_array_end = .;
    *(.data .data.*)
    . = ALIGN(2);
  }
  dos_image_data_bytes = SIZEOF(.data);

  .bss (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.* COMMON)
    . = ALIGN(4);
    __bss_end = .;
    . += dos_stack_bytes;
    dos_stack_top = .;
    __heap_start = .;
    . += dos_heap_bytes;
    __heap_end = .;
  }

  dos_file_bytes = 32 + SIZEOF(.text) + dos_image_data_bytes;
  dos_extra_paragraphs = (__heap_end - dos_image_data_bytes + 15) / 16 + 1;

  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.gnu*) *(.interp) *(.dynamic) }
}

ASSERT(__heap_end <= 0xFFF0, "the data segment does not fit in 64 KB")
ASSERT(SIZEOF(.text) <= 0x10000, "the code segment does not fit in 64 KB")
