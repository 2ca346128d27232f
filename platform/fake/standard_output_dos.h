// A DOS for tests of programs that only write to the standard output and end:
// the output is recorded, every file, disk and vector service fails
// (platform/console_only_dos.h), and the program end leaves the process with
// the status (for death tests).
// Single thread: the test's.
#pragma once

#include <cstdlib>
#include <string>

#include "platform/console_only_dos.h"

namespace platform::fake {

class StandardOutputDos final : public ConsoleOnlyDos {
 public:
  std::string currentDirectory() override { return "C:\\"; }
  std::string programPath() override { return "C:\\PROGRAM.EXE"; }

  void writeStandardOutput(std::string_view text) override { output_.append(text); }
  [[noreturn]] void exitProgram(int status) override { std::exit(status); }

  const std::string& output() const { return output_; }

 private:
  std::string output_;
};

}  // namespace platform::fake
