/*
 * Takes the installer from its first recovery check to its exit status. installerMain settles an
 * interrupted run, loads the start-up data, lets the dialogs fill installSettings, and hands over
 * to runInstallation, which sets `completed` and returns an outcome. That flag and the outcome
 * then choose the closing text and the status. installerMain writes its console text only while no
 * Interface object exists, so the text screen and the messages don't mix.
 */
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

constexpr std::string_view JournalKeptLine =
    "C:\\INSTALL.JNL could not be deleted; the files are as they were before.\n"
    "Delete it before you change them.\n";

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
  // A copy would run the shut-down a second time.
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

// A zero from a port or directory question gives up the whole installation, while a zero from
// confirmSettings starts again at the port. A zero from askForWindows is no abort: it leaves
// `accepted` true and skips the Windows directory.
bool runDialogPasses() {
  for (;;) {
    // An earlier pass may have set this to 1, and the user may now answer no.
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

std::string reasonWords(platform::DosError code) {
  std::string words(platform::dosErrorWords(code));
  // Codes without words of their own all share this text, so the number is added: 7 gives "DOS
  // error 7", and 105 gives "DOS error 105" with its middle zero kept.
  if (words == "DOS error") {
    // The number, as DOS gives it: at most three digits.
    const auto number = static_cast<unsigned>(code);
    words += ' ';
    if (number >= 100) words += static_cast<char>('0' + number / 100);
    if (number >= 10) words += static_cast<char>('0' + number / 10 % 10);
    words += static_cast<char>('0' + number % 10);
  }
  return words;
}

std::string failureReport(const InstallationOutcome& outcome) {
  std::string report =
      "\n\n\n\n\n\n\n\n"
      "\nInstallation failed !\n";
  if (!outcome.refusal.empty()) {
    report += '\n';
    report += outcome.refusal;
    report += "\nRun INSTALL from original disk.\n\n";
  } else {
    report += "\nThese files could not be installed:\n";
    for (std::size_t i = 0; i < outcome.notInstalled.size(); ++i) {
      report += "  ";
      report += outcome.notInstalled[i];
      report += '\n';
      // `reasons` has a fixed size while the list can grow, so a file past its end is named
      // without a reason. DosError::None gives empty words and so no line either.
      const std::string words =
          i < outcome.reasons.size() ? reasonWords(outcome.reasons[i]) : std::string();
      if (!words.empty()) {
        report += "    ";
        report += words;
        report += '\n';
      }
    }
    report += '\n';
  }
  // Tested first because an unsettled run is not rolled back: notRestored is then empty, and the
  // next branch would wrongly say that the boot files were left alone.
  if (outcome.unsettled) {
    report +=
        "C:\\INSTALL.JNL could not be closed; the files are changed.\nRun INSTALL again: it "
        "finishes or undoes this installation.\n";
  } else if (outcome.notRestored.empty()) {
    report += "The boot files were left as they were.\n";
  } else {
    for (std::size_t i = 0; i < outcome.notRestored.size(); ++i) {
      // Two lines: each path may take 51 columns.
      report += outcome.notRestored[i];
      report += " could not be put back;\n  its previous text is in ";
      report += outcome.previousTextIn[i];
      report += ".\n";
    }
  }
  if (outcome.journalKept) report += JournalKeptLine;
  report += '\r';
  return report;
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
    case Recovery::Older:
      return "C:\\INSTALL.JNL is an older INSTALL's; nothing was undone.\n";
    case Recovery::Unreadable:
      return "C:\\INSTALL.JNL could not be read; run INSTALL again.\n";
    case Recovery::JournalKept:
      return JournalKeptLine;
  }
  return {};
}

int installerMain() {
  // Before anything else, on the plain console: whatever an interrupted run
  // left is finished or undone, so that this run starts on a whole machine.
  const Recovery recovery = recoverInterruptedRun(platform::dosServices());
  // For Recovery::Nothing the line is empty.
  platform::dosServices().writeStandardOutput(recoveryLine(recovery));
  if (recovery == Recovery::Incomplete)
    platform::dosServices().writeStandardOutput(leftFilesReport());
  // Only these three results go on. The others end here, before any dialog, so no new run starts
  // on top of a journal that still needs attention.
  if (recovery != Recovery::Nothing && recovery != Recovery::Undone &&
      recovery != Recovery::Finished) {
    return ExitFailed;
  }
  // Must come before the dialogs: it reads the manifest that diskHasWindowsDriver looks at and
  // proposes the Windows directory. It can also end the program itself, when the source path is
  // too long.
  startInstaller();
  InstallationOutcome outcome;
  {
    // The inner block destroys the interface before any closing message is written, since
    // clearDesktop runs in its destructor. `outcome` is declared outside to live on.
    const Interface interface;
    if (runDialogPasses()) outcome = runInstallation();
  }
  if (installSettings.completed == 0) {
    removeCreatedDirectory();
    // When the dialogs were given up, runInstallation never ran and the outcome is still blank,
    // which tells an abort from a failure.
    if (outcome.notInstalled.empty() && outcome.refusal.empty()) return ExitAborted;
    platform::dosServices().writeStandardOutput(failureReport(outcome));
    return ExitFailed;
  }
  platform::dosServices().writeStandardOutput(InstalledLines);
  // The installation stands in this case, so the status is still ExitInstalled.
  if (outcome.cleanUpLeft) {
    platform::dosServices().writeStandardOutput(
        "C:\\INSTALL.JNL stays: the next INSTALL finishes its clean-up.\n");
  }
  return ExitInstalled;
}

}  // namespace install
