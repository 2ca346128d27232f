/*
 * Runs a program on the shared machine parts, built with full DOS services and hookable vectors.
 */
#include "platform/dos/dos_machine.h"

#include "platform/dos/dos_machine_parts.h"
#include "platform/dos/real_dos.h"

namespace platform::dos {

int runOnDosMachine(int (*program)(), std::string_view programFileName) {
  return DosParts<RealDos, DosInterrupts>::run(program, RealDos(programFileName));
}

}  // namespace platform::dos
