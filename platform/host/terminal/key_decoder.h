// Terminal input bytes to BIOS key words and mouse reports. Pure: the input
// thread feeds it what it reads and tells it when a wait ran out, so a lone
// Esc is told from the start of a sequence by time alone.
//
// Key words: ASCII in the low byte, the PC scan code in the high byte; an
// extended key has ASCII 0. Ctrl-C (byte 03) stands in for Ctrl-Break, which
// no terminal sends: the zero key word, flagged so that 1Bh can be raised.
//
// Single owner: the terminal's input thread (or a test).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/host_events.h"

namespace platform::host::terminal {

struct DecodedInput {
  enum class Kind : std::uint8_t { Key, Mouse };
  Kind kind = Kind::Key;
  std::uint16_t key = 0;   // Kind::Key
  bool ctrlBreak = false;  // Kind::Key: the word is Ctrl-Break's
  MouseReport mouse{};     // Kind::Mouse
  friend bool operator==(const DecodedInput&, const DecodedInput&) = default;
};

inline DecodedInput keyInput(std::uint16_t word) {
  return {DecodedInput::Kind::Key, word, false, {}};
}
inline DecodedInput mouseInput(MouseReport report) {
  return {DecodedInput::Kind::Mouse, 0, false, report};
}

class KeyDecoder {
 public:
  // Decodes what it can of `bytes`, appending to `out`; an incomplete tail
  // waits for more bytes or for timeout().
  void feed(std::string_view bytes, std::vector<DecodedInput>& out);
  // True while an incomplete sequence waits: the caller waits at most the Esc
  // delay for more bytes, then calls timeout().
  bool pending() const { return !pending_.empty(); }
  // No more bytes came: a lone Esc is the Esc key; other incomplete tails are
  // decoded as far as they go.
  void timeout(std::vector<DecodedInput>& out);

  // Buttons held as far as the reports have told (driver bits).
  std::uint16_t heldButtons() const { return held_; }

 private:
  enum class Step : std::uint8_t { Done, NeedMore };
  Step decodeOne(std::string_view& rest, std::vector<DecodedInput>& out, bool final);
  Step decodeEscape(std::string_view& rest, std::vector<DecodedInput>& out, bool final);
  void decodeCsi(std::string_view params, char final, std::vector<DecodedInput>& out);
  void decodeSgrMouse(std::string_view params, char final, std::vector<DecodedInput>& out);
  void decodeLegacyMouse(std::uint8_t cb, std::uint8_t cx, std::uint8_t cy,
                         std::vector<DecodedInput>& out);

  std::string pending_;
  std::uint16_t held_ = 0;
};

// Everything of `bytes`, as if the Esc delay ran out after them.
std::vector<DecodedInput> decodeAll(std::string_view bytes);

// The Esc delay in milliseconds: ESCDELAY when it is a number from 1 to 1000,
// else 25 (short enough that Esc answers at once, long enough that a
// sequence's bytes, sent together, are never split on a local terminal).
int escDelayMilliseconds(const char* escDelaySetting);

}  // namespace platform::host::terminal
