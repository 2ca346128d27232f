// The event layer: the event ring (event_ring.cpp), filled by a timer-tick
// handler that polls the keyboard and the mouse; the vector hooks that start
// and stop it (event_hooks.cpp); the pointer wrappers (pointer.cpp) and the
// millisecond wait (millisecond_wait.cpp).
//
// Single producer: the tick handler (onTimerTick). Single consumer: program
// code (nextEvent). The indices and the busy flag are atomic because nextEvent
// tests them without masking; slots are only touched with interrupts masked
// or from the handler, which runs masked.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "install/events/input_event.h"

namespace install {

inline constexpr int EventRingSlots = 10;  // holds at most nine unread events
inline constexpr int QuietTicksPerIdle = 36;
inline constexpr std::uint16_t DoubleClickTicks = 3;
inline constexpr std::uint16_t NoTiming = 0x7FFF;

struct EventRing {
  std::array<InputEvent, EventRingSlots> slots{};
  std::atomic<std::int16_t> writeIndex{-1};  // slot written last; -1 stands for slot 9
  std::atomic<std::int16_t> readIndex{-1};   // slot read last
  std::atomic<std::uint8_t> busy{0};         // set while a slot is being filled
};

// Hooks the timer tick and Ctrl-Break, resets the mouse driver and starts with
// an empty ring and the current buttons and position as baseline.
void startEvents();
// Puts both saved vectors back. The ring keeps what it holds. Does nothing
// when the hooks are not in place.
void stopEvents();

// The hooks for the lifetime of the guard, so every way out unhooks them.
class ScopedEventHooks {
 public:
  ScopedEventHooks() { startEvents(); }
  ~ScopedEventHooks() { stopEvents(); }
  ScopedEventHooks(const ScopedEventHooks&) = delete;
  ScopedEventHooks& operator=(const ScopedEventHooks&) = delete;
};

void showPointer();  // mouse driver function 1
void hidePointer();  // mouse driver function 2

// Never blocks: the oldest unread event, or kind NoEvent when the ring is
// empty or being filled.
InputEvent nextEvent();
// Stores an event from program code; false (nothing stored) when full.
bool postEvent(std::uint16_t kind, std::uint16_t x, std::uint16_t y, std::uint16_t code);

// Waits ms milliseconds by the time of day, halting between reads; ticks and
// so events go on meanwhile. Zero or negative returns at once.
void waitMilliseconds(std::int16_t ms);

// Interrupt handlers; not called by program code.
void onTimerTick();
void onCtrlBreak();

// The ring's side of the hooks: one tick's poll (from onTimerTick), and the
// ring emptied with the tick's timing and baselines reset (from startEvents,
// masked).
void pollInput();
void restartRing();

}  // namespace install
