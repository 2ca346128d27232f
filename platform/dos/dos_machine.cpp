#include "platform/dos/dos_machine.h"

#include "platform/dos/dos_input.h"
#include "platform/dos/dos_interrupts.h"
#include "platform/dos/dos_services.h"
#include "platform/dos/dos_speaker.h"
#include "platform/dos/dos_video.h"
#include "platform/dos/runtime/runtime.h"
#include "platform/machine.h"

namespace platform::dospc {
namespace {

struct DosParts {
  RealDos dos;
  AdapterMemory adapter;
  Video video = videoOnAdapter(adapter);
  DosKeyboard keyboard;
  ConsoleInput console{keyboard};
  DosMouse mouse;
  DosInterrupts interrupts;
  DosClock clock;
  DosSpeaker speaker;

  void shutDown() {
    interrupts.restoreVectors();
    speaker.soundOff();
  }
};

DosParts* running = nullptr;

}  // namespace

int runOnDosMachine(int (*program)()) {
  DosInterrupts::takeBreakAndCriticalErrors();
  DosParts parts;
  running = &parts;
  setExitHook([] {
    if (running != nullptr) running->shutDown();
  });
  Machine machine;
  machine.dos = &parts.dos;
  machine.video = &parts.video;
  machine.keyboard = &parts.keyboard;
  machine.console = &parts.console;
  machine.mouse = &parts.mouse;
  machine.interrupts = &parts.interrupts;
  machine.clock = &parts.clock;
  machine.speaker = &parts.speaker;
  int status = 0;
  {
    const MachineBinding binding(machine);
    status = program();
  }
  parts.shutDown();
  setExitHook(nullptr);
  running = nullptr;
  return status;
}

}  // namespace platform::dospc
