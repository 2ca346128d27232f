/* What C++ cannot reach: software interrupts with a register record, a call
   into an interrupt handler, and the Ctrl-C and critical-error entries (the
   entries of hooked vectors are in interrupt_entry.S).
   C++ code here is GCC's 16-bit code: near calls push 32-bit return addresses
   (calll/retl), arguments sit on the stack in 32-bit slots, and EBX, ESI, EDI
   and EBP are kept for the caller. */
#undef i386
        .code16
        .arch   i386
        .text

/* Each routine in a section of its own, so that a program carries only those
   it calls. */
        .macro  ROUTINE name
        .section .text.\name, "ax", @progbits
        .globl  \name
\name:
        .endm

/* The register-record calls (interrupt_call.inc). For INT 21h the stack
   pointer at the call is kept while DOS works, for a critical error. */
#include "platform/dos/runtime/interrupt_call.inc"
        INTERRUPT_CALL 10
        INTERRUPT_CALL 15
        INTERRUPT_CALL 16
        INTERRUPT_CALL 21, keep_stack=1
        INTERRUPT_CALL 33

/* Ctrl-C (INT 23h), raised by DOS when it finds a break. While the program
   holds hooked vectors (or is already on its way out) the break is ignored
   (IRET tells DOS to carry on). Otherwise the program ends as DOS's own
   handler would end it, but through our way out, which puts the hooks, the
   cursor and the pointer back: DOS calls us on the stack of the call it was
   in, ours. Once a critical error has been answered Abort, DOS is ending the
   program itself and its own handler gets the break. */
        ROUTINE dos_break_entry
        push    %ds
        mov     %cs:dos_data_segment, %ds
        cmpw    $0, dos_break_to_dos
        jne     3f
        cmpw    $0, dos_hooked_vectors
        jne     1f
        cmpw    $0, dos_program_ending
        jne     1f
        push    %ax
        mov     %ss, %ax
        cmp     %ax, %cs:dos_data_segment
        pop     %ax
        jne     1f                      /* not on a stack of ours: not ours to end */
        mov     %ds, %ax
        mov     %ax, %es
        movzwl  %sp, %esp
        cld
        sti
        calll   dos_end_on_break        /* does not return */
1:      pop     %ds
        iret
3:      pop     %ds
        ljmp    *%cs:dos_previous_break

/* Critical errors (INT 24h). Where DOS allows it (AH bit 3) the failing call
   fails (AL = 3) and the program sees its error, instead of DOS asking
   Abort, Retry, Fail over the screen. Where it does not, DOS would take Fail
   for Abort and end the program with its hooks in place: so the hooks, the
   cursor and the pointer are put back first, and the answer is Abort (AL =
   2). Ignore is never given: it would report the failed call as done. The
   restore runs on our stack: DOS raises the error on its own, so we go below
   the frame of the INT 21h call of ours that failed (outside one there is
   none to run it on); raised on ours, below the frame it interrupts. */
        ROUTINE dos_critical_error_entry
        test    $0x08, %ah
        jz      1f
        mov     $3, %al
        iret
1:      pushal
        push    %ds
        push    %es
        mov     %cs:dos_data_segment, %ax
        mov     %ax, %ds
        mov     %ax, %es
        movw    $1, dos_break_to_dos
        mov     %ss, %cx
        movl    %esp, %edx
        cmp     %ax, %cx
        je      3f                      /* already on a stack of ours */
        cmpl    $0, dos_call_stack
        je      2f
        mov     %ax, %ss
        movl    dos_call_stack, %esp
3:      push    %cx
        pushl   %edx
        cld
        calll   dos_before_critical_abort
        cli
        popl    %edx
        pop     %cx
        mov     %cx, %ss
        movl    %edx, %esp
2:      pop     %es
        pop     %ds
        popal
        mov     $2, %al
        iret

/* u32 dos_raise_critical_error(u32 flags): INT 24h as DOS issues it inside
   one of our INT 21h calls, AH the flags of what it allows, drive 0, error
   0; returns the answer in AL. For the suite's test of the handler. */
        ROUTINE dos_raise_critical_error
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        movl    20(%esp), %eax
        mov     %al, %ah
        xor     %al, %al
        xor     %di, %di
        movl    %esp, dos_call_stack
        int     $0x24
        movl    $0, dos_call_stack
        movzbl  %al, %eax
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        retl

        .section .text.dos_previous_break, "ax", @progbits
        .balign 4
        .globl  dos_previous_break
dos_previous_break:
        .long   0

        .bss
        .balign 4
        .globl  dos_call_stack
dos_call_stack:
        .skip   4
        .globl  dos_hooked_vectors
dos_hooked_vectors:                     /* non-zero while any vector is hooked */
        .skip   2
        .globl  dos_program_ending
dos_program_ending:
        .skip   2
dos_break_to_dos:
        .skip   2
        .globl  dos_interrupt_depth
dos_interrupt_depth:                    /* our entries' nesting (interrupt_entry.S) */
        .skip   2

        .section .note.GNU-stack, "", @progbits
