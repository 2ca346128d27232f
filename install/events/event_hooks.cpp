// The vector hooks of the event layer: the timer tick, which feeds the ring,
// and Ctrl-Break, which the installer swallows.
#include "install/events/event_ring.h"
#include "platform/machine.h"

namespace install {
namespace {

std::atomic<platform::InterruptHandler> previousTickHandler{nullptr};
std::atomic<platform::InterruptHandler> previousCtrlBreakHandler{nullptr};
bool hooked = false;  // program code only

void callPrevious(const std::atomic<platform::InterruptHandler>& handler) {
  if (const platform::InterruptHandler previous = handler.load(); previous != nullptr) previous();
}

}  // namespace

void startEvents() {
  platform::mouse().reset();
  platform::InterruptController& interrupts = platform::interrupts();
  // Started again while hooked, the handler would pass each tick on to itself
  // without end: keep the vectors saved the first time.
  if (!hooked) {
    previousCtrlBreakHandler.store(interrupts.getVector(platform::CtrlBreakVector));
    previousTickHandler.store(interrupts.getVector(platform::TimerTickVector));
  }
  hooked = true;
  {
    platform::InterruptsOff masked(interrupts);
    interrupts.setVector(platform::CtrlBreakVector, &onCtrlBreak);
    interrupts.setVector(platform::TimerTickVector, &onTimerTick);
  }
  // The handler is live now; reset its timing, baselines and the ring in one
  // masked stretch so no tick sees them half done.
  platform::InterruptsOff masked(interrupts);
  restartRing();
}

void stopEvents() {
  // Unhooked, there is nothing saved to put back (and the system's own
  // handlers must stay).
  if (!hooked) return;
  hooked = false;
  platform::InterruptController& interrupts = platform::interrupts();
  platform::InterruptsOff masked(interrupts);
  interrupts.setVector(platform::TimerTickVector, previousTickHandler.load());
  interrupts.setVector(platform::CtrlBreakVector, previousCtrlBreakHandler.load());
}

void onTimerTick() {
  pollInput();
  callPrevious(previousTickHandler);
}

void onCtrlBreak() {}

}  // namespace install
