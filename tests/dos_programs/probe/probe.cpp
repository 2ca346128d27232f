// What the probe does, by the command tail's word:
//   MACHINE  one line of what every program must leave as it found it
//            (machine_state.h), for the error-path cases;
//   BREAK-ON the same after setting DOS's BREAK on (33h), as the BREAK=ON of
//            a user's CONFIG.SYS would, so that a run after it must put that
//            back.
//   STATE    the interrupt vectors the driver hooks (33h, 10h, 0Bh, 0Ch), the
//            PIC's mask, both UARTs' interrupt enable, modem and line control
//            and divisor, and the largest free memory block: before loading
//            and after /U they must be the same.
//   CHECK    the functions' answers: reset, the mode query, version and IRQ,
//            clipping to ranges, then (after sending "R" on COM1 or, with
//            CHECK2, COM2, that the far end may play its packets) the user
//            handler's calls, the press and release counts, the motion
//            counters and the swapped handler.
//   LATENCY  16 times, at the start of a tick: "L" sent on COM1, the far end
//            answers with a packet, and the BIOS ticks until function 3 shows
//            it moved, the line's round trip included.
//   COST     a busy loop's rounds in 36 ticks with the line quiet, then "C"
//            sent on COM1 and the rounds in 36 ticks while the far end sends
//            packets (until "E"): what the driver's interrupts take from a
//            program, the pointer hidden;
//   COSTTEXT the same with the pointer shown in mode 3,
//   COSTVGA   and in mode 12h.
//   DEEP     as CHECK's handler part, with a handler that uses 2 KB of the
//            stack it is called on and calls function 3 itself (its
//            answers printed as "inner"), then reset and function 3 again:
//            the driver must come through whole.
//   STACK    how much of the loaded driver's own stack has been used (its
//            untouched bytes keep the pattern the driver filled it with).
//   VIDEO    the video mode followed: interrupts still enabled after an
//            INT 10h call; after a reset in 3, mode 12h set
//            without one (function 3 at the far corner, 26h, 25h); after
//            13h, mode 3 (the pointer's cell at the corner); 50 lines
//            (INT 10h 1112h: 26h, the last row's cell); 0Ah redrawing at
//            once; the graphics controller's and sequencer's registers as
//            a program set them, after the pointer was drawn over them in
//            12h; the pointer taken off before a mode set that keeps the
//            memory (AL bit 7).
//   GRAPHICS in each graphics mode the driver draws in (4, 5, 6, 0Dh, 0Eh,
//            10h, 11h, 12h, 13h), seven steps, each announced in Y:\STEP.TXT
//            ("mode step") and held until a key, for the suite's screenshot:
//            a pattern painted, the pointer shown, hidden, another pattern
//            painted under it while hidden, shown, moved, hidden; then an
//            arrow of the probe's own (function 09h, hot spot 8,8) shown at
//            the top left corner and moved to the bottom right one, both
//            cut by the screen's edges, and hidden (ten steps). Pixel (2,2)
//            is colour 0, (6,2) the mode's white, for the suite to read.
//   SAME     the calls the differential suite makes of any driver, each
//            answer a line: reset, the functions' answers in text mode,
//            ranges and clipping, rounding, the video mode followed, 50
//            lines, and how many pixels or cells showing the pointer
//            changes in modes 3, 4, 6, 12h and 13h.
//   ASK      the answers of reset, the mode query and version alone.
//   TAKE     takes INT 33h over (keeping the old vector in the BIOS's
//            inter-application area at 40:F0), as another program would;
//   GIVE     gives it back.
//   TAKEVIDEO  takes INT 10h over, passing every call on: a far jump to the
//            old vector in the inter-application area (40:F4), the vector
//            leading to it;
//   GIVEVIDEO  gives it back.
//   FILL     stays resident over all of conventional memory but 112 KB, and
//            so below the upper memory block of DOSBox 0.74 without EMS
//            (127 KB): its DOS gives a .COM the largest free block, which
//            LH then finds in upper memory.
//   BLOCKS   DOS's memory blocks, upper memory linked in for the walk: the
//            largest free run (adjacent free blocks as the one DOS makes of
//            them) in paragraphs below A000h and from there up, and how many
//            blocks INT 33h's holder owns.
#include "tests/dos_programs/probe/probe.h"

#include <cstdint>
#include <cstdio>

