// The installer's main routine: start-up, the interface, the dialog passes
// until the user confirms or aborts, the run, shut-down, the closing messages.
#pragma once

#include <string>

namespace install {

// Exit statuses of a normal end (the missing manifest ends with 0 earlier).
inline constexpr int ExitInstalled = 0;
inline constexpr int ExitAborted = 3;
// The installation ran but some file could not be installed, and the run was
// undone; also a start that found a journal it could not deal with.
inline constexpr int ExitFailed = 4;

// The closing lines after a run that failed.
std::string failureReport();

// Runs the whole installer on the bound machine; returns the exit status.
int installerMain();

// Runs the dialog passes; true when the settings were confirmed.
bool runDialogPasses();

}  // namespace install
