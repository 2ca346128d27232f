/* TALVORN.COM's resident entries: the program's first bytes, the signature
   a second copy looks for, INT 33h, the serial port's IRQ, the BIOS's PS/2
   callback, which far call the user handler, and INT 10h. Each entry saves every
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
/* Where the driver's stack lies and its size, for the probe that measures
   how deep it was used (the transient part fills it with a pattern). */
        .globl  driver_stack_extent
driver_stack_extent:
        .word   driver_stack, driver_stack_top - driver_stack

        .text

/* Runs the C++ side at EDI (EAX, EDX and ECX its arguments, EAX its
   result kept) on the driver's stack (DS already ours), keeping the
   caller's SS:ESP on it; an entry taken while the driver already runs on it
   stays there. Near called by the entries, which saved every register: one
   stack switch for them all. Uses BX, ESI and BP. */
driver_run:
        pop     %bp                     /* the return, off the stack the entry found */
        mov     %ss, %bx
        movl    %esp, %esi
        cmpw    $0, driver_depth
        jne     1f
        push    %ds
        pop     %ss
        movl    $driver_stack_top, %esp
1:      push    %bx
        pushl   %esi
        incw    driver_depth
        push    %ds
        pop     %es
        cld
        calll   *%edi
        decw    driver_depth
        popl    %esi
        pop     %bx
        mov     %bx, %ss
        movl    %esi, %esp
        jmp     *%bp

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

/* INT 33h. AX, BX, CX, DX, SI, DI and ES, pushed as a Registers record,
   are copied into mouse_registers (calls never nest but through the user
   handler, whose caller is no INT 33h); the results are copied back over
   the record, and popped once every register saved is put back. */
        .set    MOUSE_RECORD, 40        /* past SAVE_ALL's frame */
        .globl  driver_mouse_entry
driver_mouse_entry:
        push    %es
        push    %di
        push    %si
        push    %dx
        push    %cx
        push    %bx
        push    %ax
        /* Copied in before SAVE_ALL, with the record's own CX, SI, DI and
           ES (their upper halves kept): they are popped from it at the end. */
        mov     %sp, %si
        push    %ds
        push    %ss
        pop     %ds
        push    %cs
        pop     %es
        mov     $mouse_registers, %di
        mov     $7, %cx
        cld
        rep movsw
        pop     %ds
        SAVE_ALL
        movl    $mouse_registers, %eax
        movl    $residentMouseCall, %edi
        call    driver_run
        mov     %sp, %di
        add     $MOUSE_RECORD, %di
        mov     $mouse_registers, %si
        mov     $7, %cx
        push    %ss
        pop     %es
        rep movsw
        RESTORE_ALL
        pop     %ax
        pop     %bx
        pop     %cx
        pop     %dx
        pop     %si
        pop     %di
        pop     %es
        iret

/* The user handler, when the C++ side asked for it (EAX not 0): far
   called on the stack the interrupt found, as a program's handler expects,
   so that however deep it goes it never reaches the driver's memory; with
   AX, BX, CX, DX, SI, DI from driver_handler_call. It may change any
   register but SS:SP; it is never re-entered (driver_in_handler). Near
   called by the serial and PS/2 entries; DS ours again after it. */
driver_user_handler:
        testl   %eax, %eax
        jz      1f
        movb    $1, driver_in_handler
        mov     driver_handler_call, %ax
        mov     driver_handler_call+2, %bx
        mov     driver_handler_call+4, %cx
        mov     driver_handler_call+6, %dx
        mov     driver_handler_call+8, %si
        mov     driver_handler_call+10, %di
        lcallw  *driver_handler_call+12
        cli
        push    %cs
        pop     %ds
        movb    $0, driver_in_handler
1:      ret

/* The serial port's IRQ. The PIC's end of interrupt comes after the user
   handler: until then the PIC holds back the next one of ours. */
        .globl  driver_irq_entry
driver_irq_entry:
        SAVE_ALL
        movl    $residentSerialInterrupt, %edi
        call    driver_run
        call    driver_user_handler
        mov     $0x20, %al
        out     %al, $0x20
        RESTORE_ALL
        iret

/* The PS/2 callback, far called by the BIOS with four words on the stack
   (status, X, Y, 0 from the top down); it returns with a far return and
   leaves them. It runs with interrupts off, whatever the BIOS left them as,
   and puts the flags back. Past the 40 bytes saved, the flags and the far
   return address: 0 at 46, Y at 48, X at 50, status at 52. */
        .globl  driver_ps2_entry
driver_ps2_entry:
        pushf
        cli
        SAVE_ALL
        mov     %sp, %bp
        movzbl  52(%bp), %eax
        movzbl  50(%bp), %edx
        movzbl  48(%bp), %ecx
        movl    $residentPs2Packet, %edi
        call    driver_run
        call    driver_user_handler
        RESTORE_ALL
        popf
        lret

