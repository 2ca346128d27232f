/* TALVORN.COM's resident entries: the program's first bytes, the signature
   a second copy looks for, INT 33h, the serial port's IRQ, the BIOS's PS/2
   callback, which far call the user handler, and INT 10h. Each entry saves every
   register, takes the driver's segment (CS: a .COM is one segment) and,
   unless it already runs on it, the driver's own stack, then calls its C++
   side (resident.cpp) or, for the serial port's bytes and the PS/2 packet,
   the stub's own input routine, which calls the core. C++ here is GCC's
   16-bit code: near calls push 32-bit return addresses, the first arguments
   go in EAX, EDX and ECX. */
#undef i386
        .code16
        .arch   i386

/* resident.cpp's Resident, its DriverState first, by the offsets
   stub_offsets.h gives and resident.cpp asserts. */
#include "driver/resident/stub_offsets.h"
#define RESIDENT _ZN6driver8resident8residentE
#define S_GRAPHICS (RESIDENT + STATE_GRAPHICS)
#define BASE_OFFSET 0x80
#define BASE (RESIDENT + BASE_OFFSET)   /* in BP: every field a byte's displacement away */
#define ON_BASE(field) (field - BASE_OFFSET)(%bp)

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
   stack switch for them all, and for the stub's own input routines (which
   keep no register). Uses BX, ESI and BP. */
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
        push    %bp
        incw    driver_depth
        push    %ds
        pop     %es
        cld
        calll   *%edi
        decw    driver_depth
        pop     %bp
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
        mov     $REGISTERS_BYTES / 2, %cx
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
        mov     $REGISTERS_BYTES / 2, %cx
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
        movl    $serial_input, %edi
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
        movl    $ps2_input, %edi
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

/* The graphics pointer's walk over its box (driver_box), near called
   (BX the mode's GraphicsLayout, DL nonzero to draw, through the state's
   GraphicsPointer; BP and ES kept, no other register but FS): for each of its 16 pixel rows on
   the screen and each byte column of the row on it, every plane's byte,
   drawn as (byte & keep) ^ flip through the core's pointerByte (the byte
   under it kept in driver_box's bytes, in the walk's order), or put back
   from them. In the planar modes the graphics controller's and sequencer's
   registers the walk sets go back as the program left them. */
        .set    WALK_DRAW, -2           /* the frame's locals */
        .set    WALK_PIXELS, -6         /* in a byte */
        .set    WALK_SPAN, -8           /* the bytes a row of 16 pixels covers */
        .set    WALK_ROW, -10
        .set    WALK_BYTE, -12          /* of the row's span */
        .set    WALK_START, -14         /* the row's offset */
        .set    WALK_MASK, -16          /* keep, flip */
        .set    WALK_SAVED, -24         /* both index registers, then the six */
driver_walk_box:
        push    %bp
        mov     %sp, %bp
        sub     $24, %sp
        mov     %bx, %si
        mov     %dl, WALK_DRAW(%bp)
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
        mov     $0xC4, %dl              /* 3C4h */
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
3:      mov     (%si), %fs              /* video memory, ES and DS ours */
        mov     $driver_box+5, %di
        andw    $0, WALK_ROW(%bp)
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
        andw    $0, WALK_BYTE(%bp)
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
        add     $S_GRAPHICS, %bx
        movzwl  4(%bx), %edx
        movzwl  36(%bx), %ecx
        pop     %bx
        mov     WALK_BYTE(%bp), %al
        mulb    WALK_PIXELS(%bp)
        sub     driver_box+4, %al
        sbb     $0, %ah
        cwtl
        pushl   %eax
        movzbl  6(%si), %eax
        pushl   %eax
        lea     WALK_MASK(%bp), %ax
        calll   _ZN6driver4core11pointerByteEtthi
        add     $8, %sp
6:      xor     %cx, %cx                /* the plane */
walk_plane:
        cmpb    $1, 7(%si)
        jbe     7f
        mov     $0x3CE, %dx
        mov     $4, %al                 /* read map */
        mov     %cl, %ah
        out     %ax, %dx
        mov     $0xC4, %dl              /* 3C4h */
        mov     $2, %al                 /* map mask */
        mov     $1, %ah
        shl     %cl, %ah
        out     %ax, %dx
7:      mov     (%di), %al
        cmpb    $0, WALK_DRAW(%bp)
        je      8f
        mov     %fs:(%bx), %al
        mov     %al, (%di)
        and     WALK_MASK(%bp), %al
        xor     WALK_MASK+1(%bp), %al
8:      inc     %di
        mov     %al, %fs:(%bx)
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
        mov     $0xC4, %dl              /* 3C4h */
        mov     WALK_SAVED+1(%bp), %al
        out     %al, %dx
