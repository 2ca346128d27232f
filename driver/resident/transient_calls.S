/* TALVORN.COM's start and the software interrupts its transient part makes
   (DOS, the BIOS's pointing-device services, and the loaded driver's INT 33h), through a register record.
   None of this stays resident. */
#undef i386
        .code16
        .arch   i386
        .section .text.transient, "ax", @progbits

        .globl  transient_start
transient_start:
        movzwl  %sp, %esp               /* the code addresses the stack through ESP */
        cld
        calll   talvornMain
        mov     $0x4C, %ah
        int     $0x21

/* The register-record calls, as the programs' run-time makes them
   (Registers in real_mode.h). */
#include "platform/dos/runtime/interrupt_call.inc"
        INTERRUPT_CALL 15
        INTERRUPT_CALL 21
        INTERRUPT_CALL 33

        .section .note.GNU-stack, "", @progbits