#include "driver/resident/machine_access.h"
#include "platform/dos/runtime/dos_calls.h"
#include "platform/dos/runtime/real_mode.h"
#include "platform/dos/runtime/runtime.h"
#include "tests/dos_programs/probe/machine_state.h"

extern "C" {
extern volatile std::uint16_t probe_calls;
extern volatile std::uint16_t probe_records[8][6];
extern volatile std::uint16_t probe_inner[8][3];
void probe_handler();
void probe_deep_handler();
}

namespace probe {
namespace {

using platform::dos::Registers;
namespace machine = driver::resident;

void say(const char* format, unsigned a = 0, unsigned b = 0, unsigned c = 0, unsigned d = 0,
         unsigned e = 0, unsigned f = 0) {
  char line[96];
  int length = std::snprintf(line, sizeof line, format, a, b, c, d, e, f);
  if (length >= static_cast<int>(sizeof line)) length = sizeof line - 1;  // cut, not overrun
  Registers r;
  r.ax = 0x4000;
  r.bx = 1;
  r.cx = static_cast<std::uint16_t>(length);
  r.dx = platform::dos::offsetOf(line);
  platform::dos::dosCall(r);
}

Registers mouse(std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t cx = 0,
                std::uint16_t dx = 0) {
  Registers r;
  r.ax = ax;
  r.bx = bx;
  r.cx = cx;
  r.dx = dx;
  return platform::dos::mouseCall(r);
}

std::uint32_t vector(std::uint8_t number) {
  return static_cast<std::uint32_t>(
             machine::peekWord(0, static_cast<std::uint16_t>(number * 4 + 2)))
             << 16 |
         machine::peekWord(0, static_cast<std::uint16_t>(number * 4));
}

int state() {
  const std::uint32_t v33 = vector(0x33), v0b = vector(0x0B), v0c = vector(0x0C);
  const std::uint32_t v10 = vector(0x10);
  say("int33 %04x:%04x\r\n", v33 >> 16, v33 & 0xFFFF);
  say("int10 %04x:%04x\r\n", v10 >> 16, v10 & 0xFFFF);
  say("int0b %04x:%04x\r\n", v0b >> 16, v0b & 0xFFFF);
  say("int0c %04x:%04x\r\n", v0c >> 16, v0c & 0xFFFF);
  say("pic %02x\r\n", machine::inPort(0x21));
  // The memory block of whoever holds INT 33h, when it is a program's.
  const auto holder = static_cast<std::uint16_t>((v33 >> 16) - 1);
  const std::uint8_t kind = machine::peekByte(holder, 0);
  say("resident %04x\r\n", kind == 'M' || kind == 'Z' ? machine::peekWord(holder, 3) * 16u : 0u);
  for (const std::uint16_t base : {std::uint16_t{0x3F8}, std::uint16_t{0x2F8}}) {
    const std::uint8_t lineControl = machine::inPort(base + 3);
    machine::disableInterrupts();
    machine::outPort(base + 3, lineControl | 0x80);
    const unsigned divisor = machine::inPort(base) | machine::inPort(base + 1) << 8;
    machine::outPort(base + 3, lineControl);
    machine::enableInterrupts();
    say("uart%03x %02x %02x %02x %04x\r\n", base, machine::inPort(base + 1),
        machine::inPort(base + 4), lineControl, divisor);
  }
  Registers r;
  r.ax = 0x4800;
  r.bx = 0xFFFF;  // fails, and says how much there is
  platform::dos::dosCall(r);
  say("free %04x\r\n", r.bx);
  return 0;
}

void waitTicks(unsigned ticks) {
  const std::uint16_t start = machine::biosTicks();
  while (static_cast<std::uint16_t>(machine::biosTicks() - start) < ticks) {
    platform::dos::haltUntilInterrupt();
  }
}

int ask() {
  Registers r = mouse(0x0000);
  say("reset %04x %04x\r\n", r.ax, r.bx);
  r = mouse(0x0067);
  say("mode %04x %04x\r\n", r.ax, r.bx);
  r = mouse(0x0024);
  say("version %04x %04x\r\n", r.bx, r.cx);
  return 0;
}

// The handler set for every condition; "R" sent on the UART for the far end
// to play its packets, then the calls it brought.
unsigned playWithHandler(void (*handler)(), std::uint16_t uart) {
  Registers set;
  set.ax = 0x000C;
  set.cx = 0x007F;
  set.dx = static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(handler));
  set.es = platform::dos::codeSegment();
  platform::dos::mouseCall(set);
  machine::outPort(uart, 'R');  // the far end plays its packets now
  // Every call the stream brings, and any stray ones after the last.
  for (unsigned waited = 0; waited < 180 && probe_calls < 5; ++waited) waitTicks(1);
  waitTicks(10);
  const unsigned calls = probe_calls;
  say("calls %04x\r\n", calls);
  for (unsigned i = 0; i < calls && i < 8; ++i) {
    say("call %04x %04x %04x %04x %04x %04x\r\n", probe_records[i][0], probe_records[i][1],
        probe_records[i][2], probe_records[i][3], probe_records[i][4], probe_records[i][5]);
  }
  return calls;
}

int deep() {
  mouse(0x0000);
  const unsigned calls = playWithHandler(&probe_deep_handler, 0x3F8);
  for (unsigned i = 0; i < calls && i < 8; ++i) {
    say("inner %04x %04x %04x\r\n", probe_inner[i][0], probe_inner[i][1], probe_inner[i][2]);
  }
  Registers r = mouse(0x0003);
  say("position %04x %04x %04x\r\n", r.bx, r.cx, r.dx);
  r = mouse(0x0000);
  say("reset %04x %04x\r\n", r.ax, r.bx);
  r = mouse(0x0003);
  say("position %04x %04x %04x\r\n", r.bx, r.cx, r.dx);
  return 0;
}

int stack() {
  const std::uint16_t segment = static_cast<std::uint16_t>(vector(0x33) >> 16);
  const char signature[] = "TALVORN";
  for (std::uint16_t i = 0; i < 8; ++i) {
    if (machine::peekByte(segment, static_cast<std::uint16_t>(0x103 + i)) !=
        static_cast<std::uint8_t>(signature[i])) {
      say("stack none\r\n");
      return 1;
    }
  }
  const std::uint16_t bottom = machine::peekWord(segment, 0x10B);
  const std::uint16_t size = machine::peekWord(segment, 0x10D);
  std::uint16_t untouched = 0;
  while (untouched < size &&
         machine::peekByte(segment, static_cast<std::uint16_t>(bottom + untouched)) == 0xA5) {
    ++untouched;
  }
  say("stack %04x %04x\r\n", size, static_cast<unsigned>(size - untouched));
  return 0;
}

void setMode(std::uint16_t ax) {
  Registers r;
  r.ax = ax;
  platform::dos::videoBios(r);
}

// A cell of the text page, its word.
unsigned cell(unsigned row, unsigned column) {
  return machine::peekWord(0xB800, static_cast<std::uint16_t>((row * 80 + column) * 2));
}

int video() {
  setMode(0x0003);
  mouse(0x0000);
  setMode(0x0012);
  std::uint32_t flags;
  asm volatile("pushfl\n\tpopl %0" : "=r"(flags));
  say("interrupts %x\r\n", (flags >> 9) & 1);  // as they were before the call
  mouse(0x0004, 0, 639, 479);
  Registers r = mouse(0x0003);
  say("mode12 %04x %04x\r\n", r.cx, r.dx);
  r = mouse(0x0026);
  say("maximum %04x %04x %04x\r\n", r.bx, r.cx, r.dx);
  say("info %04x\r\n", mouse(0x0025).ax);

  setMode(0x0013);
  mouse(0x0000);
  setMode(0x0003);
  mouse(0x0004, 0, 639, 199);
  r = mouse(0x0003);
  say("mode3 %04x %04x\r\n", r.cx, r.dx);
  say("info %04x\r\n", mouse(0x0025).ax);
  const unsigned before = cell(24, 79);
  mouse(0x0001);
  say("corner %04x %04x\r\n", before, cell(24, 79));
  mouse(0x0002);

  setMode(0x1112);  // the 8x8 font: 50 rows
  say("rows %04x\r\n", machine::peekByte(0x40, 0x84) + 1u);
  r = mouse(0x0026);
  say("maximum %04x %04x %04x\r\n", r.bx, r.cx, r.dx);
  mouse(0x0004, 0, 8, 399);
  r = mouse(0x0003);
  say("last %04x %04x\r\n", r.cx, r.dx);
  const unsigned under = cell(49, 1);
  mouse(0x0001);
  say("lastcell %04x %04x\r\n", under, cell(49, 1));
  mouse(0x000A, 0, 0x0000, 0x0F41);  // an 'A', white on black, at once
  say("masks %04x\r\n", cell(49, 1));
  mouse(0x0002);
  say("hidden %04x\r\n", cell(49, 1));

  // The graphics controller and sequencer as a program left them, drawn
  // over in mode 12h, and what they hold after the pointer was drawn.
  setMode(0x0012);
  mouse(0x0000);
  machine::outIndexed(0x3CE, 8, 0x5A);  // bit mask
  machine::outIndexed(0x3CE, 4, 2);     // read map
  machine::outIndexed(0x3CE, 3, 0x08);  // function: AND
  machine::outIndexed(0x3CE, 1, 0x03);  // set/reset enable
  machine::outIndexed(0x3C4, 2, 0x0C);  // map mask
  machine::outPort(0x3CE, 8);
  machine::outPort(0x3C4, 2);
  mouse(0x0001);
  const unsigned graphicsIndex = machine::inPort(0x3CE), sequencerIndex = machine::inPort(0x3C4);
  unsigned held[5];
  const std::uint8_t registers[] = {8, 4, 3, 1};
  for (unsigned i = 0; i < 4; ++i) {
    machine::outPort(0x3CE, registers[i]);
    held[i] = machine::inPort(0x3CF);
  }
  machine::outPort(0x3C4, 2);
  held[4] = machine::inPort(0x3C5);
  say("planes %02x %02x %02x %02x %02x %02x\r\n", graphicsIndex, sequencerIndex, held[0], held[1],
      held[2], held[3]);
  say("mapmask %02x\r\n", held[4]);
  Registers read;
  read.ax = 0x0D00;  // the pixel at the arrow's row 2, column 1: white
  read.cx = 321;
  read.dx = 242;
  platform::dos::videoBios(read);
  say("arrow %02x\r\n", read.ax & 0xFFu);
  mouse(0x0002);

  setMode(0x0003);
  mouse(0x0000);
  machine::pokeWord(0xB800, (10 * 80 + 40) * 2, 0x1E58);  // an 'X', yellow on blue
  mouse(0x0004, 0, 320, 80);
  mouse(0x0001);
  const unsigned drawn = cell(10, 40);
  setMode(0x0083);  // mode 3 again, the memory kept
  say("kept %04x %04x\r\n", drawn, cell(10, 40));
  setMode(0x0003);
  return 0;
}

void pixel(unsigned x, unsigned y, unsigned colour) {
  Registers r;
  r.ax = static_cast<std::uint16_t>(0x0C00 | colour);
  r.bx = 0;
  r.cx = static_cast<std::uint16_t>(x);
  r.dx = static_cast<std::uint16_t>(y);
  platform::dos::videoBios(r);
}

// A pattern of the mode's colours over the square around the pointer.
void paint(unsigned left, unsigned top, unsigned colours, unsigned seed) {
  for (unsigned y = top; y < top + 56; ++y) {
    for (unsigned x = left; x < left + 56; ++x) pixel(x, y, ((x / 3) ^ (y / 2) ^ seed) % colours);
  }
}

// "mode step" into Y:\STEP.TXT, then a key awaited.
void step(unsigned mode, unsigned number) {
  char text[16];
  const int length = std::snprintf(text, sizeof text, "%02x %u", mode, number);
  Registers r;
  r.ax = 0x3C00;
  r.cx = 0;
  r.dx = platform::dos::offsetOf("Y:\\STEP.TXT");
  platform::dos::dosCall(r);
  const std::uint16_t handle = r.ax;
  r = Registers{};
  r.ax = 0x4000;
  r.bx = handle;
  r.cx = static_cast<std::uint16_t>(length);
  r.dx = platform::dos::offsetOf(text);
  platform::dos::dosCall(r);
  r = Registers{};
  r.ax = 0x3E00;
  r.bx = handle;
  platform::dos::dosCall(r);
  r = Registers{};
  r.ax = 0x0000;
  platform::dos::keyboardBios(r);
}

// The suite's arrow as function 09h takes it: screen masks, then cursor masks.
const std::uint16_t ProbeArrow[32] = {
    0x7FFF, 0x3FFF, 0x1FFF, 0x0FFF, 0x07FF, 0x03FF, 0x01FF, 0x00FF, 0x007F, 0x003F, 0x01FF,
    0x10FF, 0x30FF, 0x787F, 0xF87F, 0xFCFF, 0x0000, 0x0000, 0x4000, 0x6000, 0x7000, 0x7800,
    0x7C00, 0x7E00, 0x7F00, 0x7C00, 0x6C00, 0x4600, 0x0600, 0x0300, 0x0300, 0x0000};

int graphics() {
  const struct {
    std::uint8_t mode;
    unsigned colours, xShift;
  } modes[] = {{0x04, 4, 1},  {0x05, 4, 1}, {0x06, 2, 0},  {0x0D, 16, 1}, {0x0E, 16, 0},
               {0x10, 16, 0}, {0x11, 2, 0}, {0x12, 16, 0}, {0x13, 256, 1}};
  for (const auto& m : modes) {
    setMode(m.mode);
    mouse(0x0000);
    const unsigned x = 200 >> m.xShift, y = 100;
    pixel(6, 2, m.colours == 256 ? 15 : m.colours - 1);
    paint(x - 8, y - 8, m.colours, 0);
    mouse(0x0004, 0, 200, 100);
    step(m.mode, 1);
    mouse(0x0001);
    step(m.mode, 2);
    mouse(0x0002);
    step(m.mode, 3);
    paint(x - 8, y - 8, m.colours, 5);
    step(m.mode, 4);
    mouse(0x0001);
    step(m.mode, 5);
    mouse(0x0004, 0, 200 + 20, 100 + 10);
    step(m.mode, 6);
    mouse(0x0002);
    step(m.mode, 7);
    Registers shape;
    shape.ax = 0x0009;
    shape.bx = 8;
    shape.cx = 8;
    shape.dx = platform::dos::offsetOf(ProbeArrow);
    platform::dos::mouseCall(shape);
    mouse(0x0004, 0, 0, 0);
    mouse(0x0001);
    step(m.mode, 8);
    const Registers largest = mouse(0x0026);
    mouse(0x0004, 0, largest.cx, largest.dx);
    step(m.mode, 9);
    mouse(0x0002);
    step(m.mode, 10);
  }
  setMode(0x0003);
  say("done\r\n");
  return 0;
}

void answer(const char* name, const Registers& r) {
  char format[64];
  std::snprintf(format, sizeof format, "%s %%04x %%04x %%04x %%04x\r\n", name);
  say(format, r.ax, r.bx, r.cx, r.dx);
}

unsigned readPixel(unsigned x, unsigned y) {
  Registers r;
  r.ax = 0x0D00;
  r.bx = 0;
  r.cx = static_cast<std::uint16_t>(x);
  r.dx = static_cast<std::uint16_t>(y);
  platform::dos::videoBios(r);
  return r.ax & 0xFF;
}

// Pixels of the 24x24 square from (x, y) that showing the pointer changed.
unsigned pixelsDrawn(unsigned x, unsigned y) {
  static std::uint8_t before[24][24];
  for (unsigned i = 0; i < 24; ++i) {
    for (unsigned j = 0; j < 24; ++j)
      before[i][j] = static_cast<std::uint8_t>(readPixel(x + j, y + i));
  }
  mouse(0x0001);
  unsigned changed = 0;
  for (unsigned i = 0; i < 24; ++i) {
    for (unsigned j = 0; j < 24; ++j) changed += readPixel(x + j, y + i) != before[i][j];
  }
  mouse(0x0002);
  unsigned back = 0;
  for (unsigned i = 0; i < 24; ++i) {
    for (unsigned j = 0; j < 24; ++j) back += readPixel(x + j, y + i) != before[i][j];
  }
  say("left %04x\r\n", back);
  return changed;
}

int same() {
  setMode(0x0003);
  Registers r = mouse(0x0000);
  say("reset %04x %04x\r\n", r.ax, r.bx);
  answer("version", mouse(0x0024));
  answer("vendor", mouse(0x0067, 0x1234, 0x5678, 0x9ABC));
  answer("state", mouse(0x0003));
  answer("maximum", mouse(0x0026));
  answer("ranges", mouse(0x0031));
  answer("hotspot", mouse(0x002A));
  answer("sensitivity", mouse(0x001B));
  answer("page", mouse(0x001E));
  mouse(0x0007, 0, 400, 100);
  mouse(0x0008, 0, 48, 16);
  answer("clipped", mouse(0x0003));
  answer("ranges", mouse(0x0031));
  mouse(0x0007, 0, static_cast<std::uint16_t>(-200), 200);
  mouse(0x0004, 0, static_cast<std::uint16_t>(-100), 20);
  answer("negative", mouse(0x0003));
  mouse(0x0000);
  mouse(0x0004, 0, 700, 300);
  answer("beyond", mouse(0x0003));
  mouse(0x0004, 0, 13, 21);
  answer("cells", mouse(0x0003));
  mouse(0x001A, 0, 30, 70);
  mouse(0x001A, 200, 30, 70);
  answer("sensitivity", mouse(0x001B));
  mouse(0x001D, 1);
  answer("page", mouse(0x001E));
  mouse(0x001D, 0);
  answer("motion", mouse(0x000B));
  answer("presses", mouse(0x0005, 0));
  answer("releases", mouse(0x0006, 1));
  mouse(0x0001);
  answer("hotspot", mouse(0x002A));
  mouse(0x0001);
  answer("hotspot", mouse(0x002A));
  mouse(0x0002);
  mouse(0x0002);
  answer("hotspot", mouse(0x002A));
  answer("softreset", mouse(0x0021));

  // The text pointer's cell.
  mouse(0x0004, 0, 320, 96);
  const unsigned under = cell(12, 40);
  mouse(0x0001);
  say("textcell %04x %04x\r\n", under, cell(12, 40));
  mouse(0x000A, 0, 0x0000, 0x0F41);
  say("textmasks %04x\r\n", cell(12, 40));
  mouse(0x0002);
  say("texthidden %04x\r\n", cell(12, 40));

  // Modes set without a reset.
  setMode(0x0012);
  mouse(0x0004, 0, 639, 479);
  answer("mode12", mouse(0x0003));
  answer("maximum", mouse(0x0026));
  setMode(0x0013);
  mouse(0x0000);
  setMode(0x0003);
  mouse(0x0004, 0, 639, 199);
  answer("mode3", mouse(0x0003));
  setMode(0x1112);
  mouse(0x0000);
  answer("lines50", mouse(0x0026));
  mouse(0x0004, 0, 8, 399);
  answer("lines50", mouse(0x0003));
  setMode(0x0003);

  // Pixels the pointer changes in graphics modes.
  const struct {
    std::uint8_t mode;
    unsigned xShift;
  } modes[] = {{0x04, 1}, {0x06, 0}, {0x0D, 1}, {0x10, 0}, {0x12, 0}, {0x13, 1}};
  for (const auto& m : modes) {
    setMode(m.mode);
    mouse(0x0000);
    mouse(0x0004, 0, 200, 100);
    const unsigned drawn = pixelsDrawn((200 >> m.xShift) - 4, 96);
    say("drawn %02x %04x\r\n", m.mode, drawn);
    answer("info", mouse(0x0025));
  }
  setMode(0x0003);
  return 0;
}

int check(std::uint16_t uart) {
  ask();
  Registers r;
  mouse(0x0007, 0, 400, 100);
  mouse(0x0008, 0, 16, 48);
  r = mouse(0x0003);
  say("clipped %04x %04x %04x\r\n", r.bx, r.cx, r.dx);
  mouse(0x0004, 0, 600, 0);
  r = mouse(0x0003);
  say("set %04x %04x\r\n", r.cx, r.dx);
  mouse(0x0004, 0, 0xFFF0, 30);
  r = mouse(0x0003);
  say("set %04x %04x\r\n", r.cx, r.dx);
  mouse(0x0000);
  playWithHandler(&probe_handler, uart);
  for (std::uint16_t button = 0; button < 3; ++button) {
    r = mouse(0x0005, button);
    say("presses %04x %04x %04x %04x %04x\r\n", button, r.ax, r.bx, r.cx, r.dx);
    r = mouse(0x0006, button);
    say("releases %04x %04x %04x %04x %04x\r\n", button, r.ax, r.bx, r.cx, r.dx);
  }
  r = mouse(0x000B);
  say("motion %04x %04x\r\n", r.cx, r.dx);
  r = mouse(0x000B);
  say("motion %04x %04x\r\n", r.cx, r.dx);
  Registers swap;
  swap.ax = 0x0014;
  swap.cx = 0;
  swap.dx = 0;
  swap.es = 0;
  platform::dos::mouseCall(swap);
  say("swapped %04x %04x\r\n", swap.cx,
      swap.dx == static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(&probe_handler)) &&
              swap.es == platform::dos::codeSegment()
          ? 1u
          : 0u);
  r = mouse(0x0000);
  say("reset %04x %04x\r\n", r.ax, r.bx);
  return 0;
}

