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

/* Ctrl-C (INT 23h) and critical errors (INT 24h) while the transient part
   runs: between taking the vectors and going resident, DOS must not end the
   program and free the memory they lead to. Ctrl-C is ignored, a failing
   call fails (AL = 3). DOS puts both vectors back from the PSP at the end, so neither stays
   resident. */
        .globl  driver_break_entry
driver_break_entry:
        iret
        .globl  driver_critical_error_entry
driver_critical_error_entry:
        mov     $3, %al
        iret

        .section .note.GNU-stack, "", @progbits
