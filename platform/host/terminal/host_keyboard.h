// The BIOS keyboard buffer of the host: 16 words as the BIOS keeps them (one
// slot stays free, so 15 keys wait). A terminal delivers a paste or a burst of
// keys at once, faster than any typist, so keys beyond a full buffer wait in a
// backlog and move in as the program reads: none is lost.
//
// Thread role: push() from the terminal's input thread; peekKey/readKey from
// program code and the tick. readKey sleeps until a key arrives.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

#include "platform/host/host_events.h"
#include "platform/keyboard.h"

namespace platform::host::terminal {

class HostKeyboard final : public BiosKeyboard {
 public:
  static constexpr std::size_t BufferWords = 16;

  // `idle` (may be null) is called on the program's thread before readKey
  // sleeps, so that the screen is up to date while the program waits.
  void setIdleHook(IdleHook* idle) { idle_ = idle; }

  std::optional<std::uint16_t> peekKey() override;
  std::uint16_t readKey() override;

  // Lets a sleeping readKey run its idle hook again (a resize or a resume
  // wants the screen redrawn while the program waits for a key).
  void nudge();

  // False only when even the backlog is full and the key was dropped.
  bool push(std::uint16_t word);

  static constexpr std::size_t BacklogWords = 4096;

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::array<std::uint16_t, BufferWords> words_{};
  std::size_t head_ = 0, tail_ = 0;  // head: next to read; tail: next to write
  std::deque<std::uint16_t> backlog_;
  bool nudged_ = false;
  IdleHook* idle_ = nullptr;
};

}  // namespace platform::host::terminal