int latency() {
  mouse(0x0000);
  for (int round = 0; round < 16; ++round) {
    const std::uint16_t before = mouse(0x0003).cx;
    // From the start of a tick, so that the count is of whole ticks.
    const std::uint16_t edge = machine::biosTicks();
    while (machine::biosTicks() == edge) {
    }
    const std::uint16_t start = machine::biosTicks();
    machine::outPort(0x3F8, 'L');
    while (mouse(0x0003).cx == before &&
           static_cast<std::uint16_t>(machine::biosTicks() - start) < 36) {
    }
    say("latency %x\r\n", static_cast<std::uint16_t>(machine::biosTicks() - start));
  }
  return 0;
}

unsigned roundsIn(unsigned ticks) {
  volatile unsigned rounds = 0;
  const std::uint16_t start = machine::biosTicks();
  while (machine::biosTicks() == start) {
  }
  const std::uint16_t from = machine::biosTicks();
  while (static_cast<std::uint16_t>(machine::biosTicks() - from) < ticks) rounds = rounds + 1;
  return rounds;
}

int cost(std::uint16_t mode, bool shown) {
  setMode(mode);
  mouse(0x0000);
  if (shown) mouse(0x0001);
  const unsigned quiet = roundsIn(36);
  machine::outPort(0x3F8, 'C');
  const unsigned busy = roundsIn(36);
  machine::outPort(0x3F8, 'E');
  if (shown) mouse(0x0002);
  if (mode != 0x0003) setMode(0x0003);
  say("rounds %x %x\r\n", quiet, busy);
  return 0;
}