10:     mov     %bp, %sp
        pop     %bp
        ret

/* The input's C++ calls, by the offsets resident.cpp asserts. */
#define DECODER (RESIDENT + RESIDENT_DECODER)
#define R_UART_BASE (RESIDENT + RESIDENT_UART_BASE)
#define R_LAST_BYTE_TICK (RESIDENT + RESIDENT_LAST_BYTE_TICK)
/* Line silence that ends a packet in progress: a mouse sends each packet's
   bytes back to back (8 ms apart at 1200 baud); two ticks are 110 ms. */
#define PACKET_GAP_TICKS 2

/* The serial port's bytes, every one waiting, into the decoder; a packet
   cut short by the line's silence dropped first. Run by driver_run, as the
   C++ sides are (calll/retl). EAX: nonzero when the user handler is to be
   called. Keeps none of the registers. */
serial_input:
        xor     %edi, %edi              /* the conditions that arose */
        movl    $DECODER, %esi
        push    $0x40
        pop     %fs
        mov     %fs:0x6C, %bp           /* the BIOS's ticks */
1:      mov     R_UART_BASE, %dx
        add     $5, %dx                 /* line status */
        in      %dx, %al
        test    $1, %al                 /* data ready */
        jz      3f
        sub     $5, %dx
        in      %dx, %al
        mov     %al, %bl
        mov     %esi, %eax
        calll   _ZN6driver4core13partialPacketERKNS0_13PacketDecoderE
        test    %al, %al
        jz      2f
        mov     %bp, %ax
        sub     R_LAST_BYTE_TICK, %ax
        cmp     $PACKET_GAP_TICKS, %ax
        jb      2f
        mov     %esi, %eax
        calll   _ZN6driver4core17dropPartialPacketERNS0_13PacketDecoderE
2:      mov     %bp, R_LAST_BYTE_TICK
        sub     $REPORT_BYTES, %sp
        movzbl  %bl, %edx
        movzwl  %sp, %ecx
        mov     %esi, %eax
        calll   _ZN6driver4core16decodeSerialByteERNS0_13PacketDecoderEhRNS0_6ReportE
        test    %al, %al
        jz      4f
        movzwl  %sp, %edx
        movl    $RESIDENT, %eax
        calll   _ZN6driver4core11applyReportERNS0_11DriverStateERKNS0_6ReportE
        or      %ax, %di
4:      add     $REPORT_BYTES, %sp
        jmp     1b
3:      xchg    %edi, %eax
        jmp     input_done

/* One PS/2 packet (EAX the status, EDX X, ECX Y) into the state. EAX as
   above. */
ps2_input:
        sub     $REPORT_BYTES, %sp
        pushl   %ecx
        mov     %edx, %ecx
        mov     %eax, %edx
        leal    4(%esp), %eax           /* the report, past Y */
        calll   _ZN6driver4core15decodePs2PacketEhhh
        add     $4, %sp
        movzwl  %sp, %edx
        movl    $RESIDENT, %eax
        calll   _ZN6driver4core11applyReportERNS0_11DriverStateERKNS0_6ReportE
        add     $REPORT_BYTES, %sp
        movzwl  %ax, %eax
/* The pointer follows; then the user handler's call, for the conditions
   (AX) its mask takes: the record the stub calls it with, once back on the
   stack the interrupt found (the conditions, the buttons, the position as
   reported, the mickeys, the handler's address). Never re-entered. EAX
   nonzero: the stub is to call it. */
#define S_BUTTONS ON_BASE(STATE_BUTTONS)
#define S_MICKEYS ON_BASE(STATE_MICKEYS)      /* X, Y */
#define S_EVENT_MASK ON_BASE(STATE_EVENT_MASK)
#define S_HANDLER ON_BASE(STATE_HANDLER)      /* offset, segment */
input_done:
        calll   driver_refresh_pointer
        mov     $BASE, %bp
        and     S_EVENT_MASK, %ax
        jz      1f
        cmpb    $0, driver_in_handler
        jne     1f
        lea     S_HANDLER, %si
        mov     (%si), %dx
        or      2(%si), %dx
        jz      1f
        mov     $driver_handler_call, %di
        stosw
        mov     S_BUTTONS, %ax
        stosw
        leal    -BASE_OFFSET(%bp), %eax /* the state */
        calll   _ZN6driver4core9reportedXERKNS0_11DriverStateE
        stosw
        leal    -BASE_OFFSET(%bp), %eax
        calll   _ZN6driver4core9reportedYERKNS0_11DriverStateE
        stosw
        push    %si
        lea     S_MICKEYS, %si
        movsw
        movsw
        pop     %si
        movsw
        movsw
        xor     %eax, %eax
        inc     %ax
        retl
1:      xor     %eax, %eax
        retl