/* INT 10h, followed: the pointer is taken off the screen before a call that
   changes the mode or the rows (AH 00h, 11h, 4Fh: the C++ side tells which),
   the call is passed on, and the mode followed after it. While the BIOS
   draws (driver_video_busy) the driver does not touch video memory; a
   pointer due meanwhile is drawn once the call is over. The BIOS's flags
   and registers go back to the caller. */
        .globl  driver_video_entry
driver_video_entry:
        push    %ax                     /* the call's AX, for after it */
        test    %ah, %ah                /* 00h */
        je      1f
        cmp     $0x11, %ah
        je      1f
        cmp     $0x4F, %ah
        jne     2f
1:      SAVE_ALL
        movl    $residentVideoChanging, %edi
        call    driver_run
        RESTORE_ALL
        /* The BIOS is called with the caller's own flags (its IF among
           them), as its IRET puts them back. */
2:      incb    %cs:driver_video_busy
        push    %bp
        mov     %sp, %bp
        pushw   8(%bp)                  /* past BP, AX, IP and CS */
        mov     0(%bp), %bp
        lcallw  *%cs:driver_previous_video
        pushf
        cli
        decb    %cs:driver_video_busy
        SAVE_ALL
        mov     %sp, %bp
        movzwl  44(%bp), %eax           /* past the 40 bytes saved, the flags and BP */
        movl    $residentVideoDone, %edi
        call    driver_run
        RESTORE_ALL
        popf
        lea     4(%esp), %esp           /* BP and the call's AX, the flags kept */
        lret    $2

/* The graphics pointer's walk over its box (driver_box), called from C++
   (calll/retl; EAX the mode's GraphicsLayout, EDX nonzero to draw, ECX the
   GraphicsPointer; every register kept): for each of its 16 pixel rows on
   the screen and each byte column of the row on it, every plane's byte,
   drawn as (byte & keep) ^ flip through the core's pointerByte (the byte
   under it kept in driver_box's bytes, in the walk's order), or put back
   from them. In the planar modes the graphics controller's and sequencer's
   registers the walk sets go back as the program left them. */
        .set    WALK_DRAW, -2           /* the frame's locals */
        .set    WALK_POINTER, -4
        .set    WALK_PIXELS, -6         /* in a byte */
        .set    WALK_SPAN, -8           /* the bytes a row of 16 pixels covers */
        .set    WALK_ROW, -10
        .set    WALK_BYTE, -12          /* of the row's span */
        .set    WALK_START, -14         /* the row's offset */
        .set    WALK_MASK, -16          /* keep, flip */
        .set    WALK_SAVED, -24         /* both index registers, then the six */
        .globl  driver_walk_box
driver_walk_box:
        pushal
        push    %es
        mov     %sp, %bp
        sub     $24, %sp
        mov     %ax, %si
        mov     %dl, WALK_DRAW(%bp)
        mov     %cx, WALK_POINTER(%bp)
        mov     6(%si), %cl             /* bits per pixel: 1, 2 or 8 */
        mov     $8, %ax
        div     %cl
        mov     %al, WALK_PIXELS(%bp)
        mov     $16, %ax
        cmp     $8, %cl
        je      1f
        divb    WALK_PIXELS(%bp)
        inc     %ax                     /* 16 / pixels + 1, AH 0: an exact division */
1:      mov     %ax, WALK_SPAN(%bp)
        cmpb    $1, 7(%si)
        jbe     3f
        lea     WALK_SAVED(%bp), %di    /* ES is ours */
        mov     $0x3CE, %dx
        in      %dx, %al
        stosb
        mov     $0x3C4, %dx
        in      %dx, %al
        stosb
        mov     $walk_registers, %bx
        mov     $6, %cx
2:      mov     (%bx), %dx
        mov     2(%bx), %al
        out     %al, %dx
        inc     %dx
        in      %dx, %al
        stosb
        dec     %dx
        mov     %al, %ah
        and     3(%bx), %ah
        or      4(%bx), %ah
        mov     2(%bx), %al
        out     %ax, %dx
        add     $5, %bx
        loop    2b
3:      mov     (%si), %es              /* video memory */
        mov     $driver_box+5, %di
        movw    $0, WALK_ROW(%bp)
walk_row:
        mov     driver_box+2, %ax
        add     WALK_ROW(%bp), %ax      /* the pixel row */
        js      walk_next_row
        cmp     4(%si), %ax
        jge     walk_next_row
        xor     %cx, %cx
        cmpb    $0, 9(%si)
        je      4f
        shr     $1, %ax                 /* CGA: odd rows 2000h on */
        rcr     $1, %cx
        shr     $2, %cx
