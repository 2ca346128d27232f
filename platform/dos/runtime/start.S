/* Program entry. The loader leaves DS = ES = the PSP and SS:SP at the top of
   the stack in our data segment. */
#undef i386
        .code16
        .section .text.start, "ax", @progbits

        .globl  _start
        .globl  dos_data_segment

        /* Only 8086 instructions until the processor is known. */
        .arch   i8086
_start:
        pushf
        pop     %ax
        mov     %ax, %cx
        and     $0x0FFF, %ax
        push    %ax
        popf
        pushf
        pop     %ax
        and     $0xF000, %ax
        cmp     $0xF000, %ax            /* 8086 and 80186: bits 12-15 stay set */
        je      .Lold_processor
        mov     %cx, %ax
        or      $0xF000, %ax
        push    %ax
        popf
        pushf
        pop     %ax
        test    $0xF000, %ax            /* 80286 in real mode: they stay clear */
        jz      .Lold_processor
        push    %cx
        popf

        .arch   i386
        mov     %ds, %bx                /* the PSP */
        mov     %ss, %ax
        mov     %ax, %ds
        mov     %ax, %es
        mov     %ax, %cs:dos_data_segment
        cld
        /* The loader does not clear memory beyond the image. */
        mov     $__bss_start, %di
        mov     $__bss_end, %cx
        sub     %di, %cx
        xor     %al, %al
        rep stosb
        mov     %bx, dos_psp_segment
        movzwl  %sp, %esp               /* the code addresses the stack through ESP */
        xor     %ebp, %ebp
        calll   dos_start               /* does not return */

        .arch   i8086
.Lold_processor:
        push    %cs
        pop     %ds
        mov     $.Lold_processor_text, %dx
        mov     $0x09, %ah
        int     $0x21
        mov     $0x4C01, %ax
        int     $0x21

.Lold_processor_text:
        .ascii  "This program needs an 80386 or later processor.\r\n$"

        .balign 2
        /* Written at start; interrupt entries load DS and ES from it. */
dos_data_segment:
        .word   0

        .section .note.GNU-stack, "", @progbits