/* The pointer on the screen, following the state (resident.cpp's Resident
   and its DriverState, by the offsets it asserts). */
#define S_MODE ON_BASE(STATE_MODE)
#define S_CELL_WIDTH ON_BASE(STATE_CELL_WIDTH)
#define S_CELL_HEIGHT ON_BASE(STATE_CELL_HEIGHT)
#define S_POINTER_KIND ON_BASE(STATE_POINTER_KIND)
#define S_X ON_BASE(STATE_X)
#define S_Y ON_BASE(STATE_Y)
#define S_SCREEN_MASK ON_BASE(STATE_SCREEN_MASK)
#define S_CURSOR_MASK ON_BASE(STATE_CURSOR_MASK)
#define S_PAGE ON_BASE(STATE_PAGE)
#define S_HOT_X ON_BASE(STATE_GRAPHICS)
#define S_HOT_Y ON_BASE(STATE_GRAPHICS + 2)
#define R_TEXT_DRAWN ON_BASE(RESIDENT_TEXT_DRAWN)
#define R_TEXT_OFFSET ON_BASE(RESIDENT_TEXT_OFFSET)   /* then its segment */
#define R_TEXT_SEGMENT ON_BASE(RESIDENT_TEXT_SEGMENT)
#define R_CELL_UNDER ON_BASE(RESIDENT_CELL_UNDER)
#define R_CELL_DRAWN ON_BASE(RESIDENT_CELL_DRAWN)
#define R_REDRAW_DUE ON_BASE(RESIDENT_REDRAW_DUE)
#define R_GRAPHICS_DRAWN ON_BASE(RESIDENT_GRAPHICS_DRAWN)
#define R_GRAPHICS_MODE ON_BASE(RESIDENT_GRAPHICS_MODE)

/* Both are called from C++ (calll/retl; the 16-bit registers kept, and the
   upper halves of EBX, ESI, EDI and EBP, ES ours before and after; FS, as
   C++ code takes it, not). Video memory through FS. The refresh: drawn
   while visible, in the mode the driver followed last (not in one it does
   not know, nor in one the program set behind the BIOS's back), never while
   the BIOS draws (then due for after it); a text cell or a graphics box
   drawn again only when it moved (or, in text, the program wrote over it). */
        .globl  driver_refresh_pointer
driver_refresh_pointer:
        pushaw                          /* the 16-bit registers: a shallower stack */
        mov     $BASE, %bp              /* SS is ours: the driver's stack */
        cmpb    $0, driver_video_busy
        setne   R_REDRAW_DUE
        jne     pointer_done
        leal    -BASE_OFFSET(%bp), %eax /* the state */
        calll   _ZN6driver4core14pointerVisibleERNS0_11DriverStateE
        test    %al, %al
        jz      pointer_off
        call    bios_mode
        cmp     S_MODE, %al
        jne     pointer_off
        mov     S_POINTER_KIND, %ah
        dec     %ah                     /* 1: text */
        jz      text_pointer
        dec     %ah                     /* 2: graphics */
        jz      graphics_pointer
pointer_off:
        call    erase_pointer
pointer_done:
        popaw
        retl

        .globl  driver_erase_pointer
driver_erase_pointer:
        call    erase_pointer
        retl

/* AL: the video mode as the BIOS data area holds it. */
bios_mode:
        push    %ds
        push    $0x40
        pop     %ds
        mov     0x49, %al
        pop     %ds
        and     $0x7F, %al
        ret

/* AX: AX (signed) over CL cells, rounded down, below 0 too. */
whole_cells:
        xor     %ch, %ch
        cwd
        idiv    %cx
        test    %dx, %dx
        jns     1f
        dec     %ax
1:      ret

/* The text pointer: the cell of the position on the page function 1Dh
   gave, through the screen and cursor masks. AL the mode. */
text_pointer:
        mov     $0xB800, %di
        cmp     $7, %al
        jne     1f
        mov     $0xB000, %di
1:      mov     S_X, %ax
        mov     S_CELL_WIDTH, %cl
        call    whole_cells
        xchg    %ax, %si                /* the column */
        mov     S_Y, %ax
        mov     S_CELL_HEIGHT, %cl
        call    whole_cells             /* the row */
        push    %ds
        push    $0x40
        pop     %ds
        mulw    0x4A                    /* the columns */
        add     %si, %ax
        add     %ax, %ax
        xchg    %ax, %si
        mov     0x4C, %ax               /* a page's bytes */
        pop     %ds
        mulw    S_PAGE
        add     %ax, %si                /* DI:SI the cell */
        mov     %di, %fs
        cmpb    $0, R_TEXT_DRAWN
        je      2f
        cmp     R_TEXT_OFFSET, %si
        jne     2f
        cmp     R_TEXT_SEGMENT, %di
        jne     2f
        mov     %fs:(%si), %ax
        cmp     R_CELL_DRAWN, %ax
        je      3f
