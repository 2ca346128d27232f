/* The probe's user handlers for INT 33h function 0Ch.
   The plain handler: far called by the
   driver, it keeps the registers of its first eight calls (AX, BX, CX, DX,
   SI, DI each) and counts every call. */
#undef i386
        .code16
        .arch   i386
        .text
        .globl  probe_handler
probe_handler:
        push    %ds
        push    %bp
        mov     %cs:dos_data_segment, %bp
        mov     %bp, %ds
        mov     probe_calls, %bp
        cmp     $8, %bp
        jae     1f
        imul    $12, %bp, %bp
        mov     %ax, %ds:probe_records(%bp)
        mov     %bx, %ds:probe_records+2(%bp)
        mov     %cx, %ds:probe_records+4(%bp)
        mov     %dx, %ds:probe_records+6(%bp)
        mov     %si, %ds:probe_records+8(%bp)
        mov     %di, %ds:probe_records+10(%bp)
1:      incw    probe_calls
        pop     %bp
        pop     %ds
        lret

/* The deep handler: the same records, then 2 KB of its stack written over
   and INT 33h function 3 called from inside, its BX, CX and DX kept (up to
   eight calls) in probe_inner. A driver that calls it on a stack too small
   for that is overwritten by it. */
        .globl  probe_deep_handler
probe_deep_handler:
        push    %ds
        push    %es
        push    %bp
        mov     %cs:dos_data_segment, %bp
        mov     %bp, %ds
        mov     probe_calls, %bp
        cmp     $8, %bp
        jae     1f
        imul    $12, %bp, %bp
        mov     %ax, %ds:probe_records(%bp)
        mov     %bx, %ds:probe_records+2(%bp)
        mov     %cx, %ds:probe_records+4(%bp)
        mov     %dx, %ds:probe_records+6(%bp)
        mov     %si, %ds:probe_records+8(%bp)
        mov     %di, %ds:probe_records+10(%bp)
1:      mov     %sp, %bp
        sub     $2048, %sp
        mov     %ss, %ax
        mov     %ax, %es
        mov     %sp, %di
        mov     $1024, %cx
        mov     $0xDEAD, %ax
        cld
        rep stosw
        mov     $3, %ax
        int     $0x33
        mov     %bp, %sp
        mov     probe_calls, %bp
        cmp     $8, %bp
        jae     2f
        imul    $6, %bp, %bp
        mov     %bx, %ds:probe_inner(%bp)
        mov     %cx, %ds:probe_inner+2(%bp)
        mov     %dx, %ds:probe_inner+4(%bp)
2:      incw    probe_calls
        pop     %bp
        pop     %es
        pop     %ds
        lret

        .bss
        .globl  probe_inner
        .balign 2
probe_inner:
        .skip   48
        .globl  probe_calls
        .globl  probe_records
        .balign 2
probe_calls:
        .skip   2
probe_records:
        .skip   96

        .section .note.GNU-stack, "", @progbits
