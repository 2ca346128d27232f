// Interrupt vectors, masking, HLT and the clock on the real PC.
// A vector the program hooks points at one of our assembly entries, which
// calls the program's handler on a stack of our own; there are four, so a
// fifth vector set at once stays as it is. Where a vector's handler is not the
// program's, getVector gives one function that, called from the program's
// handler, passes the interrupt on to the handler found before it; it looks
// at the vector table alone. Thread role: program code, and the hooked
// handlers.
#pragma once

#include <cstdint>

#include "platform/interrupts.h"

namespace platform::dos {

class DosInterrupts final : public InterruptController {
 public:
  InterruptHandler getVector(std::uint8_t vector) override;                // INT 21h 35h
  void setVector(std::uint8_t vector, InterruptHandler handler) override;  // 25h
  void disableInterrupts() override;
  void enableInterrupts() override;
  void waitForInterrupt() override;

  // The way out: every vector still hooked gets its previous handler back,
  // and DOS's BREAK setting its own (it is off while a vector is hooked).
  void restoreVectors();
  // The same inside a critical error, where only 33h of DOS may be called:
  // the vector table is written directly.
  void restoreVectorsWithoutDos();
  // True inside a hooked handler (our entry), where no call may wait.
  static bool inHandler();
};

// Masking and HLT alone, for a program that hooks no vector: getVector gives
// a handler that does nothing and setVector leaves the vector as it is, so
// neither the vector entries nor their stack are built into it.
class DosHaltOnly final : public InterruptController {
 public:
  InterruptHandler getVector(std::uint8_t) override { return &doNothing; }
  void setVector(std::uint8_t, InterruptHandler) override {}
  void disableInterrupts() override;
  void enableInterrupts() override;
  void waitForInterrupt() override;

 private:
  static void doNothing() {}
};

// Time of day through INT 21h 2Ch; pauses through the BIOS event wait
// (INT 15h 83h), halting until it has passed.
class DosClock final : public Clock {
 public:
  TimeOfDay timeOfDay() override;
  void pauseMilliseconds(std::uint32_t delay_ms) override;
};

}  // namespace platform::dos
