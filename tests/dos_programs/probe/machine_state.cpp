/*
 * Takes a snapshot of machine state from memory, DOS, the video BIOS and port 61h, then prints it
 * as one line of text. Reader and writer share only the vector list, whose order ties each slot of
 * the state to its number.
 */
#include "tests/dos_programs/probe/machine_state.h"

#include <cstdio>

#include "platform/dos/runtime/dos_calls.h"
#include "platform/dos/runtime/runtime.h"

namespace probe {
namespace {
using namespace platform::dos;

// Slots 4 and 5 must stay 23h and 24h, since the reader replaces them by index.
constexpr std::array<std::uint8_t, 7> Vectors = {0x08, 0x09, 0x1B, 0x1C, 0x23, 0x24, 0x33};

// Offset word first, segment above it: words 1234h, F000h give F0001234h.
std::uint32_t farPointerAt(std::uint16_t segment, std::uint16_t offset) {
  return static_cast<std::uint32_t>(peekWord(segment, static_cast<std::uint16_t>(offset + 2)))
             << 16 |
         peekWord(segment, offset);
}
}  // namespace

MachineState readMachineState() {
  MachineState state;
  for (std::size_t i = 0; i < Vectors.size(); ++i) state.vectors[i] = vectorAt(Vectors[i]);
  constexpr std::uint16_t BreakInPsp = 0x0E, CriticalErrorInPsp = 0x12;
  // Must follow the loop, which has put the live vectors in these two slots.
  state.vectors[4] = farPointerAt(pspSegment(), BreakInPsp);
  state.vectors[5] = farPointerAt(pspSegment(), CriticalErrorInPsp);
  Registers memory = dosRequest(DosFunction::AllocateMemory);
  memory.bx = 0xFFFF;  // asking for everything fails and tells the most
  dosCall(memory);
  state.freeParagraphs = memory.bx;
  // The other bits can change by themselves, as the refresh toggle does.
  state.speakerBits = static_cast<std::uint8_t>(inPort(0x61) & 0x03);
  Registers mode;
  mode.ax = 0x0F00;
  videoBios(mode);
  // Drops the column count in AH and bit 7, the memory-kept flag: 5083h gives 03h.
  state.videoMode = static_cast<std::uint8_t>(mode.ax & 0x7F);
  Registers cursor;
  cursor.ax = 0x0300;
  videoBios(cursor);
  state.cursorShape = cursor.cx;
  Registers breakCheck = dosRequest(DosFunction::BreakCheck, 0);
  dosCall(breakCheck);
  state.breakOn = static_cast<std::uint8_t>(breakCheck.dx);
  return state;
}

void writeMachineState(const MachineState& state) {
  // Seven vectors take 13 characters each, 91 in all; the rest needs at most 48 and the
  // terminator.
  char line[160];
  int used = 0;
  for (std::size_t i = 0; i < Vectors.size(); ++i) {
    used +=
        std::snprintf(line + used, sizeof line - static_cast<std::size_t>(used), "%02x=%04x:%04x ",
                      Vectors[i], static_cast<unsigned>(state.vectors[i] >> 16),
                      static_cast<unsigned>(state.vectors[i] & 0xFFFF));
  }
  std::snprintf(line + used, sizeof line - static_cast<std::size_t>(used),
                "FREE=%04x P61=%u MODE=%02x CURSOR=%04x BREAK=%u\n", state.freeParagraphs,
                state.speakerBits, state.videoMode, state.cursorShape, state.breakOn);
  writeDosText(StandardOutput, line);
}

}  // namespace probe
