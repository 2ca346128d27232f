/* The offsets into resident.cpp's Resident (its DriverState first) and the
   sizes that stub.S's pointer and input read and write. resident.cpp
   asserts every one against the records, so a field moved without them
   fails the build. Only defines: stub.S includes it too. */
#ifndef DRIVER_RESIDENT_STUB_OFFSETS_H
#define DRIVER_RESIDENT_STUB_OFFSETS_H

#define STATE_MODE 0x06
#define STATE_BUTTONS 0x0A
#define STATE_CELL_WIDTH 0x10
#define STATE_CELL_HEIGHT 0x11
#define STATE_POINTER_KIND 0x12
#define STATE_X 0x14
#define STATE_Y 0x16
#define STATE_MICKEYS 0x54 /* X, then Y */
#define STATE_SCREEN_MASK 0x62
#define STATE_CURSOR_MASK 0x64
#define STATE_EVENT_MASK 0x66
#define STATE_HANDLER 0x68 /* offset, then segment */
#define STATE_PAGE 0x76
#define STATE_GRAPHICS 0x7A /* hot spot X, Y, then the masks */

#define RESIDENT_DECODER 0xC0
#define RESIDENT_UART_BASE 0xCC
#define RESIDENT_LAST_BYTE_TICK 0xDE
#define RESIDENT_TEXT_DRAWN 0xE0
#define RESIDENT_TEXT_OFFSET 0xE2 /* then its segment: a far address */
#define RESIDENT_TEXT_SEGMENT 0xE4
#define RESIDENT_CELL_UNDER 0xE6
#define RESIDENT_CELL_DRAWN 0xE8
#define RESIDENT_REDRAW_DUE 0xEA
#define RESIDENT_GRAPHICS_DRAWN 0xEB
#define RESIDENT_GRAPHICS_MODE 0xEC

#define REPORT_BYTES 12    /* a Report */
#define LAYOUT_BYTES 10    /* a GraphicsLayout */
#define REGISTERS_BYTES 14 /* a Registers: AX, BX, CX, DX, SI, DI, ES */

#endif
