// The real PC as the resident driver reaches it: ports, memory in other
// segments and the interrupt flag from the run-time's header-only access
// (platform/dos/runtime/real_mode.h), and the BIOS data area, the UART's and
// the PIC's registers. Only the resident driver's own files include this;
// the core never does.
#pragma once

#include <cstdint>

#include "platform/dos/runtime/real_mode.h"

namespace driver::resident {

using platform::dos::disableInterrupts;
using platform::dos::enableInterrupts;
using platform::dos::inPort;
using platform::dos::offsetOf;
using platform::dos::outPort;
using platform::dos::peekByte;
using platform::dos::peekWord;
using platform::dos::pokeWord;

// The one segment of the .COM: code, data and stack.
inline std::uint16_t ownSegment() { return platform::dos::codeSegment(); }
using platform::dos::pokeByte;

// An index register and the data register after it in one write (the
// EGA/VGA graphics controller and sequencer take them so).
inline void outIndexed(std::uint16_t port, std::uint8_t index, std::uint8_t value) {
  asm volatile("outw %w0, %w1" : : "a"(static_cast<std::uint16_t>(index | value << 8)), "Nd"(port));
}

// Words from far memory into ours (DS and ES ours, as every entry sets them).
inline void copyFarWords(void* to, std::uint16_t segment, std::uint16_t offset,
                         std::uint16_t words) {
  asm volatile("pushw %%ds\n\tmov %w3, %%ds\n\trep movsw\n\tpopw %%ds"
               : "+D"(to), "+S"(offset), "+c"(words)
               : "r"(segment)
               : "memory");
}

// The BIOS data area.
inline constexpr std::uint16_t BiosData = 0x40;
inline constexpr std::uint16_t EquipmentWord = 0x10;
inline constexpr std::uint16_t VideoModeByte = 0x49;
inline constexpr std::uint16_t ColumnsWord = 0x4A;
inline constexpr std::uint16_t PageSizeWord = 0x4C;
inline constexpr std::uint16_t PageStartWord = 0x4E;
inline constexpr std::uint16_t RowsByte = 0x84;  // rows less one (EGA and later; 0 before)
inline constexpr std::uint16_t TickCountWord = 0x6C;

inline std::uint16_t biosTicks() { return peekWord(BiosData, TickCountWord); }

// The 8250/16550 UART's registers, from its base port.
inline constexpr std::uint16_t UartData = 0;        // receive / transmit; divisor low with DLAB
inline constexpr std::uint16_t UartInterrupts = 1;  // interrupt enable; divisor high with DLAB
inline constexpr std::uint16_t UartIdent = 2;       // interrupt identification
inline constexpr std::uint16_t UartLineControl = 3;
inline constexpr std::uint16_t UartModemControl = 4;
inline constexpr std::uint16_t UartLineStatus = 5;
inline constexpr std::uint8_t LineStatusDataReady = 0x01;
inline constexpr std::uint8_t LineControlDivisorLatch = 0x80;
inline constexpr std::uint8_t ModemControlDtr = 0x01;
inline constexpr std::uint8_t ModemControlRts = 0x02;
inline constexpr std::uint8_t ModemControlOut2 = 0x08;  // gates the UART's IRQ line
inline constexpr std::uint8_t InterruptOnData = 0x01;

// The EGA/VGA's graphics controller and sequencer: index, then data.
inline constexpr std::uint16_t GraphicsIndex = 0x3CE;
inline constexpr std::uint16_t SequencerIndex = 0x3C4;
inline constexpr std::uint8_t SetResetEnableRegister = 1;  // graphics controller
inline constexpr std::uint8_t FunctionRegister = 3;
inline constexpr std::uint8_t ReadMapRegister = 4;
inline constexpr std::uint8_t GraphicsModeRegister = 5;
inline constexpr std::uint8_t BitMaskRegister = 8;
inline constexpr std::uint8_t MapMaskRegister = 2;  // sequencer

// The master 8259 PIC.
inline constexpr std::uint16_t PicCommand = 0x20;
inline constexpr std::uint16_t PicMask = 0x21;
inline constexpr std::uint8_t EndOfInterrupt = 0x20;

}  // namespace driver::resident