4:      mulw    2(%si)
        add     %cx, %ax
        mov     %ax, WALK_START(%bp)
        movw    $0, WALK_BYTE(%bp)
walk_byte:
        mov     driver_box, %bx
        add     WALK_BYTE(%bp), %bx     /* the byte column */
        js      walk_next_byte
        cmp     2(%si), %bx
        jge     walk_next_byte
        add     WALK_START(%bp), %bx
        cmpb    $0, WALK_DRAW(%bp)
        je      6f
        /* pointerByte(the row's screen mask, its cursor mask, bits per
           pixel, the pointer's pixel at the byte's left): regparm with the
           record returned through EAX, the last two arguments pushed. */
        push    %bx
        mov     WALK_ROW(%bp), %bx
        shl     $1, %bx
        add     WALK_POINTER(%bp), %bx
        movzwl  4(%bx), %edx
        movzwl  36(%bx), %ecx
        pop     %bx
        mov     WALK_BYTE(%bp), %al
        mulb    WALK_PIXELS(%bp)
        sub     driver_box+4, %al
        sbb     $0, %ah
        cwtl
        push    %es                     /* C++ code takes ES as ours */
        push    %ds
        pop     %es
        pushl   %eax
        movzbl  6(%si), %eax
        pushl   %eax
        lea     WALK_MASK(%bp), %ax
        calll   _ZN6driver4core11pointerByteEtthi
        add     $8, %sp
        pop     %es
6:      xor     %cx, %cx                /* the plane */
walk_plane:
        cmpb    $1, 7(%si)
        jbe     7f
        mov     $0x3CE, %dx
        mov     $4, %al                 /* read map */
        mov     %cl, %ah
        out     %ax, %dx
        mov     $0x3C4, %dx
        mov     $2, %al                 /* map mask */
        mov     $1, %ah
        shl     %cl, %ah
        out     %ax, %dx
7:      mov     (%di), %al
        cmpb    $0, WALK_DRAW(%bp)
        je      8f
        mov     %es:(%bx), %al
        mov     %al, (%di)
        and     WALK_MASK(%bp), %al
        xor     WALK_MASK+1(%bp), %al
8:      inc     %di
        mov     %al, %es:(%bx)
        inc     %cx
        cmp     7(%si), %cl
        jb      walk_plane
walk_next_byte:
        incw    WALK_BYTE(%bp)
        mov     WALK_BYTE(%bp), %ax
        cmp     WALK_SPAN(%bp), %ax
        jl      walk_byte
walk_next_row:
        incw    WALK_ROW(%bp)
        cmpw    $16, WALK_ROW(%bp)
        jl      walk_row
        cmpb    $1, 7(%si)
        jbe     10f
        lea     WALK_SAVED+2(%bp), %si
        mov     $walk_registers, %bx
        mov     $6, %cx
9:      mov     (%bx), %dx
        mov     2(%bx), %al
        mov     (%si), %ah
        inc     %si
        out     %ax, %dx
        add     $5, %bx
        loop    9b
        mov     $0x3CE, %dx
        mov     WALK_SAVED(%bp), %al
        out     %al, %dx
        mov     $0x3C4, %dx
        mov     WALK_SAVED+1(%bp), %al
        out     %al, %dx
10:     mov     %bp, %sp
        pop     %es
        popal
        retl


/* In the PSP's FCBs and command tail (5Ch-FFh), resident but read by the
   transient part only as it starts: what is written before it is read,
   and only once the command line is parsed. */
        .section .bss.psp, "aw", @nobits
        .balign 2
mouse_registers:
        .skip   14
        .globl  driver_previous_video
driver_previous_video:                  /* the transient part sets it */
        .skip   4

        .data
        .balign 2
driver_depth:
        .word   0
        .globl  driver_in_handler
driver_in_handler:
        .byte   0
        .globl  driver_video_busy
driver_video_busy:
        .byte   0
/* The registers the graphics pointer's walk sets in the planar modes: the
   port, the index, the bits of the program's value kept and the bits set. */
walk_registers:
        .word   0x3CE
        .byte   1, 0, 0                 /* no set/reset */
        .word   0x3CE
        .byte   3, 0, 0                 /* no logical function */
        .word   0x3CE
        .byte   5, 0xF4, 0              /* write and read mode 0, the shift modes kept */
        .word   0x3CE
        .byte   8, 0, 0xFF              /* every bit */
        .word   0x3CE
        .byte   4, 0, 0                 /* read map: set for each plane */
        .word   0x3C4
        .byte   2, 0, 0                 /* map mask: set for each plane */

        .bss
        .balign 4                       /* the stack: 32-bit pushes, no more */
driver_stack:
        .skip   224
driver_stack_top:

        .section .note.GNU-stack, "", @progbits
