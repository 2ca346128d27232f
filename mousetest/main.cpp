// The mouse test program's entry: the program on the host PC.
#include "mousetest/program_loop.h"
#include "platform/host/host_machine.h"

int main(int argc, char** argv) {
  constexpr platform::host::HostProgram MouseTest{
      "mousetest",
      "The driver disk's mouse test: through the mouse driver it shows the pointer's\n"
      "position, draws and sounds every press and release of the three buttons on a\n"
      "picture of the device, and shows which serial protocol the driver reports.\n"
      "Esc ends it.",
      {},
      &mousetest::mouseTestMain,
      "MOUSETST.EXE"};
  return platform::host::runHostProgram(MouseTest, argc, argv);
}
