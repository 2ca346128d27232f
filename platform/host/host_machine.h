// The one place that builds the host PC: settings from the environment, the DOS
// drives, the terminal view and keyboard, the timer tick, the mouse driver and
// the speaker. It binds them as the machine, runs the program, and takes every
// part down again on each way out (a return, DOS program end, a signal).
#pragma once

#include <string>
#include <string_view>

#include "platform/host/host_program.h"

namespace platform::host {

// The entry of a host program: --help and --version are answered on standard
// output before anything else is looked at (status 0, or 2 when the answer
// can't be written); any other argument is ignored. Then the program runs on
// the host PC.
int runHostProgram(const HostProgram& program, int argc, const char* const* argv);

// Runs the program's routine on the host PC and returns its exit status. A
// host set-up that can't work (a bad setting, a drive mapped to a missing
// directory, no drive for a program that needs one, no terminal or one that
// cannot place the cursor) prints one line on standard error and returns 2
// before the program starts.
//
// A program's `exclusiveDrive`: while another process holds that drive, the
// program's `driveInUse` line goes to standard error and ExitDriveInUse is
// returned before the program starts, nothing changed.
int runOnHostMachine(const HostProgram& program);

// The lines a start that can't go on gives on standard error, line end
// included: the program's name and the reason; and the line of a drive held
// by another process.
std::string startRefusal(const HostProgram& program, std::string_view reason);
std::string noDriveReason(const HostProgram& program);
std::string driveInUseLine(const HostProgram& program, const std::string& hostDirectory);
// The reason a start gives when a descriptor the machine or program code
// needs could not be had (an errno value).
std::string descriptorRefusal(int error);
// How many descriptors the start of a program that works on the drives
// (one refused without them) wants free for program code beside the
// machine's own.
inline constexpr int ProgramDescriptors = 8;
// The line of a serial mouse that could not be opened (the programs go on
// without a driver).
std::string noSerialMouseLine(const std::string& problem);

}  // namespace platform::host
