// The probe's entry on DOS: the machine's state, one line on standard output.
// With "break-on" on its command line it first sets DOS's BREAK on (33h), as
// the BREAK=ON of a user's CONFIG.SYS would, so that a run after it must put
// that back.
#include "platform/dos/machine_state.h"
#include "platform/dos/runtime/dos_calls.h"

int main() {
  using namespace platform::dos;
  char buffer[128];
  if (commandTail(buffer) == "break-on") {
    Registers on = dosRequest(DosFunction::BreakCheck, 1);
    on.dx = 1;
    dosCall(on);
  }
  writeMachineState(readMachineState());
  return 0;
}
