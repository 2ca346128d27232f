// The host PC's interrupt side: the vector table, the CLI/STI mask, the timer
// tick at 18.2 Hz, Ctrl-Break and HLT.
//
// Thread role: vectors, masking and waitForInterrupt from program code (one
// thread); wake(), keyArrived() and raiseCtrlBreak() from any thread. A tick's
// handlers run on the program's thread while it halts (as a PC's do, on the
// CPU that halted), else on the tick thread; Ctrl-Break's always on the tick
// thread. Either way they run holding the same mask that program code's
// disableInterrupts() takes, so a handler never runs while program code masks
// interrupts, and program code never runs between its own CLI and STI while a
// handler does.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/host/host_events.h"
#include "platform/host/self_pipe.h"
#include "platform/host/unique_fd.h"
#include "platform/interrupts.h"

namespace platform::host::pc {

// 65536 / 1193182 Hz, the PC timer's period.
inline constexpr std::chrono::microseconds TickPeriod{54925};

// When the timer ticks. Pure, so that its rules are tested on given times.
// Ticks fall due a period apart, on a grid that never drifts however late each
// one is taken. A key that arrives brings the next tick forward to its arrival,
// and the grid starts again from there: the key is taken at once, one key a
// tick still, and the ticks counted after it (quiet ticks, the double-click
// window, the wait for Idle) keep their full period. With nothing typed the
// tick keeps the timer's rate.
class TickSchedule {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  explicit TickSchedule(TimePoint start) : due_(start + TickPeriod) {}
  TimePoint due() const { return due_; }
  // Takes the tick due at or before `now`, if there is one. After a long gap
  // (a suspend) the ticks go on from now rather than catching up.
  bool take(TimePoint now);
  // A key arrived at `now`: the next tick falls due then, unless it is due
  // already.
  void bringForward(TimePoint now);

 private:
  TimePoint due_;
};

// Whether this thread runs an interrupt handler just now. A handler's driver
// calls keep registers apart from those of the program code it interrupted,
// as a PC's handler saves and restores them.
bool inInterruptHandler();

class HostInterrupts final : public InterruptController, public Waker {
 public:
  // `ctrlBreakAction` is what the default 1Bh handler does (the host ends the
  // program there, as DOS does on ^C). It runs on the tick thread with the mask
  // held; it must not destroy this object.
  explicit HostInterrupts(std::function<void()> ctrlBreakAction = {});
  ~HostInterrupts() override;  // stops the tick
  HostInterrupts(const HostInterrupts&) = delete;
  HostInterrupts& operator=(const HostInterrupts&) = delete;

  // Set before startTick(); called on the program's thread before each sleep.
  void setIdleHook(IdleHook* hook) { idle_ = hook; }
  void startTick();
  void stopTick();  // idempotent; waits for a running handler to return

  InterruptHandler getVector(std::uint8_t vector) override;
  void setVector(std::uint8_t vector, InterruptHandler handler) override;
  void disableInterrupts() override;
  void enableInterrupts() override;
  void waitForInterrupt() override;

  void wake() override;
  void keyArrived() override;
  // The keyboard saw Ctrl-Break: the 1Bh handler runs on the tick thread soon.
  void raiseCtrlBreak();

  std::uint64_t ticks() const { return ticks_.load(std::memory_order_acquire); }
  // Why the timer or a wake-up pipe could not be made (an errno value), 0
  // when all were: without them a halt would never end.
  int setUpError() const;

 private:
  void tickLoop();
  void runHandler(std::uint8_t vector);
  // Under state_: the tick thread's timer set to `when`.
  void armTickThread(TickSchedule::TimePoint when);
  // The program's sleep in HLT, ended early by wake_.
  void sleepUntil(TickSchedule::TimePoint until);

  // How long after a due tick the tick thread takes it from a program that
  // halts but has not (a loaded machine, or the program went on working):
  // long enough that a loaded machine seldom wakes both, and a working program
  // gets its next tick at most half a period late.
  static constexpr std::chrono::microseconds HaltGrace = TickPeriod / 2;

  std::function<void()> ctrlBreakAction_;
  IdleHook* idle_ = nullptr;
  std::array<std::atomic<InterruptHandler>, 256> vectors_;
  std::mutex mask_;             // held by program code from CLI to STI, and by a handler
  bool programMasked_ = false;  // program thread only
  // What the tick thread and the program's HLT agree on. The thread is
  // Running from startTick to stopTick. The program's wait is Working outside
  // HLT; in it, Halted while it takes the ticks itself, NoTick while none can
  // be taken (the tick stopped, or the program masked). A pending flag is set
  // by whoever raises it and taken once by the side it is for.
  struct TickState {
    enum class Thread : std::uint8_t { Stopped, Running };
    enum class Wait : std::uint8_t { Working, Halted, NoTick };
    Thread thread = Thread::Stopped;
    Wait wait = Wait::Working;
    bool ctrlBreakPending = false;  // for the tick thread: run 1Bh
    bool wakePending = false;       // for the program: its next HLT returns at once
  };

  std::mutex state_;  // guards the schedule and tick_; never held long
  TickSchedule schedule_{std::chrono::steady_clock::now()};
  TickState tick_;
  UniqueFd timerFd_;                        // the tick thread's timer
  int timerError_ = 0;                      // why it could not be made
  TickSchedule::TimePoint tickThreadAt_{};  // what it is set to, zero for off
  SelfPipe poke_;                           // wakes the tick thread for Ctrl-Break and stop
  SelfPipe wake_;                           // wakes the program from HLT
  std::atomic<std::uint64_t> ticks_{0};
  std::thread tickThread_;
};

// The time of day from the host's local clock, and pauses that sleep.
// Thread role: program code.
class HostClock final : public Clock {
 public:
  void setIdleHook(IdleHook* hook) { idle_ = hook; }
  TimeOfDay timeOfDay() override;
  void pauseMilliseconds(std::uint32_t delay_ms) override;

 private:
  IdleHook* idle_ = nullptr;
};

}  // namespace platform::host::pc
