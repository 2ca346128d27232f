// Rectangles in mouse driver units against which the tick handler tests the
// pointer at every button change. Kept as a stack: owners remove their zones
// in the reverse order of adding.
//
// Thread role: addHotZone and removeHotZones from program code, findHotZone
// from the tick handler. Owners and the count are accessed atomically.
#pragma once

#include <cstdint>

namespace install {

inline constexpr int HotZoneSlots = 20;

struct HotZone {
  std::uint16_t id = 0;
  std::uint16_t owner = 0;  // 0: free slot
  std::uint16_t left = 0;   // bounds inclusive, compared unsigned
  std::uint16_t top = 0;
  std::uint16_t right = 0;
  std::uint16_t bottom = 0;
};

// The new zone's id, or -1 (nothing stored) when all 20 slots are in use.
std::int16_t addHotZone(std::uint16_t owner, std::uint16_t left, std::uint16_t top,
                        std::uint16_t right, std::uint16_t bottom);
void removeHotZones(std::uint16_t owner);
// The id of the lowest zone holding (x, y), or -1.
std::int16_t findHotZone(std::uint16_t x, std::uint16_t y);
// Forgets every zone's place in the stack: the next addition gets id 0.
void resetHotZoneCount();

}  // namespace install
