// What the host's input side hands to the parts that consume it. The terminal's
// input thread decodes bytes into these; the keyboard buffer and the mouse
// driver take them, and the waiting program is woken.
#pragma once

#include <cstdint>

namespace platform::host {

// A mouse report from the terminal: buttons as the driver's function 3 gives
// them (bit 0 left, bit 1 right, bit 2 middle) and the 0-based cell.
struct MouseReport {
  std::uint16_t buttons = 0;
  int column = 0;  // 0-79
  int row = 0;     // 0-24
  friend bool operator==(const MouseReport&, const MouseReport&) = default;
};

// Wakes a program waiting in HLT (or a pause) when input arrived.
// Thread role: any thread may call wake() and keyArrived().
class Waker {
 public:
  virtual ~Waker() = default;
  virtual void wake() = 0;
  // A key reached the BIOS buffer: the machine may take it sooner than a
  // plain wake would (the timer tick brought forward).
  virtual void keyArrived() { wake(); }
};

// Called by the host's services on the program's thread while program code
// works without sleeping (at each file operation of a copy): the terminal view
// shows the screen there, so that it follows the work.
class WorkHook {
 public:
  virtual ~WorkHook() = default;
  virtual void whileWorking() = 0;
  // The program is to end because its terminal hung up: the host's services
  // then create no new file and write no more to a binary one (a copy), so
  // that a run under way fails at its next step and program code's own
  // failure path undoes it before the program ends (at its next pause).
  virtual bool ending() const { return false; }
};

// Called by the waiting side just before it sleeps, on the program's thread:
// the terminal view flushes the screen there.
class IdleHook {
 public:
  virtual ~IdleHook() = default;
  virtual void beforeSleep() = 0;
};

}  // namespace platform::host
