// The real-mode PC as C++ sees it: software interrupts through a register
// record, ports, memory in other segments, the interrupt flag and HLT.
// Header-only, so that the resident driver uses it as well
// (driver/resident/machine_access.h), without the rest of the run-time.
// Thread role: any; every function here is reentrant.
#pragma once

#include <cstdint>

namespace platform::dos {

// The segment everything of ours lives in (DS = ES = SS, also in our
// interrupt entries).
inline std::uint16_t dataSegment() {
  std::uint16_t segment;
  asm("mov %%ds, %0" : "=r"(segment));
  return segment;
}

// The registers of one software interrupt call, in and out. ES and DS start
// as our data segment, so DS:reg and ES:reg pointers reach our own data.
// The calls are made by the INTERRUPT_CALL routines (interrupt_call.inc).
struct Registers {
  std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0;
  std::uint16_t es, ds;
  std::uint16_t flags = 0;  // out

  Registers() : es(dataSegment()), ds(es) {}
  bool carry() const { return (flags & 0x0001) != 0; }
  bool zero() const { return (flags & 0x0040) != 0; }
};

// Our assembly takes its arguments on the stack, whatever the rest of the
// code passes in registers (-mregparm).
#define DOS_STACK_ARGUMENTS __attribute__((regparm(0)))

extern "C" {
DOS_STACK_ARGUMENTS void dos_interrupt_10(Registers* registers);
DOS_STACK_ARGUMENTS void dos_interrupt_15(Registers* registers);
DOS_STACK_ARGUMENTS void dos_interrupt_16(Registers* registers);
DOS_STACK_ARGUMENTS void dos_interrupt_21(Registers* registers);
DOS_STACK_ARGUMENTS void dos_interrupt_33(Registers* registers);
// Raises a critical error (INT 24h) as DOS does inside one of our calls, with
// `flags` in AH (bit 3: Fail allowed); returns the handler's answer (AL).
DOS_STACK_ARGUMENTS std::uint32_t dos_raise_critical_error(std::uint32_t flags);
}

// Each issues its interrupt with `r` and leaves the results in it.
inline Registers& videoBios(Registers& r) {
  dos_interrupt_10(&r);
  return r;
}
inline Registers& systemBios(Registers& r) {
  dos_interrupt_15(&r);
  return r;
}
inline Registers& keyboardBios(Registers& r) {
  dos_interrupt_16(&r);
  return r;
}
inline Registers& dosCall(Registers& r) {
  dos_interrupt_21(&r);
  return r;
}
inline Registers& mouseCall(Registers& r) {
  dos_interrupt_33(&r);
  return r;
}

inline std::uint16_t codeSegment() {
  std::uint16_t segment;
  asm("mov %%cs, %0" : "=r"(segment));
  return segment;
}

// Offset of an object of ours, as DOS takes it in DX, SI or DI.
inline std::uint16_t offsetOf(const volatile void* object) {
  return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(object));
}
// A code address (a function of ours) as a far address CS:offset.
inline std::uint32_t farCodeAddress(std::uint16_t offset) {
  return static_cast<std::uint32_t>(codeSegment()) << 16 | offset;
}

inline std::uint8_t peekByte(std::uint16_t segment, std::uint16_t offset) {
  std::uint8_t value;
  asm volatile("mov %w1, %%fs\n\tmovb %%fs:(%k2), %0"
               : "=q"(value)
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
// A word in one access: an interrupt between its two bytes (the BIOS's tick
// count going on) cannot tear it.
inline std::uint16_t peekWord(std::uint16_t segment, std::uint16_t offset) {
  std::uint16_t value;
  asm volatile("mov %w1, %%fs\n\tmovw %%fs:(%k2), %0"
               : "=r"(value)
               : "r"(segment), "r"(static_cast<std::uint32_t>(offset))
               : "memory");
  return value;
}
inline void pokeWord(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) {
  asm volatile("mov %w0, %%fs\n\tmovw %w2, %%fs:(%k1)"
               :
               : "r"(segment), "r"(static_cast<std::uint32_t>(offset)), "r"(value)
               : "memory");
}

inline std::uint8_t inPort(std::uint16_t port) {
  std::uint8_t value;
  asm volatile("inb %w1, %b0" : "=a"(value) : "Nd"(port));
  return value;
}
inline void outPort(std::uint16_t port, std::uint8_t value) {
  asm volatile("outb %b0, %w1" : : "a"(value), "Nd"(port));
}

inline void disableInterrupts() { asm volatile("cli" ::: "memory"); }
// CLI keeping the flags as they were, for restoreFlags.
inline std::uint32_t saveFlagsAndDisableInterrupts() {
  std::uint32_t flags;
  asm volatile("pushfl\n\tpopl %0\n\tcli" : "=r"(flags) : : "memory");
  return flags;
}
inline void restoreFlags(std::uint32_t flags) {
  asm volatile("pushl %0\n\tpopfl" : : "r"(flags) : "memory", "cc");
}
inline void enableInterrupts() { asm volatile("sti" ::: "memory"); }
// Interrupts on, then halt until the next one: the STI shadow keeps an
// interrupt from slipping in between.
inline void haltUntilInterrupt() { asm volatile("sti\n\thlt" ::: "memory"); }

}  // namespace platform::dos
