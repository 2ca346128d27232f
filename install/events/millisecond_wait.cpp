// The wait by the time of day, which lets the tick go on feeding the ring
// meanwhile.
#include "install/events/event_ring.h"
#include "platform/machine.h"

namespace install {
namespace {

constexpr std::int32_t MillisecondsPerDay = 86'400'000;

std::int32_t clockMilliseconds() {
  const platform::TimeOfDay now = platform::clock().timeOfDay();
  return static_cast<std::int32_t>(now.seconds * 1000u + now.milliseconds);
}

}  // namespace

void waitMilliseconds(std::int16_t ms) {
  const std::int32_t start = clockMilliseconds();
  for (;;) {
    std::int32_t elapsed = clockMilliseconds() - start;
    // The time of day starts again at midnight; a wait across it goes on
    // counting instead of waiting for a day.
    if (elapsed < 0) elapsed += MillisecondsPerDay;
    if (elapsed >= ms) return;
    platform::interrupts().waitForInterrupt();
  }
}

}  // namespace install
