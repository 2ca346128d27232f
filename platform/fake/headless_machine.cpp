/*
 * Runs a simulated PC in which time moves only when the program waits or pauses, or the test runs
 * ticks. Blocking reads and interrupt waits lead to waitForInterrupt, and pauses to advance_us;
 * both go through runTick, which moves the clock, plays the due script actions and calls the timer
 * handler. Script actions feed the keyboard and mouse, whose state the program then reads. The
 * speaker and the clock take their time from the same microsecond counter.
 */
#include "platform/fake/headless_machine.h"

#include <cstdio>
#include <cstdlib>

namespace platform::fake {
namespace {
// Fills each unused vector, so the tick can call its handler without a null test.
void returnFromInterrupt() {}
}  // namespace

std::optional<std::uint16_t> ScriptedKeyboard::peekKey() {
  if (buffer_.empty()) return std::nullopt;
  return buffer_.front();
}

// Each wait runs a tick, and a script action in it may push the key. If no key ever comes, the
// idle limit in waitForInterrupt ends the program.
std::uint16_t ScriptedKeyboard::readKey() {
  while (buffer_.empty()) owner_.waitForInterrupt();
  const std::uint16_t word = buffer_.front();
  buffer_.pop_front();
  return word;
}

MouseReset ScriptedMouse::reset() {
  if (!present_) return {};
  // Hidden, and a single show away from visible.
  pointerLevel_ = -1;
  lastBx_ = 3;
  return {0xFFFF, 3};
}

void ScriptedMouse::showPointer() {
  if (!present_) return;
  ++showCalls_;
  // Shows stop at 0 but hides add up: after two hides from 0 it takes two shows to see the pointer
  // again.
  if (pointerLevel_ < 0) ++pointerLevel_;
}

void ScriptedMouse::hidePointer() {
  if (!present_) return;
  ++hideCalls_;
  --pointerLevel_;
}

MouseState ScriptedMouse::readState() {
  if (!present_) return {};
  ++readCalls_;
  lastBx_ = state_.buttons;
  return state_;
}

ProtocolModeAnswer ScriptedMouse::queryProtocolMode() {
  // Both unsupported answers return the BX left by the last mouse call, so after a readState with
  // buttons 1 the query gives 1 there.
  if (!present_) return {0x0067, lastBx_};
  if (protocol_.ax != 0xFFFF) return {protocol_.ax, lastBx_};
  lastBx_ = protocol_.bx;
  return protocol_;
}

HeadlessInterrupts::HeadlessInterrupts(HeadlessMachine& owner) : owner_(owner) {
  vectors_.fill(&returnFromInterrupt);
}

// Every vector of this machine holds a handler that returns at once, and null
// gives that back.
void HeadlessInterrupts::setVector(std::uint8_t vector, InterruptHandler handler) {
  vectors_[vector] = handler != nullptr ? handler : &returnFromInterrupt;
}

void HeadlessInterrupts::waitForInterrupt() { owner_.waitForInterrupt(); }

// One tick after the start, 43,200,054,925 us is 43,200,054 ms: second 43200, with 54 ms cut down
// to 50. Seconds wrap to 0 at midnight.
TimeOfDay VirtualClock::timeOfDay() {
  const std::uint64_t ms = owner_.now_us() / 1000;
  // The DOS clock counts hundredths of a second.
  return TimeOfDay{static_cast<std::uint32_t>(ms / 1000 % 86400),
                   static_cast<std::uint16_t>(ms % 1000 / 10 * 10)};
}

void VirtualClock::pauseMilliseconds(std::uint32_t delay_ms) {
  owner_.advance_us(static_cast<std::uint64_t>(delay_ms) * 1000);
}

void RecordingSpeaker::soundOn(std::uint32_t frequency_hz) {
  // A new tone closes the running one first, so that its duration is recorded too. Frequency 0
  // means silence.
  if (frequency_hz_ != 0) soundOff();
  frequency_hz_ = frequency_hz;
  since_us_ = owner_.now_us();
}

void RecordingSpeaker::soundOff() {
  if (frequency_hz_ == 0) return;
  // Whole milliseconds, rounded down: a tone of two ticks, 109,850 us, is recorded as 109.
  tones_.push_back(
      Tone{frequency_hz_, static_cast<std::uint32_t>((owner_.now_us() - since_us_) / 1000)});
  frequency_hz_ = 0;
}

HeadlessMachine::HeadlessMachine(HeadlessOptions options)
    : options_(options),
      video_(options.videoMode, options.pageOffset),
      keyboard_(*this),
      console_(keyboard_),
      mouse_(options_),
      interrupts_(*this),
      clock_(*this),
      speaker_(*this) {}

// The pointers lead into this object, so the result must not outlive it. The DOS pointer is null
// unless the options gave one.
Machine HeadlessMachine::machine() {
  return Machine{options_.dos, &video_,      &keyboard_, &console_,
                 &mouse_,      &interrupts_, &clock_,    &speaker_};
}

void HeadlessMachine::at(std::uint64_t tick, std::function<void()> action) {
  // Actions for the same tick run in the order they were added, as a multimap keeps equal keys in
  // insertion order.
  script_.emplace(tick, std::move(action));
  if (tick > lastScripted_) lastScripted_ = tick;
}

void HeadlessMachine::keyAt(std::uint64_t tick, std::uint16_t word) {
  at(tick, [this, word] { keyboard_.push(word); });
}

void HeadlessMachine::mouseAt(std::uint64_t tick, MouseState state) {
  at(tick, [this, state] { mouse_.set(state); });
}

void HeadlessMachine::thenAction(std::function<void()> action, std::uint64_t gap) {
  // Counts from the present if the script already lies behind: last action at 5, now at tick 9 and
  // a gap of 1 gives tick 10.
  const std::uint64_t base = lastScripted_ > ticks_ ? lastScripted_ : ticks_;
  at(base + gap, std::move(action));
}

void HeadlessMachine::thenKey(std::uint16_t word, std::uint64_t gap) {
  thenAction([this, word] { keyboard_.push(word); }, gap);
}

void HeadlessMachine::thenKeys(std::initializer_list<std::uint16_t> words, std::uint64_t gap) {
  for (const std::uint16_t word : words) thenKey(word, gap);
}

void HeadlessMachine::thenMouse(MouseState state, std::uint64_t gap) {
  thenAction([this, state] { mouse_.set(state); }, gap);
}

void HeadlessMachine::runTick() {
  // Also catches a timer handler that waits, as the handler itself runs masked.
  if (interrupts_.masked()) {
    std::fprintf(stderr, "headless machine: a tick was due while interrupts were masked\n");
    std::abort();
  }
  ++ticks_;
  // Set before the actions run, so they see the time of this tick.
  now_us_ = nextTick_us_;
  nextTick_us_ += TickPeriod_us;
  // The comparison also picks up actions scripted for a tick already past.
  while (!script_.empty() && script_.begin()->first <= ticks_) {
    // Taken out of the script before it runs, because the action may add entries of its own and
    // change which one is first.
    auto action = std::move(script_.begin()->second);
    script_.erase(script_.begin());
    action();
  }
  interrupts_.disableInterrupts();  // the tick runs with interrupts off
  interrupts_.getVector(TimerTickVector)();
  interrupts_.enableInterrupts();
}

void HeadlessMachine::advance_us(std::uint64_t us) {
  // A 100 ms pause from the start runs the one tick due at 54,925 us, then stops at 100,000. The
  // next tick stays due at 109,850, so pauses do not shift the tick rhythm.
  const std::uint64_t until = now_us_ + us;
  while (nextTick_us_ <= until) runTick();
  now_us_ = until;
}

void HeadlessMachine::waitForInterrupt() {
  // Counts only waits made with an empty script, added up over the whole run; ticks inside pauses
  // do not count. With a limit of 20000, the 20001st such wait aborts and prints the screen.
  if (script_.empty() && ++idleSinceScriptDone_ > options_.idleTicksAfterScript) {
    std::fprintf(stderr,
                 "headless machine: the program is still waiting %llu ticks after "
                 "its script ran out\n%s\n",
                 static_cast<unsigned long long>(options_.idleTicksAfterScript),
                 screenText().c_str());
    std::abort();
  }
  runTick();
}

std::string HeadlessMachine::rowText(int row, int first, int last) const {
  std::string text;
  for (int column = first; column <= last; ++column) {
    text.push_back(static_cast<char>(video_.cell(row, column).character));
  }
  return text;
}

std::string HeadlessMachine::screenText() const {
  std::string text;
  for (int row = 1; row <= ScreenRows; ++row) text += rowText(row) + "\n";
  return text;
}

}  // namespace platform::fake
