/* TALVORN.COM: one segment from offset 100h (after the PSP), the resident
   part first (entries, the core, their data and stack, all of it in the
   file, zeros included, so nothing beyond the kept paragraphs is needed),
   then the transient part, freed when the driver goes resident. */
OUTPUT_FORMAT(elf32-i386)
OUTPUT_ARCH(i386)
ENTRY(_start)

SECTIONS
{
  /* The PSP's FCBs and command tail, after the transient part has read the
     command line: records the resident part writes before it reads them,
     in no byte of the file. */
  .psp 0x5C (NOLOAD) : {
    *(.bss.psp)
  }
  ASSERT(. <= 0x100, "the records kept in the PSP do not fit in its FCBs and command tail")

  .com 0x100 : AT(0x100) {
    KEEP(*(.text.start))
    *stub.S.o*(.text .text.*)
    *resident.cpp.o*(.text .text.*)
    EXCLUDE_FILE(*libdriver_core.a:start_driver.cpp.o*) *libdriver_core.a:*(.text .text.*)
    *stub.S.o*(.rodata .rodata.* .data .data.*)
    *resident.cpp.o*(.rodata .rodata.* .data .data.*)
    EXCLUDE_FILE(*libdriver_core.a:start_driver.cpp.o*) *libdriver_core.a:*(.rodata .rodata.* .data .data.*)
    *stub.S.o*(.bss .bss.* COMMON)
    *resident.cpp.o*(.bss .bss.* COMMON)
    EXCLUDE_FILE(*libdriver_core.a:start_driver.cpp.o*) *libdriver_core.a:*(.bss .bss.* COMMON)
    . = ALIGN(16);
    driver_resident_end = .;
    *(.text.transient)
    *(.text .text.*)
    *(.rodata .rodata.*)
    *(.data .data.*)
    *(.bss .bss.* COMMON)
    . = ALIGN(2);
  }
  driver_file_end = .;

  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.gnu*) *(.interp) *(.dynamic) *(.init_array*) }
}

/* A .COM's code, data and the stack DOS puts at the top of the segment. */
ASSERT(driver_file_end <= 0xF000, "TALVORN.COM does not leave its stack room in 64 KB")
