#include "install/flow/installer_main.h"

#include "install/events/event_ring.h"
#include "install/flow/installation_run.h"
#include "install/flow/installer_start.h"
#include "install/flow/setup_dialogs.h"
#include "install/flow/target_checks.h"
#include "install/records/install_settings.h"
#include "install/records/manifest.h"
#include "install/records/text.h"
#include "install/sysfiles/run_journal.h"
#include "install/textui/screen.h"
#include "platform/machine.h"

namespace install {
namespace {

// The interface from initScreen to the final clearDesktop. Shut-down runs on
// every way out of the passes, in the order hidePointer, restoreCursor,
// stopEvents, clearDesktop.
class Interface {
 public:
  Interface() {
    initScreen();
    startEvents();
    hideCursor();
    showPointer();
  }
  ~Interface() {
    hidePointer();
    restoreCursor();
    stopEvents();
    clearDesktop();
  }
  Interface(const Interface&) = delete;
  Interface& operator=(const Interface&) = delete;
};

// A disk that carries no Windows driver for any port has nothing to install
// for Windows: asking would only lead to a refusal after Y.
bool diskHasWindowsDriver() {
  for (const ManifestName& driver : manifest.windowsDriver) {
    if (!textOf(driver).empty()) return true;
  }
  return false;
}

}  // namespace

bool runDialogPasses() {
  for (;;) {
    installSettings.forWindows = 0;
    bool accepted = askPort() != 0;
    if (accepted) accepted = askDosDirectory() != 0;
    if (accepted && diskHasWindowsDriver() && askForWindows() != 0) {
      installSettings.forWindows = 1;
      accepted = askWindowsDirectory() != 0;
    }
    if (!accepted) return false;
    if (confirmSettings() != 0) return true;
  }
}

std::string failureReport() {
  std::string report =
      "\n\n\n\n\n\n\n\n"
      "\nInstallation failed !\n";
  if (!installationOutcome.refusal.empty()) {
    report += "\n" + installationOutcome.refusal + "\nRun INSTALL from original disk.\n\n";
  } else {
    report += "\nThese files could not be installed:\n";
    for (const std::string& path : installationOutcome.notInstalled) report += "  " + path + "\n";
    report += '\n';
  }
  if (installationOutcome.notRestored.empty()) {
    report += "The boot files were left as they were.\n";
  } else {
    for (std::size_t i = 0; i < installationOutcome.notRestored.size(); ++i) {
      // Two lines: each path may take 51 columns.
      report += installationOutcome.notRestored[i] +
                " could not be put back;\n  its previous text is in " +
                installationOutcome.previousTextIn[i] + ".\n";
    }
  }
  return report + '\r';
}

std::string_view recoveryLine(Recovery recovery) {
  switch (recovery) {
    case Recovery::Nothing:
      return {};
    case Recovery::Undone:
      return "An interrupted installation was undone: the files are as they were before it.\n";
    case Recovery::Finished:
      return "An interrupted installation was finished.\n";
    case Recovery::Incomplete:
      return "An interrupted installation could not be undone;\nC:\\INSTALL.JNL names its files.\n";
    case Recovery::NotOurs:
      return "C:\\INSTALL.JNL is not INSTALL's; move it away and run INSTALL again.\n";
    case Recovery::Unreadable:
      return "C:\\INSTALL.JNL could not be read; run INSTALL again.\n";
  }
  return {};
}

int installerMain() {
  // Before anything else, on the plain console: whatever an interrupted run
  // left is finished or undone, so that this run starts on a whole machine.
  const Recovery recovery = recoverInterruptedRun(platform::dosServices());
  platform::dosServices().writeStandardOutput(recoveryLine(recovery));
  if (recovery == Recovery::Incomplete || recovery == Recovery::NotOurs ||
      recovery == Recovery::Unreadable) {
    return ExitFailed;
  }
  startInstaller();
  installationOutcome = InstallationOutcome{};
  {
    const Interface interface;
    if (runDialogPasses()) runInstallation();
  }
  if (installSettings.completed == 0) {
    removeCreatedDirectory();
    if (installationOutcome.notInstalled.empty() && installationOutcome.refusal.empty())
      return ExitAborted;
    platform::dosServices().writeStandardOutput(failureReport());
    return ExitFailed;
  }
  platform::dosServices().writeStandardOutput(InstalledLines);
  return ExitInstalled;
}

}  // namespace install