// The inter-application area of the BIOS data area, 40:F0.
constexpr std::uint16_t Keep = 0xF0;

int take() {
  const std::uint32_t old = vector(0x33);
  const std::uint32_t elsewhere = vector(0x03);  // a debugger's vector: a plain IRET
  machine::disableInterrupts();
  machine::pokeWord(0x40, Keep, static_cast<std::uint16_t>(old));
  machine::pokeWord(0x40, Keep + 2, static_cast<std::uint16_t>(old >> 16));
  machine::pokeWord(0, 0x33 * 4, static_cast<std::uint16_t>(elsewhere));
  machine::pokeWord(0, 0x33 * 4 + 2, static_cast<std::uint16_t>(elsewhere >> 16));
  machine::enableInterrupts();
  say("taken\r\n");
  return 0;
}

int give() {
  machine::disableInterrupts();
  machine::pokeWord(0, 0x33 * 4, machine::peekWord(0x40, Keep));
  machine::pokeWord(0, 0x33 * 4 + 2, machine::peekWord(0x40, Keep + 2));
  machine::enableInterrupts();
  say("given\r\n");
  return 0;
}

constexpr std::uint16_t VideoJump = 0xF4;

int takeVideo() {
  const std::uint32_t old = vector(0x10);
  machine::disableInterrupts();
  platform::dos::pokeByte(0x40, VideoJump, 0xEA);  // JMP FAR
  machine::pokeWord(0x40, VideoJump + 1, static_cast<std::uint16_t>(old));
  machine::pokeWord(0x40, VideoJump + 3, static_cast<std::uint16_t>(old >> 16));
  machine::pokeWord(0, 0x10 * 4, VideoJump);
  machine::pokeWord(0, 0x10 * 4 + 2, 0x40);
  machine::enableInterrupts();
  say("taken\r\n");
  return 0;
}

