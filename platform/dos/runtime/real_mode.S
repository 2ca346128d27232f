/* What C++ cannot reach: software interrupts with a register record, a call
   into an interrupt handler, and the entries of the vectors the program hooks.
   C++ code here is GCC's 16-bit code: near calls push 32-bit return addresses
   (calll/retl), arguments sit on the stack in 32-bit slots, and EBX, ESI, EDI
   and EBP are kept for the caller. */
#undef i386
        .code16
        .arch   i386
        .text

/* struct Registers { u16 ax, bx, cx, dx, si, di, es, ds, flags; }
   void dos_interrupt_NN(Registers* registers). The record is reached through
   EBP, that is through SS, which stays ours while DS changes for the call. */
        .macro  INTERRUPT_CALL number
        .globl  dos_interrupt_\number
dos_interrupt_\number:
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        movl    20(%esp), %ebp
        push    %es
        push    %ds
        movw    12(%ebp), %es
        movw    14(%ebp), %ds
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
        movw    %ds, 14(%ebp)
        pushf
        popw    16(%ebp)
        pop     %ds
        pop     %es
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        retl
        .endm

        INTERRUPT_CALL 10
        INTERRUPT_CALL 15
        INTERRUPT_CALL 16
        INTERRUPT_CALL 21
        INTERRUPT_CALL 33

/* void dos_call_handler(u32 far_address): enters an interrupt handler as the
   processor would (flags pushed, interrupts off); its IRET comes back here. */
        .globl  dos_call_handler
dos_call_handler:
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        leal    20(%esp), %ebx
        pushf
        cli
        lcallw  *(%ebx)
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        retl

/* Hooked vectors point at one of these entries. Each leaves room for a far
   address (where a chained call goes) and its slot number, then the common
   part saves every register, takes our data segment and, unless it already
   runs on it, our own stack: a tick may come while DOS or the BIOS runs on its
   own small one. dos_interrupt_dispatch(slot) runs the C++ handler and returns
   the far address of the handler to pass the interrupt on to, or 0. */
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
        cmpw    $0, dos_interrupt_depth
        jne     1f
        mov     %ax, %ss
        movl    $dos_interrupt_stack_top, %esp
1:      push    %cx
        pushl   %edx
        incw    dos_interrupt_depth
        cld
        pushl   %esi
        calll   dos_interrupt_dispatch
        addl    $4, %esp
        decw    dos_interrupt_depth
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

/* Ctrl-C (INT 23h): while the program holds hooked vectors, DOS must not end
   it and leave them pointing at freed memory, so the break is ignored (IRET
   tells DOS to carry on); otherwise DOS's own handler runs. */
        .globl  dos_break_entry
        .globl  dos_previous_break
dos_break_entry:
        push    %ds
        mov     %cs:dos_data_segment, %ds
        cmpw    $0, dos_hooked_vectors
        pop     %ds
        jne     1f
        ljmp    *%cs:dos_previous_break
1:      iret

/* Critical errors (INT 24h): the failing call fails (AL = 3) and the program
   sees its error, instead of DOS asking Abort, Retry, Fail over the screen
   and possibly ending the program with its hooks in place. */
        .globl  dos_critical_error_entry
dos_critical_error_entry:
        mov     $3, %al
        iret

        .balign 4
dos_previous_break:
        .long   0

        .bss
        .globl  dos_interrupt_depth
        .balign 4
dos_interrupt_depth:
        .skip   4
dos_interrupt_stack:
        .skip   2048
dos_interrupt_stack_top:

        .section .note.GNU-stack, "", @progbits
