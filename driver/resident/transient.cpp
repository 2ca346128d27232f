// TALVORN.COM's transient part, freed when the driver goes resident: the
// options, the search for a copy already loaded, the port's detection, the
// hooks, the messages, and unloading (/U).
#include <cstdint>

#include "driver/resident/machine_access.h"
#include "driver/resident/resident.h"

namespace {

using namespace driver::resident;
namespace core = driver::core;

// The run-time's register record; ES and DS start as our segment.
using CallRegisters = platform::dos::Registers;

}  // namespace

extern "C" {
// Its offset, counted from the PSP's segment, is where the resident part ends; load() turns it
// into the number of paragraphs to keep.
extern char driver_resident_end[];
int talvornMain();
}

namespace {

constexpr int Failed = 1;
constexpr std::uint8_t MouseVector = 0x33;
constexpr std::uint8_t VideoVector = 0x10;
// A length byte stands here, and the text itself starts one byte later, at 81h.
constexpr std::uint16_t PspCommandTail = 0x80;
constexpr std::uint16_t PspEnvironment = 0x2C;
// 115200 / 1200 baud.
constexpr std::uint8_t Divisor1200 = 96;
constexpr std::uint8_t SevenNoneOne = 0x02;
constexpr std::uint8_t EightNoneOne = 0x03;
// How long a mouse has to answer once DTR and RTS come up, and to send its
// "3" after the "M", in timer ticks of 55 ms.
constexpr std::uint16_t AnswerTicks = 6;
// Counted from the moment the "M" came, so it replaces what is left of AnswerTicks.
constexpr std::uint16_t SecondByteTicks = 2;
// A serial mouse draws its power from DTR and RTS, so both must stay low for a while before
// raising them counts as switching it on.
constexpr std::uint16_t PowerOffTicks = 3;

// Works on its own copy of the registers: a caller that needs the results must take the returned
// record, since the one it passed in stays as it was.
CallRegisters dos(CallRegisters r) {
  platform::dos::dosCall(r);
  return r;
}
CallRegisters pointingBios(CallRegisters r) {
  platform::dos::systemBios(r);
  return r;
}

// Writes through a file handle, which takes a byte count and no end mark, so the length is counted
// first.
void print(const char* text) {
  std::uint16_t length = 0;
  while (text[length] != '\0') ++length;
  CallRegisters r;
  r.ax = 0x4000;
  r.bx = 1;  // standard output
  r.cx = length;
  r.dx = offsetOf(text);
  dos(r);
}

// A vector is four bytes at segment 0, the offset before the segment: 33h has its offset at CCh
// and its segment at CEh.
FarAddress vectorOf(std::uint8_t vector) {
  return FarAddress{peekWord(0, static_cast<std::uint16_t>(vector * 4)),
                    peekWord(0, static_cast<std::uint16_t>(vector * 4 + 2))};
}
// Called with interrupts off.
void setVector(std::uint8_t vector, FarAddress address) {
  // Two separate writes: an interrupt between them would jump to the new offset in the old
  // segment.
  pokeWord(0, static_cast<std::uint16_t>(vector * 4), address.offset);
  pokeWord(0, static_cast<std::uint16_t>(vector * 4 + 2), address.segment);
}
// Code and data share one segment, so a near address and our own segment make the far address.
// unload() builds the same addresses with the loaded copy's segment to compare them.
FarAddress ours(void (*entry)()) {
  return FarAddress{offsetOf(reinterpret_cast<const void*>(entry)), ownSegment()};
}
bool sameAddress(FarAddress a, FarAddress b) {
  return a.offset == b.offset && a.segment == b.segment;
}

// Needs interrupts on, as the timer interrupt moves the count. The 16-bit difference survives a
// wrap: from FFFEh to 0001h is 3. The first tick may be nearly over at the start, so 3 ticks can
// be little more than 2 full ones.
void waitTicks(std::uint16_t ticks) {
  const std::uint16_t start = biosTicks();
  while (static_cast<std::uint16_t>(biosTicks() - start) < ticks) {
  }
}

// --- Options -------------------------------------------------------------

enum class PortChoice : std::uint8_t { Ps2, Com1, Com2 };
enum class ProtocolChoice : std::uint8_t { Detect, Microsoft, MouseSystems };

// The defaults are what a bare TALVORN asks for: load for the PS/2 port.
struct Options {
  PortChoice port = PortChoice::Ps2;
  ProtocolChoice protocol = ProtocolChoice::Detect;
  bool unload = false;
  bool help = false;
  bool bad = false;
};

// Options are a slash and one character, with or without blanks between them: "/1/S" reads like
// "/1 /S". Of two that set the same field the later one wins, so "/1 /2" means COM2. Reading stops
// at the first bad one.
Options readOptions() {
  Options options;
  const std::uint16_t psp = ownSegment();
  const std::uint8_t length = peekByte(psp, PspCommandTail);
  for (std::uint16_t i = 1; i <= length; ++i) {
    const std::uint8_t c = peekByte(psp, static_cast<std::uint16_t>(PspCommandTail + i));
    if (c == ' ' || c == '\t' || c == '\r') continue;
    // A slash as the last character has no letter after it; taking one would read past the counted
    // text.
    if (c != '/' || i == length) {
      options.bad = true;
      break;
    }
    std::uint8_t letter = peekByte(psp, static_cast<std::uint16_t>(PspCommandTail + ++i));
    if (letter >= 'a' && letter <= 'z') letter = static_cast<std::uint8_t>(letter - 'a' + 'A');
    switch (letter) {
      case '1':
        options.port = PortChoice::Com1;
        break;
      case '2':
        options.port = PortChoice::Com2;
        break;
      case 'M':
        options.protocol = ProtocolChoice::Microsoft;
        break;
      case 'S':
        options.protocol = ProtocolChoice::MouseSystems;
        break;
      case 'U':
        options.unload = true;
        break;
      case '?':
        options.help = true;
        break;
      default:
        options.bad = true;
        break;
    }
    // The break inside the switch leaves the switch alone; this one ends the loop.
    if (options.bad) break;
  }
  return options;
}

// --- The copy already loaded ---------------------------------------------

bool signatureAt(std::uint16_t segment) {
  // This program carries the signature too and would otherwise find itself.
  if (segment == ownSegment()) return false;
  // The other segment is searched at this program's own offset, so a match needs a copy laid out
  // the same way there, which readFrom() relies on as well.
  const std::uint16_t at = offsetOf(driver_signature);
  for (std::uint16_t i = 0; i < sizeof driver_signature; ++i) {
    if (peekByte(segment, static_cast<std::uint16_t>(at + i)) !=
        static_cast<std::uint8_t>(driver_signature[i])) {
      return false;
    }
  }
  return true;
}

// The segment of the resident copy: where INT 33h leads, or else (when a
// program took the vector over since) the memory block that holds it. 0: none.
std::uint16_t residentCopy() {
  const FarAddress mouse = vectorOf(MouseVector);
  if (signatureAt(mouse.segment)) return mouse.segment;
  CallRegisters r;
  r.ax = 0x5802;  // whether upper memory is in the chain, for a copy loaded high
  const std::uint8_t linked = static_cast<std::uint8_t>(dos(r).ax);
  r = CallRegisters{};
  // Links upper memory into the chain for the walk; the state read before is put back after it,
  // found or not.
  r.ax = 0x5803;
  r.bx = 1;
  dos(r);
  r = CallRegisters{};
  r.ax = 0x5200;
  r = dos(r);
  // DOS returns its internal table in ES:BX, and the word just before it is the segment of the
  // first memory block's header.
  std::uint16_t block = peekWord(r.es, static_cast<std::uint16_t>(r.bx - 2));
  std::uint16_t found = 0;
  // The limit ends the walk even if a damaged chain leads back into itself.
  for (int guard = 0; guard < 4096 && found == 0; ++guard) {
    const std::uint8_t kind = peekByte(block, 0);
    if (kind != 'M' && kind != 'Z') break;
    const std::uint16_t owner = peekWord(block, 1);
    // A program's own block starts with its PSP, right after the one-paragraph header, and names
    // that PSP as owner: header at 1234h, owner 1235h. Its environment block names the same owner
    // but fails this test.
    if (owner == block + 1 && signatureAt(owner)) found = owner;
    if (kind == 'Z') break;
    // The size leaves out the header, hence the 1: a block at 1000h of 20h paragraphs is followed
    // by one at 1021h.
    block = static_cast<std::uint16_t>(block + peekWord(block, 3) + 1);
  }
  r = CallRegisters{};
  r.ax = 0x5803;
  r.bx = linked;
  dos(r);
  return found;
}

// The record passed in gives just the offset and the type; its contents are not used. The bytes
// come from the same offset in the other segment, so the type must be one that can be copied byte
// by byte.
template <typename Record>
Record readFrom(std::uint16_t segment, const Record& here) {
  Record copy;
  auto* bytes = reinterpret_cast<std::uint8_t*>(&copy);
  const std::uint16_t at = offsetOf(&here);
  for (std::uint16_t i = 0; i < sizeof(Record); ++i) {
    bytes[i] = peekByte(segment, static_cast<std::uint16_t>(at + i));
  }
  return copy;
}

// --- Serial port ---------------------------------------------------------

bool uartPresent(std::uint16_t base) {
  // Two different values must both read back, which an address with no chip behind it does not
  // manage. Both keep the divisor latch bit clear, and the old value returns whatever the result.
  const std::uint8_t saved = inPort(base + UartLineControl);
  outPort(base + UartLineControl, 0x1B);
  const std::uint8_t first = inPort(base + UartLineControl);
  outPort(base + UartLineControl, 0x03);
  const std::uint8_t second = inPort(base + UartLineControl);
  outPort(base + UartLineControl, saved);
  return first == 0x1B && second == 0x03;
}

void saveUart(PortSetup& port) {
  const std::uint16_t base = port.uartBase;
  port.previousLineControl = inPort(base + UartLineControl);
  port.previousInterruptEnable = inPort(base + UartInterrupts);
  port.previousModemControl = inPort(base + UartModemControl);
  // With the latch open, the data and interrupt ports show the divisor instead. That is why the
  // interrupt enable was read before this line.
  outPort(base + UartLineControl, port.previousLineControl | LineControlDivisorLatch);
  port.previousDivisorLow = inPort(base + UartData);
  port.previousDivisorHigh = inPort(base + UartInterrupts);
  outPort(base + UartLineControl, port.previousLineControl);
}

void restoreUart(const PortSetup& port) {
  const std::uint16_t base = port.uartBase;
  outPort(base + UartInterrupts, port.previousInterruptEnable);
  outPort(base + UartModemControl, port.previousModemControl);
  // From here the same two ports take the divisor, so the interrupt enable had to be written
  // earlier; the last write sets the old line control again.
  outPort(base + UartLineControl, LineControlDivisorLatch);
  outPort(base + UartData, port.previousDivisorLow);
  outPort(base + UartInterrupts, port.previousDivisorHigh);
  outPort(base + UartLineControl, port.previousLineControl);
}

// The divisor 96 fits in the low byte, so the high one is 0. The line control passed in must have
// the latch bit clear, or the data port would go on addressing the divisor.
void setLine(std::uint16_t base, std::uint8_t lineControl) {
  outPort(base + UartLineControl, LineControlDivisorLatch);
  outPort(base + UartData, Divisor1200);
  outPort(base + UartInterrupts, 0);
  outPort(base + UartLineControl, lineControl);
}

void drainUart(std::uint16_t base) {
  // Bounded, because a port that reads as ready forever would otherwise hang the program.
  for (int i = 0; i < 64 && (inPort(base + UartLineStatus) & LineStatusDataReady) != 0; ++i) {
    inPort(base + UartData);
  }
  // Reading these two registers clears a pending interrupt cause and the line's error bits.
  inPort(base + UartIdent);
  inPort(base + UartLineStatus);
}

// The mouse's answer when its power comes up: 2 buttons for "M", 3 for "M3",
// 0 for none.
std::uint8_t identify(std::uint16_t base) {
  setLine(base, SevenNoneOne);
  outPort(base + UartModemControl, 0);
  waitTicks(PowerOffTicks);
  // Bytes from before the power-up must go, or a stale "M" would pass for the answer.
  drainUart(base);
  outPort(base + UartModemControl, ModemControlDtr | ModemControlRts);
  std::uint8_t buttons = 0;
  const std::uint16_t start = biosTicks();
  std::uint16_t deadline = AnswerTicks;
  for (;;) {
    const auto elapsed = static_cast<std::uint16_t>(biosTicks() - start);
    if (elapsed >= deadline || buttons == 3) break;
    if ((inPort(base + UartLineStatus) & LineStatusDataReady) == 0) continue;
    const std::uint8_t byte = inPort(base + UartData) & 0x7F;
    if (byte == 'M') {
      buttons = 2;
      // An "M" at tick 5 moves the end from 6 to 7, so a late first byte still leaves time for the
      // "3". A mouse that sends no "3" ends the loop here with 2 buttons.
      deadline = static_cast<std::uint16_t>(elapsed + SecondByteTicks);
    } else if (byte == '3' && buttons == 2) {
      buttons = 3;
    }
  }
  return buttons;
}

const char* portName(const PortSetup& port) {
  if (port.uartBase == 0) return "the PS/2 port";
  return port.uartBase == 0x3F8 ? "COM1" : "COM2";
}

// --- Loading -------------------------------------------------------------

int load(const Options& options) {
  // Filled in place in the resident record, so that it stays in memory and unload() can read it
  // back later.
  PortSetup& port = resident.port;
  core::DriverIdentity identity;
  if (options.port == PortChoice::Ps2) {
    port.uartBase = 0;
    port.protocol = core::Protocol::Ps2;
    CallRegisters r;
    r.ax = 0xC205;  // initialise, three-byte packets
    r.bx = 0x0300;
    // The BIOS reports failure in the carry flag; the handler's address is passed on only if the
    // initialising worked.
    bool failed = pointingBios(r).carry();
    if (!failed) {
      r = CallRegisters{};
      r.ax = 0xC207;
      r.es = ownSegment();
      r.bx = offsetOf(reinterpret_cast<const void*>(&driver_ps2_entry));
      failed = pointingBios(r).carry();
    }
    if (failed) {
      print("No PS/2 mouse found; TALVORN not loaded.\r\n");
      return Failed;
    }
    identity = core::DriverIdentity{3, true, 2, 4, 0};
  } else {
    const bool com1 = options.port == PortChoice::Com1;
    port.uartBase = com1 ? 0x3F8 : 0x2F8;
    port.irq = com1 ? 4 : 3;
    // The first interrupt controller's lines start at vector 8: IRQ 4 is 0Ch, IRQ 3 is 0Bh.
    port.vector = static_cast<std::uint8_t>(8 + port.irq);
    if (!uartPresent(port.uartBase)) {
      print(com1 ? "No serial port at COM1; TALVORN not loaded.\r\n"
                 : "No serial port at COM2; TALVORN not loaded.\r\n");
      return Failed;
    }
    // Must come before identify(), which changes the speed, the line format and the modem lines.
    saveUart(port);
    // With /S the mouse is not asked at all and is taken to have three buttons.
    std::uint8_t buttons = 3;
    if (options.protocol != ProtocolChoice::MouseSystems) {
      buttons = identify(port.uartBase);
      // /M loads even when nothing answers, assuming two buttons; without it, silence ends in the
      // refusal below.
      if (buttons == 0 && options.protocol == ProtocolChoice::Microsoft) buttons = 2;
    }
    if (buttons == 0) {
      restoreUart(port);
      print(com1 ? "No mouse answers on COM1; TALVORN not loaded.\r\n"
                   "A Mouse Systems mouse: TALVORN /1 /S. A PS/2 mouse: TALVORN alone.\r\n"
                 : "No mouse answers on COM2; TALVORN not loaded.\r\n"
                   "A Mouse Systems mouse: TALVORN /2 /S. A PS/2 mouse: TALVORN alone.\r\n");
      return Failed;
    }
    const bool microsoft = options.protocol != ProtocolChoice::MouseSystems;
    port.protocol = microsoft ? core::Protocol::Microsoft : core::Protocol::MouseSystems;
    identity = core::DriverIdentity{buttons, true, static_cast<std::uint16_t>(microsoft ? 2 : 3), 2,
                                    port.irq};
  }

  resident.decoder.protocol = port.protocol;
  // The state has to be ready before the vectors lead here, since a call may come as soon as they
  // do.
  core::startDriver(resident.state, identity, peekByte(BiosData, VideoModeByte));
  // The stack's untouched bytes keep the pattern: how deep it was used can
  // be read from the loaded driver.
  auto* stack =
      reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(driver_stack_extent[0]));
  // Filled while INT 33h and INT 10h do not yet lead here; later it would overwrite a stack in
  // use.
  for (std::uint16_t i = 0; i < driver_stack_extent[1]; ++i) stack[i] = StackPattern;

