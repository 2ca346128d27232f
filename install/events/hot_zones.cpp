#include "install/events/hot_zones.h"

#include <array>
#include <atomic>

#include "platform/machine.h"

namespace install {
namespace {

// The bounds are written with interrupts masked before the owner makes the
// slot live; the owner and the count are what removeHotZones changes unmasked.
std::array<HotZone, HotZoneSlots> zones{};
std::atomic<std::uint16_t> zoneCount{0};

std::atomic_ref<std::uint16_t> ownerOf(HotZone& zone) { return std::atomic_ref(zone.owner); }

}  // namespace

std::int16_t addHotZone(std::uint16_t owner, std::uint16_t left, std::uint16_t top,
                        std::uint16_t right, std::uint16_t bottom) {
  platform::InterruptsOff masked(platform::interrupts());
  const std::uint16_t count = zoneCount.load();
  // A full table refuses instead of writing past its last slot.
  if (count >= HotZoneSlots) return -1;
  HotZone& zone = zones[count];
  zone.id = count;
  zone.left = left;
  zone.top = top;
  zone.right = right;
  zone.bottom = bottom;
  ownerOf(zone).store(owner);
  zoneCount.store(static_cast<std::uint16_t>(count + 1));
  return static_cast<std::int16_t>(count);
}

void removeHotZones(std::uint16_t owner) {
  for (HotZone& zone : zones) {
    if (ownerOf(zone).load() == owner) {
      ownerOf(zone).store(0);
      // Never below zero: a stray call cannot open the whole table to addHotZone.
      std::uint16_t count = zoneCount.load();
      if (count > 0) zoneCount.store(static_cast<std::uint16_t>(count - 1));
    }
  }
}

std::int16_t findHotZone(std::uint16_t x, std::uint16_t y) {
  const int count = zoneCount.load();
  for (int slot = 0; slot <= count && slot < HotZoneSlots; ++slot) {
    HotZone& zone = zones[slot];
    if (ownerOf(zone).load() != 0 && zone.left <= x && x <= zone.right && zone.top <= y &&
        y <= zone.bottom) {
      return static_cast<std::int16_t>(zone.id);
    }
  }
  return -1;
}

void resetHotZoneCount() { zoneCount.store(0); }

}  // namespace install
