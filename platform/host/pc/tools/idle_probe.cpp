// A host program that does nothing but wait, as a program waiting for the user
// does: the tick runs, the mouse driver and the speaker are built, and the
// program thread sleeps in waitForInterrupt. scripts/measure-idle.sh measures
// its CPU time and resident memory. Ends on SIGTERM, SIGINT or SIGHUP.
#include <csignal>

#include "platform/host/mouse/terminal_mouse.h"
#include "platform/host/pc/host_interrupts.h"
#include "platform/host/pc/host_speaker.h"

namespace {
volatile std::sig_atomic_t stopRequested = 0;
void requestStop(int) { stopRequested = 1; }
}  // namespace

int main() {
  using namespace platform::host::pc;
  std::signal(SIGTERM, &requestStop);
  std::signal(SIGINT, &requestStop);
  std::signal(SIGHUP, &requestStop);
  HostInterrupts interrupts;
  platform::host::mouse::TerminalMouse mouse;
  HostSpeaker speaker;
  mouse.reset();
  mouse.showPointer();
  interrupts.startTick();
  while (stopRequested == 0) {
    interrupts.waitForInterrupt();
    mouse.readState();
  }
  interrupts.stopTick();
  speaker.shutdown();
  return 0;
}
