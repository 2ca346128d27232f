/* TALVORN.COM's resident entries: the program's first bytes, the signature
   a second copy looks for, INT 33h, the serial port's IRQ, the BIOS's PS/2
   callback and the far call of the user handler. Each entry saves every
   register, takes the driver's segment (CS: a .COM is one segment) and,
   unless it already runs on it, the driver's own stack, then calls its C++
   side (resident.cpp). C++ here is GCC's 16-bit code: near calls push 32-bit
   return addresses, the first arguments go in EAX, EDX and ECX. */
#undef i386
        .code16
        .arch   i386

        .section .text.start, "ax", @progbits
        .globl  _start
        .globl  driver_signature
_start:
        jmp     transient_start         /* three bytes: the signature is at 103h */
driver_signature:
        .ascii  "TALVORN\0"

        .text

/* Onto the driver's stack (DS already ours), keeping the caller's SS:ESP on
   it; a nested entry (INT 33h from the user handler) stays where it is.
   Uses BX, ESI and DI only. */
        .macro  ENTER_DRIVER
        mov     %ss, %bx
        movl    %esp, %esi
        cmpw    $0, driver_depth
        jne     1f
        mov     %ds, %di
        mov     %di, %ss
        movl    $driver_stack_top, %esp
1:      push    %bx
        pushl   %esi
        incw    driver_depth
        mov     %ds, %di
        mov     %di, %es
        cld
        .endm

        .macro  LEAVE_DRIVER
        decw    driver_depth
        popl    %esi
        pop     %bx
        mov     %bx, %ss
        movl    %esi, %esp
        .endm

        .macro  SAVE_ALL
        pushal
        push    %ds
        push    %es
        push    %fs
        push    %gs
        push    %cs
        pop     %ds
        .endm

        .macro  RESTORE_ALL
        pop     %gs
        pop     %fs
        pop     %es
        pop     %ds
        popal
        .endm

/* INT 33h. The call's registers go into mouse_registers (calls never nest
   but through the user handler, whose caller is no INT 33h); the results
   come back into the saved frame: AX, BX, CX, DX, SI, DI and ES. */
        .globl  driver_mouse_entry
driver_mouse_entry:
        SAVE_ALL
        mov     %ax, mouse_registers
        mov     %bx, mouse_registers+2
        mov     %cx, mouse_registers+4
        mov     %dx, mouse_registers+6
        mov     %si, mouse_registers+8
        mov     %di, mouse_registers+10
        mov     %es, mouse_registers+12
        ENTER_DRIVER
        movl    $mouse_registers, %eax
        calll   residentMouseCall
        LEAVE_DRIVER
        /* The frame: GS, FS, ES, DS, then EDI ESI EBP ESP EBX EDX ECX EAX. */
        mov     %sp, %bp
        mov     mouse_registers, %ax
        mov     %ax, 36(%bp)
        mov     mouse_registers+2, %ax
        mov     %ax, 24(%bp)
        mov     mouse_registers+4, %ax
        mov     %ax, 32(%bp)
        mov     mouse_registers+6, %ax
        mov     %ax, 28(%bp)
        mov     mouse_registers+8, %ax
        mov     %ax, 12(%bp)
        mov     mouse_registers+10, %ax
        mov     %ax, 8(%bp)
        mov     mouse_registers+12, %ax
        mov     %ax, 4(%bp)
        RESTORE_ALL
        iret

/* The serial port's IRQ; the C++ side ends it at the PIC. */
        .globl  driver_irq_entry
driver_irq_entry:
        SAVE_ALL
        ENTER_DRIVER
        calll   residentSerialInterrupt
        LEAVE_DRIVER
        RESTORE_ALL
        iret

/* The PS/2 callback, far called by the BIOS with four words on the stack
   (status, X, Y, 0 from the top down); it returns with a far return and
   leaves them. Past the 40 bytes saved and the far return address: 0 at 44,
   Y at 46, X at 48, status at 50. */
        .globl  driver_ps2_entry
driver_ps2_entry:
        SAVE_ALL
        mov     %sp, %bp
        movzbl  50(%bp), %eax
        movzbl  48(%bp), %edx
        movzbl  46(%bp), %ecx
        ENTER_DRIVER
        calll   residentPs2Packet
        LEAVE_DRIVER
        RESTORE_ALL
        lret

/* Ctrl-C (INT 23h) and critical errors (INT 24h) while the transient part
   runs: between taking the vectors and going resident, DOS must not end the
   program and free the memory they lead to. Ctrl-C is ignored, a failing
   call fails (AL = 3). DOS puts both vectors back from the PSP at the end. */
        .globl  driver_break_entry
driver_break_entry:
        iret
        .globl  driver_critical_error_entry
driver_critical_error_entry:
        mov     $3, %al
        iret

/* void driver_call_handler(const HandlerCall*): the user handler, far called
   with AX, BX, CX, DX, SI, DI as the record gives them; it may change any
   register but SS:SP. */
        .globl  driver_call_handler
driver_call_handler:
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        movl    20(%esp), %ebp
        push    %ds
        push    %es
        pushl   %ebp
        movw    0(%ebp), %ax
        movw    2(%ebp), %bx
        movw    4(%ebp), %cx
        movw    6(%ebp), %dx
        movw    8(%ebp), %si
        movw    10(%ebp), %di
        lcallw  *12(%ebp)
        popl    %ebp
        pop     %es
        pop     %ds
        cld
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        retl

        .data
        .balign 2
mouse_registers:
        .skip   14
driver_depth:
        .word   0

        .bss
        .balign 16
driver_stack:
        .skip   768
driver_stack_top:

        .section .note.GNU-stack, "", @progbits
