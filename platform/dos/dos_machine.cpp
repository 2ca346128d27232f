#include "platform/dos/dos_machine.h"

#include "platform/dos/dos_machine_parts.h"
#include "platform/dos/real_dos.h"

namespace platform::dos {

int runOnDosMachine(int (*program)()) { return DosParts<RealDos, DosInterrupts>::run(program); }

}  // namespace platform::dos
