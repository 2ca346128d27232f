// Interrupt vectors, masking and the halt instruction, plus the clock.
// Thread role: vectors and masking from program code; the host's tick runs the
// 1Ch chain with interrupts disabled and never while program code masks them.
#pragma once

#include <cstdint>

namespace platform {

using InterruptHandler = void (*)();

inline constexpr std::uint8_t CtrlBreakVector = 0x1B;
inline constexpr std::uint8_t TimerTickVector = 0x1C;

class InterruptController {
 public:
  virtual ~InterruptController() = default;
  // The handler the vector holds now; asking changes nothing. Called from the
  // program's own handler of that vector, it passes the interrupt on to that
  // handler (on DOS once the program's returns); given back to setVector, it
  // puts that handler back.
  virtual InterruptHandler getVector(std::uint8_t vector) = 0;  // INT 21h 35h
  // A null handler gives the vector back to the machine's own handler, the one
  // it held before the program set it.
  virtual void setVector(std::uint8_t vector, InterruptHandler handler) = 0;  // 25h
  virtual void disableInterrupts() = 0;                                       // CLI
  virtual void enableInterrupts() = 0;                                        // STI
  // HLT: returns after the next interrupt (a timer tick, or input arriving).
  // Program code calls it while it waits for input, so an idle program sleeps
  // instead of burning a core.
  virtual void waitForInterrupt() = 0;
};

// CLI for the lifetime of the guard.
class InterruptsOff {
 public:
  explicit InterruptsOff(InterruptController& controller) : controller_(controller) {
    controller_.disableInterrupts();
  }
  ~InterruptsOff() { controller_.enableInterrupts(); }
  InterruptsOff(const InterruptsOff&) = delete;
  InterruptsOff& operator=(const InterruptsOff&) = delete;

 private:
  InterruptController& controller_;
};

struct TimeOfDay {
  std::uint32_t seconds = 0;       // since midnight
  std::uint16_t milliseconds = 0;  // 0-999
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimeOfDay timeOfDay() = 0;
  // A delay() of the C library: returns after delay_ms milliseconds.
  virtual void pauseMilliseconds(std::uint32_t delay_ms) = 0;
};

}  // namespace platform
