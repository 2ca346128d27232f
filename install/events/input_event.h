// The installer's input events and the key codes its consumers act on.
#pragma once

#include <cstdint>

namespace install {

enum EventKind : std::uint16_t {
  NoEvent = 0,
  LeftPress = 1,
  LeftRelease = 2,
  LeftDoubleClick = 3,
  RightPress = 4,
  RightRelease = 5,
  RightDoubleClick = 6,
  PointerMove = 7,
  Idle = 8,
  KeyPress = 9,
};

// x and y are in the mouse driver's units, not text cells. code is the key
// code of a KeyPress, the hot zone under the pointer (or 0xFFFF) of a button
// event, 0 for a move; an Idle repeats the code of the event before it.
struct InputEvent {
  std::uint16_t kind = NoEvent;
  std::uint16_t x = 0;
  std::uint16_t y = 0;
  std::uint16_t code = 0;
  friend bool operator==(const InputEvent&, const InputEvent&) = default;
};

inline constexpr std::uint16_t NoHotZone = 0xFFFF;

// Key codes of KeyPress events (letters arrive in upper case).
inline constexpr std::uint16_t KeyBackspace = 8;
inline constexpr std::uint16_t KeyTab = 9;
inline constexpr std::uint16_t KeyEnter = 13;
inline constexpr std::uint16_t KeyEsc = 27;
inline constexpr std::uint16_t KeySpace = 32;
inline constexpr std::uint16_t KeyN = 78;
inline constexpr std::uint16_t KeyY = 89;
inline constexpr std::uint16_t KeyPgUp = 129;
inline constexpr std::uint16_t KeyPgDn = 130;
inline constexpr std::uint16_t KeyEnd = 131;
inline constexpr std::uint16_t KeyHome = 132;
inline constexpr std::uint16_t KeyLeft = 133;
inline constexpr std::uint16_t KeyUp = 134;
inline constexpr std::uint16_t KeyRight = 135;
inline constexpr std::uint16_t KeyDown = 136;
inline constexpr std::uint16_t KeyF1 = 140;
inline constexpr std::uint16_t KeyF3 = 142;
inline constexpr std::uint16_t KeyF10 = 149;
inline constexpr std::uint16_t KeyCtrlBreak = 255;

}  // namespace install
