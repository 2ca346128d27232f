/* The entries of the vectors a program hooks (dos_interrupts.cpp). Only a
   program that hooks vectors links this file, and with it our interrupt
   stack. Conventions as in real_mode.S. */
#undef i386
        .code16
        .arch   i386
        .section .text.dos_interrupt_entries, "ax", @progbits

/* Hooked vectors point at one of these entries. Each leaves room for a far
   address (where a chained call goes) and its slot number, then the common
   part saves every register, takes our data segment and, unless it already
   runs on a stack of ours (SS is our data segment: the program's own stack,
   or this stack in a nested entry), our interrupt stack: a tick may come
   while DOS or the BIOS runs on its own small one. The stack is judged by SS
   alone, so an entry nested at any point (a handler, the BIOS or a mouse
   driver may set IF) finds the frame it interrupts and goes below it.
   dos_interrupt_dispatch(slot) runs the C++ handler and returns the far
   address of the handler to pass the interrupt on to, or 0. From the return
   of the handler to the IRET interrupts stay off: the depth count and the
   stack go back together. */
        .macro  INTERRUPT_ENTRY slot
        .globl  dos_interrupt_entry_\slot
dos_interrupt_entry_\slot:
        sub     $4, %sp
        pushw   $\slot
        jmp     interrupt_common
        .endm

        INTERRUPT_ENTRY 0
        INTERRUPT_ENTRY 1
        INTERRUPT_ENTRY 2
        INTERRUPT_ENTRY 3

interrupt_common:
        pushal
        push    %ds
        push    %es
        push    %fs
        push    %gs
        mov     %sp, %bp
        movzwl  40(%bp), %esi           /* the slot, past 8 bytes of segments and 32 of pushal */
        mov     %cs:dos_data_segment, %ax
        mov     %ax, %ds
        mov     %ax, %es
        mov     %ss, %cx
        movl    %esp, %edx
        cmp     %ax, %cx
        je      1f
        mov     %ax, %ss
        movl    $dos_interrupt_stack_top, %esp
1:      push    %cx
        pushl   %edx
        incw    dos_interrupt_depth
        cld
        pushl   %esi
        calll   dos_interrupt_dispatch
        addl    $4, %esp
        cli
        decw    dos_interrupt_depth
#ifdef DOS_NESTING_TEST
        /* The test build: once, an entry nested in this window */
        cmpb    $0, nesting_forced
        jne     9f
        movb    $1, nesting_forced
        int     $DOS_NESTING_TEST_VECTOR
9:
#endif
        popl    %edx
        pop     %cx
        mov     %cx, %ss
        movl    %edx, %esp
        mov     %sp, %bp
        movw    %ax, 42(%bp)            /* the far address, or 0 */
        shrl    $16, %eax
        movw    %ax, 44(%bp)
        orw     42(%bp), %ax
        movw    %ax, 40(%bp)            /* non-zero: pass it on */
        pop     %gs
        pop     %fs
        pop     %es
        pop     %ds
        popal
        push    %bp
        mov     %sp, %bp
        cmpw    $0, 2(%bp)
        pop     %bp
        jne     2f
        add     $6, %sp
        iret
2:      add     $2, %sp
        lret                            /* into the passed-on handler, which IRETs */

#ifdef DOS_NESTING_TEST
/* u32 dos_nesting_test_interrupt(u32 vector_unused): INT 60h issued on a
   stack in a segment other than ours, as a tick comes while DOS or the BIOS
   runs on its own; returns the word it left on that stack, read back after
   the interrupt (0x1234ABCD when the stack came back as it was). */
        .globl  dos_nesting_test_interrupt
dos_nesting_test_interrupt:
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        mov     %ss, %bx
        movl    %esp, %esi
        movl    $nesting_other_stack, %eax
        shrl    $4, %eax
        mov     %ds, %cx
        add     %cx, %ax
        cli
        mov     %ax, %ss
        movl    $512, %esp
        sti
        pushl   $0x1234ABCD
        int     $0x60
        popl    %eax
        cli
        mov     %bx, %ss
        movl    %esi, %esp
        sti
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        retl

        .section .bss.nesting_other_stack, "aw", @nobits
nesting_forced:
        .skip   1
        .balign 16
nesting_other_stack:
        .skip   512
#endif

        .section .bss.dos_interrupt_stack, "aw", @nobits
        .balign 4
dos_interrupt_stack:
        .skip   2048
dos_interrupt_stack_top:

        .section .note.GNU-stack, "", @progbits