int giveVideo() {
  machine::disableInterrupts();
  machine::pokeWord(0, 0x10 * 4, machine::peekWord(0x40, VideoJump + 1));
  machine::pokeWord(0, 0x10 * 4 + 2, machine::peekWord(0x40, VideoJump + 3));
  machine::enableInterrupts();
  say("given\r\n");
  return 0;
}

int fill() {
  constexpr std::uint16_t Left = 112 * 64;  // paragraphs
  Registers r;
  r.ax = 0x4A00;
  r.es = platform::dos::pspSegment();
  r.bx = 0xFFFF;  // fails, and says how far the block can grow
  platform::dos::dosCall(r);
  if (r.bx <= Left + 0x400) {
    say("fill none %04x\r\n", r.bx);
    return 1;
  }
  const auto keep = static_cast<std::uint16_t>(r.bx - Left);
  say("fill %04x\r\n", keep);
  r = Registers{};
  r.ax = 0x3100;
  r.dx = keep;
  platform::dos::dosCall(r);
  return 1;  // not reached
}

int blocks() {
  Registers r;
  r.ax = 0x5802;
  platform::dos::dosCall(r);
  const std::uint8_t linked = static_cast<std::uint8_t>(r.ax);
  r = Registers{};
  r.ax = 0x5803;
  r.bx = 1;
  platform::dos::dosCall(r);
  r = Registers{};
  r.ax = 0x5200;
  platform::dos::dosCall(r);
  std::uint16_t block = machine::peekWord(r.es, static_cast<std::uint16_t>(r.bx - 2));
  const auto holder = static_cast<std::uint16_t>(vector(0x33) >> 16);
  unsigned run = 0, low = 0, upper = 0, owned = 0;
  bool previousFree = false;
  for (int guard = 0; guard < 4096; ++guard) {
    const std::uint8_t kind = machine::peekByte(block, 0);
    if (kind != 'M' && kind != 'Z') {
      say("chain broken %04x\r\n", block);
      break;
    }
    const std::uint16_t owner = machine::peekWord(block, 1);
    const std::uint16_t size = machine::peekWord(block, 3);
    if (owner == 0) {
      run = previousFree ? run + 1 + size : size;  // the header joins the run
      unsigned& largest = block >= 0xA000 ? upper : low;
      if (run > largest) largest = run;
    }
    previousFree = owner == 0;
    if (owner == holder) ++owned;
    if (kind == 'Z') break;
    block = static_cast<std::uint16_t>(block + size + 1);
  }
  r = Registers{};
  r.ax = 0x5803;
  r.bx = linked;
  platform::dos::dosCall(r);
  say("low %04x\r\n", low);
  say("upper %04x\r\n", upper);
  say("owned %u\r\n", owned);
  return 0;
}

