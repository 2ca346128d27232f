// What a program must leave as it found it, read by the probe's MACHINE word
// for the error-path cases: the vectors a program of ours may touch, free memory,
// the speaker's bits of port 61h, the video mode, the cursor shape and DOS's
// BREAK setting. Thread role: program code only.
#pragma once

#include <array>
#include <cstdint>

namespace probe {

struct MachineState {
  // 08h, 09h, 1Bh, 1Ch, 23h, 24h, 33h as far addresses. 23h and 24h as the
  // PSP keeps them: what the shell has, before our run-time takes its own.
  std::array<std::uint32_t, 7> vectors{};
  std::uint16_t freeParagraphs = 0;  // the largest free block
  std::uint8_t speakerBits = 0;      // port 61h, bits 0 and 1
  std::uint8_t videoMode = 0;
  std::uint16_t cursorShape = 0;
  std::uint8_t breakOn = 0;
};

MachineState readMachineState();
// One line, "08=F000:FEA5 09=... FREE=9F3A P61=0 MODE=03 CURSOR=0607 BREAK=0",
// to the standard output.
void writeMachineState(const MachineState& state);

}  // namespace probe
