// What both of dos_machine.h's machines share: the parts over the BIOS and the
// ports, the binding, and the way out. Included by dos_machine.cpp and
// dos_console.cpp alone.
#pragma once

#include <utility>

#include "platform/dos/dos_input.h"
#include "platform/dos/dos_interrupts.h"
#include "platform/dos/dos_speaker.h"
#include "platform/dos/dos_video.h"
#include "platform/dos/runtime/runtime.h"
#include "platform/machine.h"

namespace platform::dos {

// `Dos` a DosServices, `Interrupts` an InterruptController with
// putBackVectors(Ending).
template <class Dos, class Interrupts>
struct DosParts {
  explicit DosParts(Dos services) : dos(std::move(services)) {}

  Dos dos;
  AdapterMemory adapter;
  Video video = videoOnAdapter(adapter);
  DosKeyboard keyboard;
  ConsoleInput console{keyboard};
  DosMouse mouse;
  Interrupts interrupts;
  DosClock clock;
  DosSpeaker speaker;

  // Every step here works without DOS but for 33h, for a critical error.
  void shutDown(Ending ending) {
    putBackVectors(interrupts, ending);
    speaker.soundOff();
    mouse.hideShownPointer();
    adapter.putBack(ending != Ending::Normal);
  }

  static DosParts*& running() {
    static DosParts* parts = nullptr;
    return parts;
  }

  static int run(int (*program)(), Dos dos = Dos()) {
    DosParts parts(std::move(dos));
    running() = &parts;
    setExitHook([](Ending ending) {
      if (DosParts* const current = running()) current->shutDown(ending);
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
    parts.shutDown(Ending::Normal);
    setExitHook(nullptr);
    running() = nullptr;
    return status;
  }
};

inline void putBackVectors(DosInterrupts& interrupts, Ending ending) {
  if (ending == Ending::CriticalAbort) {
    interrupts.restoreVectorsWithoutDos();
  } else {
    interrupts.restoreVectors();
  }
}
inline void putBackVectors(DosHaltOnly&, Ending) {}

}  // namespace platform::dos