int machineLine(bool breakOn) {
  if (breakOn) {
    Registers on = platform::dos::dosRequest(platform::dos::DosFunction::BreakCheck, 1);
    on.dx = 1;
    platform::dos::dosCall(on);
  }
  writeMachineState(readMachineState());
  return 0;
}

bool tailIs(const char* word) {
  const std::uint16_t psp = platform::dos::pspSegment();
  const std::uint8_t length = machine::peekByte(psp, 0x80);
  std::uint16_t at = 0x81;
  while (at < 0x81 + length && machine::peekByte(psp, at) == ' ') ++at;
  for (; *word != '\0'; ++word, ++at) {
    std::uint8_t c = machine::peekByte(psp, at);
    if (c >= 'a' && c <= 'z') c = static_cast<std::uint8_t>(c - 'a' + 'A');  // letters only
    if (at >= 0x81 + length || c != *word) return false;
  }
  return at >= 0x81 + length || machine::peekByte(psp, at) == ' ' ||
         machine::peekByte(psp, at) == '\r';
}

}  // namespace

int probeMain() {
  if (tailIs("MACHINE")) return machineLine(false);
  if (tailIs("BREAK-ON")) return machineLine(true);
  if (tailIs("STATE")) return state();
  if (tailIs("CHECK")) return check(0x3F8);
  if (tailIs("CHECK2")) return check(0x2F8);
  if (tailIs("ASK")) return ask();
  if (tailIs("DEEP")) return deep();
  if (tailIs("STACK")) return stack();
  if (tailIs("VIDEO")) return video();
  if (tailIs("GRAPHICS")) return graphics();
  if (tailIs("SAME")) return same();
  if (tailIs("LATENCY")) return latency();
  if (tailIs("COST")) return cost(0x0003, false);
  if (tailIs("COSTTEXT")) return cost(0x0003, true);
  if (tailIs("COSTVGA")) return cost(0x0012, true);
  if (tailIs("TAKE")) return take();
  if (tailIs("GIVE")) return give();
  if (tailIs("TAKEVIDEO")) return takeVideo();
  if (tailIs("GIVEVIDEO")) return giveVideo();
  if (tailIs("FILL")) return fill();
  if (tailIs("BLOCKS")) return blocks();
  // Longer than say's line, so written as it stands.
  platform::dos::writeDosText(
      platform::dos::StandardOutput,
      "usage: PROBE MACHINE | BREAK-ON | STATE | CHECK | CHECK2 | DEEP | STACK | VIDEO | "
      "GRAPHICS | SAME | ASK | LATENCY | COST | COSTTEXT | COSTVGA | TAKE | GIVE | TAKEVIDEO | "
      "GIVEVIDEO | FILL | BLOCKS\r\n");
  return 1;
}

}  // namespace probe
