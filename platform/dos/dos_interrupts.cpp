#include "platform/dos/dos_interrupts.h"

#include <array>

#include "platform/dos/runtime/dos_calls.h"
#include "platform/dos/runtime/real_mode.h"

extern "C" {
void dos_interrupt_entry_0();
void dos_interrupt_entry_1();
void dos_interrupt_entry_2();
void dos_interrupt_entry_3();
extern volatile std::uint16_t dos_interrupt_depth;  // our entries' nesting
// Read by the Ctrl-C entry: non-zero while any vector is hooked.
extern volatile std::uint16_t dos_hooked_vectors;
DOS_STACK_ARGUMENTS std::uint32_t dos_interrupt_dispatch(std::uint32_t slot);
}

namespace platform::dos {
namespace {

// One hookable vector while the program holds it: its entry (by the slot's
// index), the handler found there before, and ours.
struct HookSlot {
  std::uint8_t vector = 0;
  bool hooked = false;
  std::uint32_t previous = 0;  // far address
  InterruptHandler handler = nullptr;
  volatile bool passOn = false;
};
constexpr int SlotCount = 4;
std::array<HookSlot, SlotCount> slots;
// The slot whose handler runs now, innermost first; -1 outside them.
volatile int runningSlot = -1;

using Entry = void (*)();
constexpr std::array<Entry, SlotCount> entries = {&dos_interrupt_entry_0, &dos_interrupt_entry_1,
                                                  &dos_interrupt_entry_2, &dos_interrupt_entry_3};

std::uint16_t codeOffset(Entry entry) {
  return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(entry));
}

// What getVector gives for a vector whose handler is not the program's: the
// handler outside ours. Called from our handler, it passes the interrupt on
// to the handler found before ours once ours returns (the entry jumps there
// with every register as it came).
void passOnToPrevious() {
  if (runningSlot >= 0) slots[static_cast<std::size_t>(runningSlot)].passOn = true;
}

HookSlot* hookedSlotFor(std::uint8_t vector) {
  for (HookSlot& slot : slots) {
    if (slot.hooked && slot.vector == vector) return &slot;
  }
  return nullptr;
}

HookSlot* freeSlot() {
  for (HookSlot& slot : slots) {
    if (!slot.hooked) return &slot;
  }
  return nullptr;
}

int indexOf(const HookSlot& slot) { return static_cast<int>(&slot - slots.data()); }

std::uint32_t entryAddress(const HookSlot& slot) {
  return farCodeAddress(codeOffset(entries[static_cast<std::size_t>(indexOf(slot))]));
}

// DOS's BREAK setting as the user had it, while ours is in force.
std::uint8_t userBreakSetting = 0;

std::uint8_t breakSetting() {
  Registers r = dosRequest(DosFunction::BreakCheck, 0);
  dosCall(r);
  return static_cast<std::uint8_t>(r.dx);
}

void setBreakSetting(std::uint8_t on) {
  Registers r = dosRequest(DosFunction::BreakCheck, 1);
  r.dx = on;
  dosCall(r);
}

// While a vector is hooked BREAK is off: with BREAK=ON DOS looks for Ctrl-C
// at every call and writes "^C" over the screen before asking our handler,
// which ignores it anyway. The user's setting comes back with the last hook.
void countHooked() {
  std::uint16_t count = 0;
  for (const HookSlot& slot : slots)
    count = static_cast<std::uint16_t>(count + (slot.hooked ? 1 : 0));
  if (dos_hooked_vectors == 0 && count != 0) {
    userBreakSetting = breakSetting();
    setBreakSetting(0);
  } else if (dos_hooked_vectors != 0 && count == 0) {
    setBreakSetting(userBreakSetting);
  }
  dos_hooked_vectors = count;
}

}  // namespace

InterruptHandler DosInterrupts::getVector(std::uint8_t vector) {
  const HookSlot* slot = hookedSlotFor(vector);
  if (slot != nullptr && vectorAt(vector) == entryAddress(*slot)) return slot->handler;
  return &passOnToPrevious;
}

