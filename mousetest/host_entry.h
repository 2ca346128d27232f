// What the host knows of the mouse test program besides its routine: its
// name and purpose for --help.
#pragma once

#include "mousetest/program_loop.h"
#include "platform/host/host_program.h"

namespace mousetest {

inline constexpr platform::host::HostProgram HostMouseTest{
    "mousetest",
    "The driver disk's mouse test: through the mouse driver it shows the pointer's\n"
    "position, draws and sounds every press and release of the three buttons on a\n"
    "picture of the device, and shows which serial protocol the driver reports.\n"
    "Esc ends it.",
    {},
    &mouseTestMain,
    "MOUSETST.EXE"};

}  // namespace mousetest
