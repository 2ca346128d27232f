/* The probe's user handler for INT 33h function 0Ch: far called by the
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

        .bss
        .globl  probe_calls
        .globl  probe_records
        .balign 2
probe_calls:
        .skip   2
probe_records:
        .skip   96

        .section .note.GNU-stack, "", @progbits