2:      call    erase_pointer
        mov     %di, %fs
        mov     %si, R_TEXT_OFFSET
        mov     %di, R_TEXT_SEGMENT
        mov     %fs:(%si), %ax
        mov     %ax, R_CELL_UNDER
        and     S_SCREEN_MASK, %ax
        xor     S_CURSOR_MASK, %ax
        mov     %ax, R_CELL_DRAWN
        mov     %ax, %fs:(%si)
        movb    $1, R_TEXT_DRAWN
3:      jmp     pointer_done

/* The graphics pointer: its box from the hot spot (the byte column and the
   pixels into it rounded down, left of the screen too), in the mode's
   layout from the core. AL the mode. */
graphics_pointer:
        sub     $LAYOUT_BYTES, %sp
        call    layout_of               /* BX the layout */
        movswl  S_X, %eax
        mov     8(%bx), %cl             /* pixel x = virtual x >> xShift */
        sar     %cl, %eax
        movswl  S_HOT_X, %edx
        sub     %edx, %eax              /* the pointer's left pixel */
        mov     6(%bx), %cl             /* bits per pixel: 1, 2 or 8 */
        mov     %al, %ch
        xor     %dl, %dl                /* the pixels a byte holds, less one */
4:      cmp     $8, %cl
        jae     5f
        sarl    $1, %eax
        shl     $1, %cl
        stc
        rcl     $1, %dl
        jmp     4b
5:      and     %ch, %dl                /* AX the byte column, DL the pixels into it */
        mov     S_Y, %di
        sub     S_HOT_Y, %di            /* the pixel row */
        mov     S_MODE, %cl
        cmpb    $0, R_GRAPHICS_DRAWN
        je      6f
        cmp     R_GRAPHICS_MODE, %cl
        jne     6f
        cmp     driver_box, %ax
        jne     6f
        cmp     driver_box+2, %di
        jne     6f
        cmp     driver_box+4, %dl
        je      7f
6:      call    erase_pointer           /* CL kept: the mode */
        mov     %cl, R_GRAPHICS_MODE
        mov     %ax, driver_box
        mov     %di, driver_box+2
        mov     %dl, driver_box+4
        mov     $1, %dl
        call    driver_walk_box
        movb    $1, R_GRAPHICS_DRAWN
7:      add     $LAYOUT_BYTES, %sp
        jmp     pointer_done

/* BX: the layout of mode AL from the core, into the LAYOUT_BYTES the
   caller made room for under its return address. EAX, ECX, EDX not kept. */
layout_of:
        movzbl  %al, %edx
        leal    2(%esp), %eax           /* past the return address */
        mov     %ax, %bx
        calll   _ZN6driver4core16graphicsLayoutOfEh
        ret

/* Off the screen: the graphics box's bytes put back (not into a mode the
   program set since behind the BIOS's back), the text cell put back unless
   the program wrote over it since. Never while the BIOS draws. Every
   register kept but FS and the upper halves of EAX, ECX and EDX. */
erase_pointer:
        pushaw
        mov     $BASE, %bp
        cmpb    $0, driver_video_busy
        jne     3f
        cmpb    $0, R_GRAPHICS_DRAWN
        je      1f
        call    bios_mode
        cmp     R_GRAPHICS_MODE, %al
        jne     2f
        sub     $LAYOUT_BYTES, %sp
        call    layout_of
        xor     %dl, %dl
        call    driver_walk_box
        add     $LAYOUT_BYTES, %sp
2:      movb    $0, R_GRAPHICS_DRAWN
1:      cmpb    $0, R_TEXT_DRAWN
        je      3f
        lfs     R_TEXT_OFFSET, %si
        mov     %fs:(%si), %ax
        cmp     R_CELL_DRAWN, %ax
        jne     4f
        mov     R_CELL_UNDER, %ax
        mov     %ax, %fs:(%si)
4:      movb    $0, R_TEXT_DRAWN
3:      popaw
        ret

/* In the PSP's FCBs and command tail (5Ch-FFh), resident but read by the
   transient part only as it starts: what is written before it is read,
   and only once the command line is parsed. */
        .section .bss.psp, "aw", @nobits
        .balign 2
mouse_registers:
        .skip   REGISTERS_BYTES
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

/* The driver's own stack, sized by measurement (the deepest use seen,
   driver/README.md's figures) with 32 bytes and more to spare. */
        .bss
        .balign 4                       /* the stack: 32-bit pushes, no more */
driver_stack:
        .skip   160
driver_stack_top:

        .section .note.GNU-stack, "", @progbits
