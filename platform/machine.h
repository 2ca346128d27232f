// The PC that program code runs on: one bundle of the contracts, bound once by
// the program's entry (the host machine) or by a test (the headless machine).
// Program code reaches the machine only through these accessors.
#pragma once

#include "platform/dos_services.h"
#include "platform/interrupts.h"
#include "platform/keyboard.h"
#include "platform/mouse_driver.h"
#include "platform/speaker.h"
#include "platform/video.h"

namespace platform {

struct Machine {
  DosServices* dos = nullptr;
  Video* video = nullptr;
  BiosKeyboard* keyboard = nullptr;
  ConsoleInput* console = nullptr;
  MouseDriver* mouse = nullptr;
  InterruptController* interrupts = nullptr;
  Clock* clock = nullptr;
  Speaker* speaker = nullptr;
};

// The bound machine. Binding is done before any program code runs and undone
// after it ends; it is not changed while a tick may run.
const Machine& machine();

// Binds a machine for its lifetime and puts the previous binding back after.
class MachineBinding {
 public:
  explicit MachineBinding(const Machine& bound);
  ~MachineBinding();
  MachineBinding(const MachineBinding&) = delete;
  MachineBinding& operator=(const MachineBinding&) = delete;

 private:
  Machine previous_;
};

inline DosServices& dosServices() { return *machine().dos; }
inline Video& video() { return *machine().video; }
inline BiosKeyboard& keyboard() { return *machine().keyboard; }
inline ConsoleInput& console() { return *machine().console; }
inline MouseDriver& mouse() { return *machine().mouse; }
inline InterruptController& interrupts() { return *machine().interrupts; }
inline Clock& clock() { return *machine().clock; }
inline Speaker& speaker() { return *machine().speaker; }

}  // namespace platform
