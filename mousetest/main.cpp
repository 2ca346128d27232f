// The mouse test program's entry: the program on the host PC.
#include "mousetest/host_entry.h"
#include "platform/host/host_machine.h"

int main(int argc, char** argv) {
  return platform::host::runHostProgram(mousetest::HostMouseTest, argc, argv);
}
