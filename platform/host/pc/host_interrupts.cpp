#include "platform/host/pc/host_interrupts.h"

#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <utility>

namespace platform::host::pc {
namespace {

// The instance whose handler this thread runs now: disable/enable called from
// inside a handler are no-ops there, and HLT returns at once.
thread_local HostInterrupts* handlerOf = nullptr;
// The Ctrl-Break action the default 1Bh handler runs.
thread_local const std::function<void()>* ctrlBreakActionOfThisThread = nullptr;

void returnFromInterrupt() {}

void defaultCtrlBreak() {
  if (ctrlBreakActionOfThisThread != nullptr && *ctrlBreakActionOfThisThread) {
    (*ctrlBreakActionOfThisThread)();
  }
}

// What a vector holds before any program sets it.
InterruptHandler machineHandler(std::uint8_t vector) {
  return vector == CtrlBreakVector ? &defaultCtrlBreak : &returnFromInterrupt;
}

timespec monotonicTimespec(std::chrono::steady_clock::time_point when) {
  const auto since = when.time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
  timespec out{};
  out.tv_sec = static_cast<time_t>(seconds.count());
  out.tv_nsec = static_cast<long>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count());
  return out;
}

void drainTimer(int fd) {
  std::uint64_t expirations = 0;
  while (::read(fd, &expirations, sizeof expirations) > 0) {
  }
}

}  // namespace

bool inInterruptHandler() { return handlerOf != nullptr; }

bool TickSchedule::take(TimePoint now) {
  if (now < due_) return false;
  const TimePoint taken = due_;
  due_ += TickPeriod;
  if (now - taken > 10 * TickPeriod) due_ = now + TickPeriod;
  return true;
}

void TickSchedule::bringForward(TimePoint now) {
  if (now < due_) due_ = now;
}

HostInterrupts::HostInterrupts(std::function<void()> ctrlBreakAction)
    : ctrlBreakAction_(std::move(ctrlBreakAction)),
      timerFd_(::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK)),
      timerError_(timerFd_.valid() ? 0 : errno) {
  for (std::size_t vector = 0; vector < vectors_.size(); ++vector) {
    vectors_[vector].store(machineHandler(static_cast<std::uint8_t>(vector)),
                           std::memory_order_relaxed);
  }
}

HostInterrupts::~HostInterrupts() {
  stopTick();
  // A mutex must not be destroyed while held.
  if (programMasked_) enableInterrupts();
}

void HostInterrupts::startTick() {
  std::lock_guard lock(state_);
  if (tick_.thread == TickState::Thread::Running) return;
  tick_.thread = TickState::Thread::Running;
  schedule_ = TickSchedule(std::chrono::steady_clock::now());
  armTickThread(schedule_.due());
  tickThread_ = std::thread([this] { tickLoop(); });
}

void HostInterrupts::stopTick() {
  {
    std::lock_guard lock(state_);
    if (tick_.thread != TickState::Thread::Running) return;
    tick_.thread = TickState::Thread::Stopped;
  }
  poke_.notify();
  wake_.notify();
  if (tickThread_.get_id() == std::this_thread::get_id()) {
    // A handler ends the program: the loop sees the stop once it returns.
    tickThread_.detach();
    return;
  }
  // The tick may be waiting for the mask; let it see the stop instead.
  const bool wasMasked = programMasked_;
  if (wasMasked) enableInterrupts();
  tickThread_.join();
  if (wasMasked) disableInterrupts();
}

int HostInterrupts::setUpError() const {
  if (timerError_ != 0) return timerError_;
  return poke_.error() != 0 ? poke_.error() : wake_.error();
}

InterruptHandler HostInterrupts::getVector(std::uint8_t vector) {
  return vectors_[vector].load(std::memory_order_acquire);
}

void HostInterrupts::setVector(std::uint8_t vector, InterruptHandler handler) {
  if (handler == nullptr) handler = machineHandler(vector);
  vectors_[vector].store(handler, std::memory_order_release);
}

void HostInterrupts::disableInterrupts() {
  if (handlerOf == this || programMasked_) return;  // a handler runs masked already
  mask_.lock();
  programMasked_ = true;
}

void HostInterrupts::enableInterrupts() {
  if (handlerOf == this || !programMasked_) return;
  programMasked_ = false;
  mask_.unlock();
}

void HostInterrupts::runHandler(std::uint8_t vector) {
  std::lock_guard masked(mask_);
  HostInterrupts* const interrupted = std::exchange(handlerOf, this);
  const std::function<void()>* const action =
      std::exchange(ctrlBreakActionOfThisThread, &ctrlBreakAction_);
  vectors_[vector].load(std::memory_order_acquire)();
  ctrlBreakActionOfThisThread = action;
  handlerOf = interrupted;
}

void HostInterrupts::armTickThread(TickSchedule::TimePoint when) {
  if (!timerFd_.valid() || when == tickThreadAt_) return;
  tickThreadAt_ = when;
  itimerspec setting{};  // zero: off
  // A time already past fires at once.
  if (when != TickSchedule::TimePoint{}) setting.it_value = monotonicTimespec(when);
  ::timerfd_settime(timerFd_.get(), TFD_TIMER_ABSTIME, &setting, nullptr);
}

