// The installer's main routine: start-up, the interface, the dialog passes
// until the user confirms or aborts, the run, shut-down, the closing messages.
#pragma once

#include <string>

#include "platform/exit_status.h"

namespace install {

// The statuses of a normal end (the missing manifest ends with 0 earlier).
inline constexpr int ExitInstalled = platform::ExitSuccess;
using platform::ExitAborted;
using platform::ExitFailed;

// The closing lines after a run that failed.
std::string failureReport();

// Runs the whole installer on the bound machine; returns the exit status.
int installerMain();

// Runs the dialog passes; true when the settings were confirmed.
bool runDialogPasses();

}  // namespace install
