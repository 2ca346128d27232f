// The host PC's interrupt side: the vector table, the CLI/STI mask, the timer
// tick at 18.2 Hz, Ctrl-Break and HLT.
//
// Thread role: vectors, masking and waitForInterrupt from program code (one
// thread); wake() and raiseCtrlBreak() from any thread. The tick thread is the
// only thread that runs handlers. It runs them holding the same mask that
// program code's disableInterrupts() takes, so a handler never runs while
// program code masks interrupts, and program code never runs between its own
// CLI and STI while a handler does.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/host/host_events.h"
#include "platform/interrupts.h"

namespace platform::host::pc {

// 65536 / 1193182 Hz, the PC timer's period.
inline constexpr std::chrono::microseconds TickPeriod{54925};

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
  // The keyboard saw Ctrl-Break: the 1Bh handler runs on the tick thread soon.
  void raiseCtrlBreak();

  std::uint64_t ticks() const { return ticks_.load(std::memory_order_acquire); }

 private:
  void tickLoop();
  void runHandler(std::uint8_t vector);

  std::function<void()> ctrlBreakAction_;
  IdleHook* idle_ = nullptr;
  std::array<std::atomic<InterruptHandler>, 256> vectors_;
  std::mutex mask_;           // held by program code from CLI to STI, and by a tick
  bool programMasked_ = false;  // program thread only
  std::mutex state_;          // guards the sleeping side below; never held long
  std::condition_variable tickWakeup_;
  std::condition_variable programWakeup_;
  bool stopping_ = false;
  bool tickRunning_ = false;
  bool ctrlBreakPending_ = false;
  bool wakePending_ = false;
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
