// The installer's main routine: start-up, the interface, the dialog passes
// until the user confirms or aborts, the run, shut-down, the closing messages.
#pragma once

#include <string>
#include <string_view>

#include "install/sysfiles/run_journal.h"
#include "platform/error_or.h"
#include "platform/exit_status.h"

namespace install {

// The statuses of a normal end (the missing manifest ends with 0 earlier).
inline constexpr int ExitInstalled = platform::ExitSuccess;
using platform::ExitAborted;
using platform::ExitFailed;

struct InstallationOutcome;

// The closing lines after a run that failed (each file not installed, and
// under it, on a line of its own, why, in DOS's words), and after one that
// installed.
std::string failureReport(const InstallationOutcome& outcome);
inline constexpr std::string_view InstalledLines =
    "\n\n\n\n\n\n\n\n"
    "\nInstall successfully !\n"
    "\nPlease reboot your system to load the driver.\n\r";

// DOS's words for an error ("access denied"); "DOS error" and the number for
// a code without words of its own; empty for None.
std::string reasonWords(platform::DosError code);

// The line that tells what the start found of an interrupted run (none for
// nothing).
std::string_view recoveryLine(Recovery recovery);

// Runs the whole installer on the bound machine; returns the exit status.
int installerMain();

// Runs the dialog passes; true when the settings were confirmed.
bool runDialogPasses();

}  // namespace install
