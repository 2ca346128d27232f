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

/* struct CallRegisters { u16 ax, bx, cx, dx, si, di, es, flags; }
   void transient_int_NN(CallRegisters*), the record on the stack. */
        .macro  INTERRUPT_CALL number
        .globl  transient_int_\number
transient_int_\number:
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        movl    20(%esp), %ebp
        push    %es
        movw    12(%ebp), %es
        movw    0(%ebp), %ax
        movw    2(%ebp), %bx
        movw    4(%ebp), %cx
        movw    6(%ebp), %dx
        movw    8(%ebp), %si
        movw    10(%ebp), %di
        pushl   %ebp
        int     $0x\number
        popl    %ebp
        movw    %ax, 0(%ebp)
        movw    %bx, 2(%ebp)
        movw    %cx, 4(%ebp)
        movw    %dx, 6(%ebp)
        movw    %si, 8(%ebp)
        movw    %di, 10(%ebp)
        movw    %es, 12(%ebp)
        pushf
        popw    14(%ebp)
        pop     %es
        cld
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        retl
        .endm

        INTERRUPT_CALL 15
        INTERRUPT_CALL 21
        INTERRUPT_CALL 33

        .section .note.GNU-stack, "", @progbits