  // Off until the vectors, the UART and the interrupt controller agree, so that no interrupt meets
  // a half-finished setup.
  disableInterrupts();
  port.previousMouseVector = vectorOf(MouseVector);
  setVector(MouseVector, ours(&driver_mouse_entry));
  driver_previous_video = vectorOf(VideoVector);
  setVector(VideoVector, ours(&driver_video_entry));
  if (port.uartBase != 0) {
    const std::uint16_t base = port.uartBase;
    const auto bit = static_cast<std::uint8_t>(1u << port.irq);
    setLine(base, port.protocol == core::Protocol::Microsoft ? SevenNoneOne : EightNoneOne);
    drainUart(base);
    port.previousIrqVector = vectorOf(port.vector);
    setVector(port.vector, ours(&driver_irq_entry));
    // Keeps the one bit of this IRQ: for IRQ 4 that is 10h if the line was masked, 0 if it was
    // open.
    port.previousPicMask = inPort(PicMask) & bit;
    outPort(PicMask, inPort(PicMask) & static_cast<std::uint8_t>(~bit));
    // DTR and RTS go on powering the mouse; on a PC, OUT2 lets the UART's interrupt through to the
    // IRQ line.
    outPort(base + UartModemControl, ModemControlDtr | ModemControlRts | ModemControlOut2);
    outPort(base + UartInterrupts, InterruptOnData);
  }
  enableInterrupts();
  // The PS/2 mouse is switched on last, when the handler's state and stack are ready for its
  // packets.
  if (port.uartBase == 0) {
    CallRegisters r;
    r.ax = 0xC200;  // enable
    r.bx = 0x0100;
    pointingBios(r);
  }

