#include "platform/host/pc/host_interrupts.h"

#include <ctime>
#include <utility>

namespace platform::host::pc {
namespace {

// The tick thread's own instance: disable/enable called from inside a handler
// are no-ops there, and the default Ctrl-Break handler finds its action.
thread_local HostInterrupts* tickThreadOf = nullptr;
thread_local const std::function<void()>* ctrlBreakActionOfThisThread = nullptr;

void returnFromInterrupt() {}

void defaultCtrlBreak() {
  if (ctrlBreakActionOfThisThread != nullptr && *ctrlBreakActionOfThisThread) {
    (*ctrlBreakActionOfThisThread)();
  }
}

}  // namespace

HostInterrupts::HostInterrupts(std::function<void()> ctrlBreakAction)
    : ctrlBreakAction_(std::move(ctrlBreakAction)) {
  for (auto& vector : vectors_) vector.store(&returnFromInterrupt, std::memory_order_relaxed);
  vectors_[CtrlBreakVector].store(&defaultCtrlBreak, std::memory_order_relaxed);
}

HostInterrupts::~HostInterrupts() {
  stopTick();
  // A mutex must not be destroyed while held.
  if (programMasked_) enableInterrupts();
}

void HostInterrupts::startTick() {
  std::lock_guard lock(state_);
  if (tickRunning_) return;
  stopping_ = false;
  tickRunning_ = true;
  tickThread_ = std::thread([this] { tickLoop(); });
}

void HostInterrupts::stopTick() {
  {
    std::lock_guard lock(state_);
    if (!tickRunning_) return;
    stopping_ = true;
    tickRunning_ = false;
  }
  tickWakeup_.notify_all();
  if (tickThread_.get_id() == std::this_thread::get_id()) {
    // A handler ends the program: the loop sees stopping_ once it returns.
    tickThread_.detach();
    return;
  }
  // The tick may be waiting for the mask; let it see stopping_ instead.
  const bool wasMasked = programMasked_;
  if (wasMasked) enableInterrupts();
  tickThread_.join();
  if (wasMasked) disableInterrupts();
}

InterruptHandler HostInterrupts::getVector(std::uint8_t vector) {
  return vectors_[vector].load(std::memory_order_acquire);
}

void HostInterrupts::setVector(std::uint8_t vector, InterruptHandler handler) {
  vectors_[vector].store(handler != nullptr ? handler : &returnFromInterrupt,
                         std::memory_order_release);
}

void HostInterrupts::disableInterrupts() {
  if (tickThreadOf == this || programMasked_) return;  // a handler runs masked already
  mask_.lock();
  programMasked_ = true;
}

void HostInterrupts::enableInterrupts() {
  if (tickThreadOf == this || !programMasked_) return;
  programMasked_ = false;
  mask_.unlock();
}

void HostInterrupts::runHandler(std::uint8_t vector) {
  std::lock_guard masked(mask_);
  vectors_[vector].load(std::memory_order_acquire)();
}

void HostInterrupts::tickLoop() {
  tickThreadOf = this;
  ctrlBreakActionOfThisThread = &ctrlBreakAction_;
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  std::uint64_t next = 1;  // ticks are due at start + next * period, so they never drift
  std::unique_lock lock(state_);
  while (!stopping_) {
    const Clock::time_point due = start + next * TickPeriod;
    tickWakeup_.wait_until(lock, due, [this] { return stopping_ || ctrlBreakPending_; });
    if (stopping_) break;
    const bool ctrlBreak = std::exchange(ctrlBreakPending_, false);
    const Clock::time_point now = Clock::now();
    const bool tickDue = now >= due;
    lock.unlock();
    if (ctrlBreak) runHandler(CtrlBreakVector);
    if (tickDue) runHandler(TimerTickVector);
    lock.lock();
    if (tickDue) {
      ticks_.fetch_add(1, std::memory_order_acq_rel);
      ++next;
      // After a suspend, carry on from now rather than replaying lost ticks.
      if (now - due > 10 * TickPeriod) {
        next = static_cast<std::uint64_t>((now - start) / TickPeriod) + 1;
      }
    }
    if (tickDue || ctrlBreak) {
      // Notified unlocked, so the program does not wake only to wait for state_.
      lock.unlock();
      programWakeup_.notify_all();
      lock.lock();
    }
  }
  tickThreadOf = nullptr;
  ctrlBreakActionOfThisThread = nullptr;
}

void HostInterrupts::waitForInterrupt() {
  if (tickThreadOf == this) return;  // HLT inside a handler would never end
  if (idle_ != nullptr) idle_->beforeSleep();
  std::unique_lock lock(state_);
  if (std::exchange(wakePending_, false)) return;
  const std::uint64_t seen = ticks_.load(std::memory_order_acquire);
  // Bounded, so a wait with the tick stopped or masked still returns.
  programWakeup_.wait_for(lock, 2 * TickPeriod, [&] {
    return wakePending_ || ticks_.load(std::memory_order_acquire) != seen;
  });
  wakePending_ = false;
}

void HostInterrupts::wake() {
  {
    std::lock_guard lock(state_);
    wakePending_ = true;
  }
  programWakeup_.notify_all();
}

void HostInterrupts::raiseCtrlBreak() {
  {
    std::lock_guard lock(state_);
    ctrlBreakPending_ = true;
  }
  tickWakeup_.notify_all();
}

TimeOfDay HostClock::timeOfDay() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  // DOS keeps hundredths of a second.
  return TimeOfDay{
      static_cast<std::uint32_t>(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec),
      static_cast<std::uint16_t>(now.tv_nsec / 10'000'000 * 10)};
}

void HostClock::pauseMilliseconds(std::uint32_t delay_ms) {
  // The screen is current while a tone sounds.
  if (idle_ != nullptr) idle_->beforeSleep();
  std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
}

}  // namespace platform::host::pc