void DosInterrupts::setVector(std::uint8_t vector, InterruptHandler handler) {
  const std::uint32_t flags = saveFlagsAndDisableInterrupts();
  HookSlot* slot = hookedSlotFor(vector);
  if (handler == nullptr || handler == &passOnToPrevious) {
    // The handler found before ours comes back, unless another program has
    // hooked the vector over ours since: its hook stays.
    if (slot != nullptr) {
      if (vectorAt(vector) == entryAddress(*slot)) setVectorTo(vector, slot->previous);
      slot->hooked = false;
      slot->handler = nullptr;
    }
  } else {
    if (slot == nullptr) slot = freeSlot();
    if (slot != nullptr) {  // more vectors than entries: not hooked
      const std::uint32_t current = vectorAt(vector);
      if (!slot->hooked || current != entryAddress(*slot)) slot->previous = current;
      slot->vector = vector;
      slot->hooked = true;
      slot->handler = handler;
      setVectorTo(vector, entryAddress(*slot));
    }
  }
  countHooked();
  restoreFlags(flags);
}

void DosInterrupts::disableInterrupts() { dos::disableInterrupts(); }
void DosInterrupts::enableInterrupts() { dos::enableInterrupts(); }
void DosInterrupts::waitForInterrupt() { haltUntilInterrupt(); }

void DosHaltOnly::disableInterrupts() { dos::disableInterrupts(); }
void DosHaltOnly::enableInterrupts() { dos::enableInterrupts(); }
void DosHaltOnly::waitForInterrupt() { haltUntilInterrupt(); }

void DosInterrupts::restoreVectors() {
  for (HookSlot& slot : slots) {
    if (slot.hooked) setVector(slot.vector, nullptr);
  }
}

void DosInterrupts::restoreVectorsWithoutDos() {
  const std::uint32_t flags = saveFlagsAndDisableInterrupts();
  for (HookSlot& slot : slots) {
    if (!slot.hooked) continue;
    // The vector table itself, as 25h writes it.
    const auto at = static_cast<std::uint16_t>(slot.vector * 4);
    for (std::uint16_t i = 0; i < 4; ++i) {
      pokeByte(0, static_cast<std::uint16_t>(at + i),
               static_cast<std::uint8_t>(slot.previous >> (8 * i)));
    }
    slot.hooked = false;
    slot.handler = nullptr;
  }
  restoreFlags(flags);
  // 33h is the one call DOS answers inside a critical error, without its stacks.
  if (dos_hooked_vectors != 0) setBreakSetting(userBreakSetting);
  dos_hooked_vectors = 0;
}

bool DosInterrupts::inHandler() { return dos_interrupt_depth != 0; }

TimeOfDay DosClock::timeOfDay() {
  Registers r = dosRequest(DosFunction::TimeOfDay);
  dosCall(r);
  const std::uint32_t hours = r.cx >> 8, minutes = r.cx & 0xFF, seconds = r.dx >> 8;
  return TimeOfDay{hours * 3600 + minutes * 60 + seconds,
                   static_cast<std::uint16_t>((r.dx & 0xFF) * 10)};
}

void DosClock::pauseMilliseconds(std::uint32_t delay_ms) {
  if (delay_ms == 0) return;
  // The BIOS sets bit 7 of the flag once the interval has passed, counting on
  // the real-time clock's 1024 Hz interrupt, which also ends each HLT.
  static volatile std::uint8_t elapsedFlag;
  elapsedFlag = 0;
  const std::uint32_t microseconds = delay_ms * 1000;
  Registers r;
  r.ax = 0x8300;
  r.cx = static_cast<std::uint16_t>(microseconds >> 16);
  r.dx = static_cast<std::uint16_t>(microseconds);
  r.bx = offsetOf(const_cast<std::uint8_t*>(&elapsedFlag));
  systemBios(r);
  if (!r.carry()) {
    while ((elapsedFlag & 0x80) == 0) haltUntilInterrupt();
    return;
  }
  // No event wait (or one already running): count timer ticks, 54.9 ms each.
  constexpr std::uint16_t BiosData = 0x40, TickCount = 0x6C;
  const std::uint32_t ticks = (delay_ms * 91 + 4999) / 5000;
  const std::uint16_t start = peekWord(BiosData, TickCount);
  while (static_cast<std::uint16_t>(peekWord(BiosData, TickCount) - start) < ticks) {
    haltUntilInterrupt();
  }
}

}  // namespace platform::dos

extern "C" DOS_STACK_ARGUMENTS std::uint32_t dos_interrupt_dispatch(std::uint32_t index) {
  using platform::dos::runningSlot;
  using platform::dos::slots;
  platform::dos::HookSlot& slot = slots[index];
  const int outer = runningSlot;
  slot.passOn = false;
  runningSlot = static_cast<int>(index);
  if (slot.handler != nullptr) {
    slot.handler();
  } else {
    slot.passOn = true;
  }
  runningSlot = outer;
  return slot.passOn ? slot.previous : 0;
}
