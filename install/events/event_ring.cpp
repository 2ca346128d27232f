#include "install/events/event_ring.h"

#include "install/events/hot_zones.h"
#include "install/events/key_codes.h"
#include "platform/machine.h"

namespace install {
namespace {

// What only the tick handler touches between ticks (and startEvents, masked).
struct TickState {
  InputEvent staging{};  // lives from tick to tick: Idle and KeyPress repeat its fields
  std::uint16_t previousButtons = 0;
  std::uint16_t lastX = 0;
  std::uint16_t lastY = 0;
  std::uint16_t quietTicks = 0;
  std::uint16_t holdTicks = 0;
  std::uint16_t gapTicks = 0;
  std::uint8_t doubleClickLatch = 0;
};

EventRing ring;
TickState tick;

constexpr std::int16_t slotOf(std::int16_t index) { return index < 0 ? EventRingSlots - 1 : index; }

constexpr std::int16_t advanced(std::int16_t index) {
  return index < 0 || index == EventRingSlots - 1 ? 0 : static_cast<std::int16_t>(index + 1);
}

bool ringFull() { return advanced(ring.writeIndex.load()) == slotOf(ring.readIndex.load()); }

// Runs masked (from the tick, or under InterruptsOff).
void store(const InputEvent& event) {
  ring.busy.store(1);
  const std::int16_t slot = advanced(ring.writeIndex.load());
  ring.slots[static_cast<std::size_t>(slot)] = event;
  ring.writeIndex.store(slot);
  ring.busy.store(0);
}

void postFromTick() {
  if (!ringFull()) store(tick.staging);  // a full ring drops the event silently
}

std::uint16_t zoneCodeAt(std::uint16_t x, std::uint16_t y) {
  return static_cast<std::uint16_t>(findHotZone(x, y));
}

void buttonChanged(const platform::MouseState& polled, std::uint16_t bit, std::uint16_t pressKind,
                   std::uint16_t releaseKind, std::uint16_t doubleKind) {
  if ((polled.buttons & bit) == 0) {
    tick.staging.kind = releaseKind;
    // After a double-click the release records no hold, so a third quick
    // press is a plain press.
    if (tick.doubleClickLatch == 0) tick.holdTicks = tick.quietTicks;
  } else {
    tick.gapTicks = tick.quietTicks;
    if (tick.gapTicks <= DoubleClickTicks && tick.holdTicks <= DoubleClickTicks) {
      tick.staging.kind = doubleKind;
      tick.doubleClickLatch = 1;
    } else {
      tick.staging.kind = pressKind;
      tick.doubleClickLatch = 0;
    }
    tick.holdTicks = NoTiming;
    tick.gapTicks = NoTiming;
  }
  tick.staging.x = polled.x;
  tick.staging.y = polled.y;
  tick.staging.code = zoneCodeAt(polled.x, polled.y);
  postFromTick();
}

}  // namespace

// One of four phases per tick: a key, a button change, a move, or a quiet tick.
void pollInput() {
  if (platform::keyboard().peekKey().has_value()) {
    tick.quietTicks = 0;
    const std::uint16_t word = platform::keyboard().readKey();
    tick.staging.kind = KeyPress;
    tick.staging.code = translateKey(word);
    postFromTick();
    return;
  }
  const platform::MouseState polled = platform::mouse().readState();
  if (polled.buttons != tick.previousButtons) {
    const std::uint16_t changed = polled.buttons ^ tick.previousButtons;
    if ((changed & platform::RightButtonBit) != 0) {
      buttonChanged(polled, platform::RightButtonBit, RightPress, RightRelease, RightDoubleClick);
    }
    if ((changed & platform::LeftButtonBit) != 0) {
      buttonChanged(polled, platform::LeftButtonBit, LeftPress, LeftRelease, LeftDoubleClick);
    }
    tick.quietTicks = 0;
    tick.previousButtons = polled.buttons;
    return;
  }
  if (polled.x != tick.lastX || polled.y != tick.lastY) {
    tick.holdTicks = NoTiming;
    tick.gapTicks = NoTiming;
    tick.doubleClickLatch = 0;
    tick.staging.kind = PointerMove;
    tick.staging.x = polled.x;
    tick.staging.y = polled.y;
    tick.staging.code = 0;
    postFromTick();
    tick.lastX = polled.x;
    tick.lastY = polled.y;
    return;
  }
  ++tick.quietTicks;
  if (tick.quietTicks >= QuietTicksPerIdle) {
    tick.staging.kind = Idle;
    postFromTick();
    tick.quietTicks = 0;
  }
}

void restartRing() {
  tick.quietTicks = 0;
  tick.gapTicks = NoTiming;
  tick.holdTicks = NoTiming;
  tick.doubleClickLatch = 0;
  const platform::MouseState polled = platform::mouse().readState();
  tick.previousButtons = polled.buttons;
  tick.lastX = polled.x;
  tick.lastY = polled.y;
  ring.writeIndex.store(-1);
  ring.readIndex.store(-1);
  ring.busy.store(0);
}

InputEvent nextEvent() {
  // Unmasked test: a stale "empty" only delays the event to the next call.
  if (ring.busy.load() != 0 || ring.writeIndex.load() == ring.readIndex.load()) return {};
  platform::InterruptsOff masked(platform::interrupts());
  const std::int16_t slot = advanced(ring.readIndex.load());
  ring.readIndex.store(slot);
  return ring.slots[static_cast<std::size_t>(slot)];
}

bool postEvent(std::uint16_t kind, std::uint16_t x, std::uint16_t y, std::uint16_t code) {
  platform::InterruptsOff masked(platform::interrupts());
  if (ringFull()) return false;
  store(InputEvent{kind, x, y, code});
  return true;
}

}  // namespace install