void HostInterrupts::tickLoop() {
  std::array<pollfd, 2> fds = {{{timerFd_.get(), POLLIN, 0}, {poke_.readFd(), POLLIN, 0}}};
  std::unique_lock lock(state_);
  while (tick_.thread == TickState::Thread::Running) {
    lock.unlock();
    if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) return;
    drainTimer(timerFd_.get());
    poke_.drain();
    lock.lock();
    if (tick_.thread != TickState::Thread::Running) break;
    tickThreadAt_ = {};  // fired, or about to be set again below
    const bool ctrlBreak = std::exchange(tick_.ctrlBreakPending, false);
    // A halting program takes its ticks itself; one it is late for (not yet
    // scheduled, masked) comes here after the grace, and ends its HLT.
    const bool tick = schedule_.take(std::chrono::steady_clock::now());
    lock.unlock();
    if (ctrlBreak) runHandler(CtrlBreakVector);
    if (tick) {
      runHandler(TimerTickVector);
      ticks_.fetch_add(1, std::memory_order_acq_rel);
    }
    lock.lock();
    if (tick) {
      // The tick may have posted what program code, not halted, has just
      // looked for: its next HLT returns at once rather than at the next tick.
      if (tick_.wait != TickState::Wait::Working)
        wake_.notify();
      else
        tick_.wakePending = true;
    }
    armTickThread(tick_.wait == TickState::Wait::Halted ? schedule_.due() + HaltGrace
                                                        : schedule_.due());
  }
}

void HostInterrupts::waitForInterrupt() {
  if (handlerOf == this) return;  // HLT inside a handler would never end
  if (idle_ != nullptr) idle_->beforeSleep();
  std::unique_lock lock(state_);
  if (std::exchange(tick_.wakePending, false)) return;
  const std::uint64_t seen = ticks_.load(std::memory_order_acquire);
  const auto ticked = [&] { return ticks_.load(std::memory_order_acquire) != seen; };
  using std::chrono::steady_clock;
  if (tick_.thread != TickState::Thread::Running || programMasked_) {
    // No tick can be taken here. Bounded, so a wait with the tick stopped or
    // masked still returns.
    tick_.wait = TickState::Wait::NoTick;
    const auto until = steady_clock::now() + 2 * TickPeriod;
    while (!tick_.wakePending && !ticked() && steady_clock::now() < until) {
      lock.unlock();
      sleepUntil(until);
      lock.lock();
    }
    tick_.wait = TickState::Wait::Working;
    tick_.wakePending = false;
    return;
  }
  // Halted with interrupts on: the tick falls due on this thread, which runs
  // its handlers and returns, so a waiting program wakes once a tick and the
  // tick thread not at all (its timer stands a grace after the tick, for a
  // program that goes busy).
  tick_.wait = TickState::Wait::Halted;
  armTickThread(schedule_.due() + HaltGrace);
  bool tick = false;
  while (!tick_.wakePending && !ticked() && tick_.thread == TickState::Thread::Running) {
    if (schedule_.take(steady_clock::now())) {
      tick = true;
      break;
    }
    const TickSchedule::TimePoint due = schedule_.due();
    lock.unlock();
    sleepUntil(due);
    lock.lock();
  }
  tick_.wait = TickState::Wait::Working;
  tick_.wakePending = false;
  armTickThread(schedule_.due() + HaltGrace);
  lock.unlock();
  if (tick) {
    runHandler(TimerTickVector);
    ticks_.fetch_add(1, std::memory_order_acq_rel);
  }
}

void HostInterrupts::sleepUntil(TickSchedule::TimePoint until) {
  const auto left = until - std::chrono::steady_clock::now();
  if (left > std::chrono::steady_clock::duration::zero()) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
    const timespec timeout{
        static_cast<time_t>(seconds.count()),
        static_cast<long>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds).count())};
    pollfd wakeup{wake_.readFd(), POLLIN, 0};
    if (::ppoll(&wakeup, 1, &timeout, nullptr) == 0) return;  // the time came
  }
  wake_.drain();
}

void HostInterrupts::wake() {
  std::lock_guard lock(state_);
  tick_.wakePending = true;
  if (tick_.wait != TickState::Wait::Working) wake_.notify();
}

void HostInterrupts::keyArrived() {
  std::lock_guard lock(state_);
  if (tick_.thread != TickState::Thread::Running) {
    tick_.wakePending = true;
    if (tick_.wait == TickState::Wait::NoTick) wake_.notify();
    return;
  }
  schedule_.bringForward(std::chrono::steady_clock::now());
  if (tick_.wait == TickState::Wait::Halted)
    wake_.notify();  // the halting program takes the tick at once
  else
    armTickThread(schedule_.due());
}

void HostInterrupts::raiseCtrlBreak() {
  {
    std::lock_guard lock(state_);
    tick_.ctrlBreakPending = true;
  }
  poke_.notify();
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