  print("TALVORN driver loaded: ");
  print(portName(port));
  print(port.protocol == core::Protocol::MouseSystems ? ", Mouse Systems mode.\r\n"
        : port.protocol == core::Protocol::Microsoft  ? ", Microsoft mode.\r\n"
                                                      : ".\r\n");

  // The environment is not needed resident; then only the resident part stays.
  const std::uint16_t environment = peekWord(ownSegment(), PspEnvironment);
  if (environment != 0) {
    CallRegisters r;
    r.ax = 0x4900;
    r.es = environment;
    dos(r);
    // The PSP must not go on naming a block that now belongs to DOS.
    pokeWord(ownSegment(), PspEnvironment, 0);
  }
  CallRegisters r;
  r.ax = 0x3100;
  // Rounded up to whole paragraphs: an end at 1234h gives 124h. The offset counts from the PSP, so
  // its 256 bytes are included.
  r.dx = static_cast<std::uint16_t>((offsetOf(driver_resident_end) + 15) / 16);
  dos(r);
  return Failed;  // not reached
}

// --- Unloading -----------------------------------------------------------

int unload() {
  const std::uint16_t copy = residentCopy();
  if (copy == 0) {
    print("TALVORN is not loaded.\r\n");
    return Failed;
  }
  // This run's own record holds defaults; what was saved at loading is in the loaded copy.
  const PortSetup port = readFrom(copy, resident.port);
  const FarAddress mouseEntry{offsetOf(reinterpret_cast<const void*>(&driver_mouse_entry)), copy};
  const FarAddress irqEntry{offsetOf(reinterpret_cast<const void*>(&driver_irq_entry)), copy};
  const FarAddress videoEntry{offsetOf(reinterpret_cast<const void*>(&driver_video_entry)), copy};
  // All the vectors are checked before anything is changed, so a refusal leaves the driver
  // working. A program that hooked in later may still pass calls on to the copy, whose memory
  // therefore cannot be freed.
  if (!sameAddress(vectorOf(MouseVector), mouseEntry)) {
    print("TALVORN not unloaded: another program has taken interrupt 33h over since.\r\n");
    return Failed;
  }
  if (!sameAddress(vectorOf(VideoVector), videoEntry)) {
    print("TALVORN not unloaded: another program has taken interrupt 10h over since.\r\n");
    return Failed;
  }
  if (port.uartBase != 0 && !sameAddress(vectorOf(port.vector), irqEntry)) {
    print("TALVORN not unloaded: another program has taken the serial IRQ over since.\r\n");
    return Failed;
  }
  if (port.uartBase == 0) {
    CallRegisters r;
    r.ax = 0xC200;  // disable
    pointingBios(r);
    r = CallRegisters{};
    r.ax = 0xC207;  // no handler
    pointingBios(r);
  }
  // The pointer, if it stands on the screen, goes with the driver: taken off
  // by the loaded copy itself (function 02h), whatever the mode.
  CallRegisters hide;
  hide.ax = 0x0002;
  // INT 33h still leads to the loaded copy, as checked above, so this has to come before the
  // vector is put back.
  platform::dos::mouseCall(hide);
  disableInterrupts();
  if (port.uartBase != 0) {
    restoreUart(port);
    const auto bit = static_cast<std::uint8_t>(1u << port.irq);
    // Changes this IRQ's bit alone and leaves the other lines as they are now: for IRQ 4, a mask
    // of A8h and a saved 10h give B8h.
    outPort(PicMask,
            static_cast<std::uint8_t>((inPort(PicMask) & ~bit) | (port.previousPicMask & bit)));
    setVector(port.vector, port.previousIrqVector);
  }
  setVector(MouseVector, port.previousMouseVector);
  // Read from the loaded copy, because this run has not filled its own; the read must also come
  // before the memory is freed.
  setVector(VideoVector, readFrom(copy, driver_previous_video));
  enableInterrupts();
  CallRegisters r;
  // Frees the program's block, and last, once the vectors no longer lead into it. Its environment
  // was already given back at loading.
  r.ax = 0x4900;
  r.es = copy;
  dos(r);
  print("TALVORN unloaded.\r\n");
  return 0;
}

}  // namespace

int talvornMain() {
  disableInterrupts();
  // DOS calls 23h on Ctrl-C and 24h on a device error. It restores both from the PSP when the
  // program ends, so they are not put back here.
  setVector(0x23, ours(&driver_break_entry));
  setVector(0x24, ours(&driver_critical_error_entry));
  enableInterrupts();
  const Options options = readOptions();
  if (options.bad || options.help) {
    if (options.bad) print("TALVORN: unknown option.\r\n");
    print("TALVORN mouse driver " DRIVERDISK_VERSION
          "\r\n"
          "Usage: TALVORN [/1 | /2] [/M | /S] | /U\r\n"
          "  /1, /2  the mouse on COM1 or COM2 (without: the PS/2 port)\r\n"
          "  /M, /S  the Microsoft or the Mouse Systems protocol, whatever the mouse says\r\n"
          "  /U      unload the driver\r\n");
    return options.bad ? Failed : 0;
  }
  // Comes before the check for a loaded copy, which would otherwise turn /U away; unload() makes
  // its own search.
  if (options.unload) return unload();
  if (residentCopy() != 0) {
    print("TALVORN is already loaded.\r\n");
    // Loading twice counts as success, but the new options have no effect on the copy in memory.
    return 0;
  }
  return load(options);
}
