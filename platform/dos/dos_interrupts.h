// Interrupt vectors, masking, HLT and the clock on the real PC.
// A vector the program hooks points at one of our assembly entries, which
// calls the program's handler on a stack of our own; the handler that was
// there before is given to the program as a function that passes the
// interrupt on to it. Thread role: program code, and the hooked handlers.
#pragma once

#include <cstdint>

#include "platform/interrupts.h"

namespace platform::dospc {

class DosInterrupts final : public InterruptController {
 public:
  InterruptHandler getVector(std::uint8_t vector) override;                // INT 21h 35h
  void setVector(std::uint8_t vector, InterruptHandler handler) override;  // 25h
  void disableInterrupts() override;
  void enableInterrupts() override;
  void waitForInterrupt() override;

  // The way out: every vector still hooked gets its previous handler back.
  void restoreVectors();
  // Ctrl-C (23h) and critical errors (24h) go to our own handlers; DOS puts
  // back both at the program's end.
  static void takeBreakAndCriticalErrors();
  // True inside a hooked handler (our entry), where no call may wait.
  static bool inHandler();
};

// Time of day through INT 21h 2Ch; pauses through the BIOS event wait
// (INT 15h 83h), halting until it has passed.
class DosClock final : public Clock {
 public:
  TimeOfDay timeOfDay() override;
  void pauseMilliseconds(std::uint32_t delay_ms) override;
};

}  // namespace platform::dospc
