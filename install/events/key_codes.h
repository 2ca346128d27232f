// Translation of BIOS key words (ASCII low, scan code high) into the key codes
// of KeyPress events. Pure: no machine access.
#pragma once

#include <array>
#include <cstdint>

namespace install {

// Codes of extended keys (ASCII 0), indexed by scan code; unlisted keys give 0.
extern const std::array<std::uint16_t, 256> extendedKeyCodes;

// The key word as the BIOS read gives it; the Ctrl-Break word 0 counts as
// 0xFFFF and so gives 255.
std::uint16_t translateKey(std::uint16_t keyWord);

}  // namespace install
