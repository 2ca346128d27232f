// The DOS of a program that only writes to its standard output and ends
// (runOnDosConsole): those two over INT 21h, every other service failing
// (platform/console_only_dos.h).
// Thread role: program code only.
#pragma once

#include "platform/console_only_dos.h"

namespace platform::dos {

class DosConsole final : public ConsoleOnlyDos {
 public:
  // '\n' goes out as CR LF, as for RealDos.
  void writeStandardOutput(std::string_view text) override;
  [[noreturn]] void exitProgram(int status) override;
};

}  // namespace platform::dos
