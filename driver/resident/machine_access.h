// The real PC as the resident driver reaches it: ports, memory in other
// segments, the BIOS data area. Only the resident driver's own files include
// this; the core never does.
#pragma once

#include <cstdint>

namespace driver::resident {

inline std::uint8_t inPort(std::uint16_t port) {
  std::uint8_t value;
  asm volatile("inb %w1, %b0" : "=a"(value) : "Nd"(port));
  return value;
}
inline void outPort(std::uint16_t port, std::uint8_t value) {
  asm volatile("outb %b0, %w1" : : "a"(value), "Nd"(port));
}

inline std::uint8_t peekByte(std::uint16_t segment, std::uint16_t offset) {
  std::uint8_t value;
  asm volatile("mov %w1, %%fs\n\tmovb %%fs:(%k2), %0"
               : "=q"(value)
               : "r"(segment), "r"(static_cast<std::uint32_t>(offset))
               : "memory");
  return value;
}
inline std::uint16_t peekWord(std::uint16_t segment, std::uint16_t offset) {
  std::uint16_t value;
  asm volatile("mov %w1, %%fs\n\tmovw %%fs:(%k2), %0"
               : "=r"(value)
               : "r"(segment), "r"(static_cast<std::uint32_t>(offset))
               : "memory");
  return value;
}
inline void pokeByte(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
  asm volatile("mov %w0, %%fs\n\tmovb %b2, %%fs:(%k1)"
               :
               : "r"(segment), "r"(static_cast<std::uint32_t>(offset)), "q"(value)
               : "memory");
}
inline void pokeWord(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) {
  asm volatile("mov %w0, %%fs\n\tmovw %w2, %%fs:(%k1)"
               :
               : "r"(segment), "r"(static_cast<std::uint32_t>(offset)), "r"(value)
               : "memory");
}

// An index register and the data register after it in one write (the
// EGA/VGA graphics controller and sequencer take them so).
inline void outIndexed(std::uint16_t port, std::uint8_t index, std::uint8_t value) {
  asm volatile("outw %w0, %w1" : : "a"(static_cast<std::uint16_t>(index | value << 8)), "Nd"(port));
}

inline std::uint16_t ownSegment() {
  std::uint16_t segment;
  asm("mov %%cs, %0" : "=r"(segment));
  return segment;
}
inline std::uint16_t offsetOf(const volatile void* object) {
  return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(object));
}

inline void disableInterrupts() { asm volatile("cli" ::: "memory"); }
inline void enableInterrupts() { asm volatile("sti" ::: "memory"); }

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
