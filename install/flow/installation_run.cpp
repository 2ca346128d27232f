#include "install/flow/installation_run.h"

#include <algorithm>
#include <string>
#include <utility>

#include "install/events/event_ring.h"
#include "install/records/install_settings.h"
#include "install/records/manifest.h"
#include "install/records/text.h"
#include "install/sysfiles/autoexec.h"
#include "install/sysfiles/dos_path.h"
#include "install/sysfiles/file_copy.h"
#include "install/sysfiles/run_journal.h"
#include "install/sysfiles/windows_files.h"
#include "install/textui/text_output.h"
#include "install/textui/text_window.h"
#include "platform/ascii.h"
#include "platform/cp437.h"
#include "platform/machine.h"

namespace install {
namespace {

constexpr std::uint16_t ProgressFlags = SaveBackground | InstallerWindow;
constexpr std::int16_t FinalPauseMs = 1500;
using platform::cp437::FullBlock;
using platform::cp437::LightShade;

constexpr TextItem copyingItem = makeTextItem(23, 12, "Please wait while copying files !", 1);

constexpr TextItem emptyProgressBar() {
  TextItem bar = makeTextItem(24, 14, {}, 1);
  std::fill_n(bar.text.begin(), ProgressBarCells, LightShade);
  return bar;
}
constinit TextItem progressBarItem = emptyProgressBar();

// The step of one copied file; both lists count, copied or not.
std::int16_t stepPerFile(std::uint16_t dosFileCount, std::uint16_t windowsFileCount) {
  const int files = dosFileCount + windowsFileCount;
  if (files == 0) return 0;
  return static_cast<std::int16_t>(90 / files);
}

// `path` is the file the step installs, which the run names itself: the error
// carries only why.
void notInstalled(InstallationOutcome& outcome, std::string_view path, platform::DosError code) {
  if (outcome.notInstalled.size() < outcome.reasons.size())
    outcome.reasons[outcome.notInstalled.size()] = code;
  outcome.notInstalled.push_back(platform::upperAscii(std::string(path)));
}

}  // namespace

int progressCells(std::int16_t percentage) { return ProgressBarCells * percentage / 100; }

std::vector<std::int16_t> progressPercentages(std::uint16_t dosFileCount,
                                              std::uint16_t windowsFileCount, bool forWindows) {
  const std::int16_t step = stepPerFile(dosFileCount, windowsFileCount);
  const int copied = dosFileCount + (forWindows ? windowsFileCount : 0);
  // Made at its size and filled in place: no growing, whose code is the
  // library's largest.
  std::vector<std::int16_t> shown(static_cast<std::size_t>(copied) + 3);
  shown[0] = 5;
  std::int16_t percentage = 10;
  for (int i = 0; i <= copied; ++i) {
    shown[static_cast<std::size_t>(i) + 1] = percentage;
    percentage = static_cast<std::int16_t>(percentage + step);
  }
  shown.back() = 100;
  return shown;
}

void showProgress(std::int16_t percentage) {
  hidePointer();
  const int cells = progressCells(percentage);
  for (int i = 0; i < cells && i < ProgressBarCells; ++i) progressBarItem.text[i] = FullBlock;
  drawTextItem(progressBarItem);
  showPointer();
}

std::string driverRefusal(const InstallSettings& settings) {
  if (textOf(manifest.dosDriver).empty()) return "INSTALL.INF names no DOS driver.";
  if (settings.forWindows == 0) return {};
  const PortChoice port = settings.port;
  if (port >= PortCom1 && port <= PortPs2 && !textOf(manifest.windowsDriver[port - 1]).empty())
    return {};
  std::string refusal = "INSTALL.INF names no Windows driver for ";
  if (port == PortPs2) {
    refusal += "the PS/2 port";
  } else {
    refusal += "COM";
    refusal += static_cast<char>('0' + port);
  }
  refusal += '.';
  return refusal;
}

InstallationOutcome runInstallation() {
  InstallSettings& settings = installSettings;
  InstallationOutcome outcome;
  // A run that can't name its drivers would write boot files that load
  // nothing: it is refused before anything changes.
  outcome.refusal = driverRefusal(settings);
  if (!outcome.refusal.empty()) {
    settings.completed = 0;
    return outcome;
  }

  TextWindow window = openWindow(ProgressFlags, " Installation ", 15, 10, 8, 50);
  hidePointer();
  drawTextItem(copyingItem);
  // A run starts with an empty bar, also when the installer runs more than once.
  progressBarItem = emptyProgressBar();
  drawTextItem(progressBarItem);
  showPointer();

  if (settings.port == PortPs2) {
    settings.portParameter = {};
  } else {
    settings.portParameter = {' ', '/', static_cast<char>('0' + settings.port), '\0'};
  }
  platform::DosServices& dos = platform::dosServices();
  const std::vector<std::int16_t> shown = progressPercentages(
      manifest.dosFileCount, manifest.windowsFileCount, settings.forWindows != 0);
  std::size_t next = 0;
  const auto advance = [&] { showProgress(shown[next++]); };
  // Without its journal on the disk no change starts: each step is then told
  // as not done, under the file it would have installed.
  const platform::CodeStatus begun = beginRun(dos);
  const bool journalled = begun.hasValue();
  const platform::DosError journalCode = journalled ? platform::DosError::None : begun.error();
  const auto record = [&](std::string_view path, const platform::Status& done) {
    if (!done) notInstalled(outcome, path, done.error().code());
  };
  record(AutoexecPath, journalled ? updateAutoexec() : platform::Error(journalCode));
  advance();
  if (settings.forWindows != 0) {
    const std::array<platform::Status, 2> done =
        journalled ? updateWindowsFiles()
                   : std::array<platform::Status, 2>{platform::Error(journalCode),
                                                     platform::Error(journalCode)};
    record(systemIniPath(), done[0]);
    record(setupInfPath(), done[1]);
  }
  advance();

  // Both lists in one loop: its code once.
  const PathText windowsSystem = joinedPath(textOf(settings.windowsDirectory), "system");
  for (int list = 0; list < (settings.forWindows != 0 ? 2 : 1); ++list) {
    const std::string_view target = list == 0 ? textOf(settings.dosDirectory) : windowsSystem;
    const std::uint16_t count = list == 0 ? manifest.dosFileCount : manifest.windowsFileCount;
    for (std::uint16_t i = 0; i < count; ++i) {
      const std::string_view name =
          textOf(list == 0 ? manifest.dosFiles[i] : manifest.windowsFiles[i]);
      record(joinedPath(target, name),
             journalled ? copyFileKeepingTime(target, name) : platform::Error(journalCode));
      advance();
    }
  }
  // A machine is never left booting into a driver that is not there: a run
  // that failed anywhere is undone, every file back as it was.
  if (journalled) {
    if (outcome.notInstalled.empty()) {
      switch (commitRun(dos)) {
        case CommitOutcome::Done:
          break;
        case CommitOutcome::JournalLeft:
          outcome.cleanUpLeft = true;
          break;
        case CommitOutcome::Undo:
          // The journal that could not be closed by its commit mark is what failed.
          notInstalled(outcome, JournalPath, platform::DosError::None);
          break;
        case CommitOutcome::Unsettled:
          notInstalled(outcome, JournalPath, platform::DosError::None);
          outcome.unsettled = true;
          break;
      }
    }
    if (!outcome.notInstalled.empty() && !outcome.unsettled) {
      const UndoOutcome undone = rollBackRun(dos);
      for (std::size_t i = 0; i < undone.count; ++i) {
        outcome.notRestored.push_back(platform::upperAscii(notPutBackFile(undone.files[i])));
        outcome.previousTextIn.push_back(platform::upperAscii(previousTextOf(undone.files[i])));
      }
      outcome.journalKept = undone.journalKept;
    }
  }
  advance();
  waitMilliseconds(FinalPauseMs);
  closeWindow(std::move(window));
  settings.completed = outcome.notInstalled.empty() ? 1 : 0;
  return outcome;
}

}  // namespace install
