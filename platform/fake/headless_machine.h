// A PC without a terminal, for tests: the same video memory, scripted keys and
// mouse, ticks run one at a time on the test's own thread, a virtual clock and
// a speaker that records its tones. Everything is deterministic.
//
// Program code that waits (waitForInterrupt, a pause, a blocking key read)
// advances the virtual clock tick by tick and so plays the script; a program
// still waiting long after the script has run out is ended with a message, so
// that a wrong test fails instead of hanging.
//
// Single thread: the test's.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace platform::fake {

struct Tone {
  std::uint32_t frequency_hz = 0;
  std::uint32_t duration_ms = 0;
  friend bool operator==(const Tone&, const Tone&) = default;
};

struct HeadlessOptions {
  std::uint8_t videoMode = ColourTextMode;
  std::uint16_t pageOffset = 0;
  bool mousePresent = true;
  // Answer of the vendor protocol-mode query; ax other than 0xFFFF: unsupported.
  ProtocolModeAnswer protocolMode{0xFFFF, 2};
  DosServices* dos = nullptr;  // a test's DOS, if the code under test needs one
  // Ticks a program may go on waiting after the script has run out.
  std::uint64_t idleTicksAfterScript = 20000;
};

class HeadlessMachine;

class ScriptedKeyboard final : public BiosKeyboard {
 public:
  explicit ScriptedKeyboard(HeadlessMachine& owner) : owner_(owner) {}
  std::optional<std::uint16_t> peekKey() override;
  std::uint16_t readKey() override;
  void push(std::uint16_t word) { buffer_.push_back(word); }
  std::size_t waiting() const { return buffer_.size(); }

 private:
  HeadlessMachine& owner_;
  std::deque<std::uint16_t> buffer_;
};

class ScriptedMouse final : public MouseDriver {
 public:
  explicit ScriptedMouse(const HeadlessOptions& options)
      : present_(options.mousePresent), protocol_(options.protocolMode) {}
  MouseReset reset() override;
  void showPointer() override;
  void hidePointer() override;
  MouseState readState() override;
  ProtocolModeAnswer queryProtocolMode() override;

  void set(MouseState state) { state_ = state; }
  void setProtocolMode(ProtocolModeAnswer answer) { protocol_ = answer; }
  bool pointerVisible() const { return present_ && pointerLevel_ >= 0; }
  int showCalls() const { return showCalls_; }
  int hideCalls() const { return hideCalls_; }
  int readCalls() const { return readCalls_; }

 private:
  bool present_;
  ProtocolModeAnswer protocol_;
  MouseState state_{};
  int pointerLevel_ = -1;  // the driver's show counter: visible at 0
  int showCalls_ = 0, hideCalls_ = 0, readCalls_ = 0;
  std::uint16_t lastBx_ = 0;
};

class HeadlessInterrupts final : public InterruptController {
 public:
  explicit HeadlessInterrupts(HeadlessMachine& owner);
  InterruptHandler getVector(std::uint8_t vector) override { return vectors_[vector]; }
  void setVector(std::uint8_t vector, InterruptHandler handler) override;
  void disableInterrupts() override { masked_ = true; }
  void enableInterrupts() override { masked_ = false; }
  void waitForInterrupt() override;
  bool masked() const { return masked_; }

 private:
  HeadlessMachine& owner_;
  std::array<InterruptHandler, 256> vectors_{};
  bool masked_ = false;
};

class VirtualClock final : public Clock {
 public:
  explicit VirtualClock(HeadlessMachine& owner) : owner_(owner) {}
  TimeOfDay timeOfDay() override;
  void pauseMilliseconds(std::uint32_t delay_ms) override;

 private:
  HeadlessMachine& owner_;
};

class RecordingSpeaker final : public Speaker {
 public:
  explicit RecordingSpeaker(HeadlessMachine& owner) : owner_(owner) {}
  void soundOn(std::uint32_t frequency_hz) override;
  void soundOff() override;
  const std::vector<Tone>& tones() const { return tones_; }
  bool sounding() const { return frequency_hz_ != 0; }

 private:
  HeadlessMachine& owner_;
  std::uint32_t frequency_hz_ = 0;
  std::uint64_t since_us_ = 0;
  std::vector<Tone> tones_;
};

class HeadlessMachine {
 public:
  static constexpr std::uint64_t TickPeriod_us = 54925;  // 65536 / 1193182 Hz
  static constexpr std::uint64_t StartOfDay_us = 12ull * 3600 * 1000000;

  explicit HeadlessMachine(HeadlessOptions options = {});
  HeadlessMachine(const HeadlessMachine&) = delete;
  HeadlessMachine& operator=(const HeadlessMachine&) = delete;

  Machine machine();

  // Script. Actions run at the start of the given tick, before the tick's
  // interrupt; `at` counts from the machine's first tick (1).
  void at(std::uint64_t tick, std::function<void()> action);
  void keyAt(std::uint64_t tick, std::uint16_t word);
  void mouseAt(std::uint64_t tick, MouseState state);
  // Appends to the script: `gap` ticks after the last scripted action.
  void thenKey(std::uint16_t word, std::uint64_t gap = 1);
  void thenKeys(std::initializer_list<std::uint16_t> words, std::uint64_t gap = 1);
  void thenMouse(MouseState state, std::uint64_t gap = 1);
  void thenAction(std::function<void()> action, std::uint64_t gap = 1);

  // Runs one timer tick: the due script actions, the clock, the 1Ch chain.
  void runTick();
  void runTicks(std::uint64_t count) {
    for (std::uint64_t i = 0; i < count; ++i) runTick();
  }
  std::uint64_t ticks() const { return ticks_; }
  std::uint64_t now_us() const { return now_us_; }
  bool scriptDone() const { return script_.empty(); }

  Video& video() { return video_; }
  ScriptedKeyboard& keyboard() { return keyboard_; }
  ScriptedMouse& mouse() { return mouse_; }
  HeadlessInterrupts& interrupts() { return interrupts_; }
  RecordingSpeaker& speaker() { return speaker_; }

  // The visible page as text, one line a row (characters only).
  std::string screenText() const;
  // One row's characters, columns first..last (1-based, inclusive).
  std::string rowText(int row, int first = 1, int last = ScreenColumns) const;

  // Used by the parts: advance the clock without a tick, or wait like HLT.
  void advance_us(std::uint64_t us);
  void waitForInterrupt();

 private:
  HeadlessOptions options_;
  Video video_;
  ScriptedKeyboard keyboard_;
  ConsoleInput console_;
  ScriptedMouse mouse_;
  HeadlessInterrupts interrupts_;
  VirtualClock clock_;
  RecordingSpeaker speaker_;
  std::multimap<std::uint64_t, std::function<void()>> script_;
  std::uint64_t lastScripted_ = 0;
  std::uint64_t ticks_ = 0;
  std::uint64_t now_us_ = StartOfDay_us;
  std::uint64_t nextTick_us_ = StartOfDay_us + TickPeriod_us;
  std::uint64_t idleSinceScriptDone_ = 0;
};

}  // namespace platform::fake
