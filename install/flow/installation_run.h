// The installation run under its progress window: AUTOEXEC.BAT, the Windows
// files when chosen, then every listed file, with a 30-cell progress bar.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "install/records/install_settings.h"
#include "platform/error_or.h"

namespace install {

inline constexpr int ProgressBarCells = 30;

// Full cells of the bar at a percentage.
int progressCells(std::int16_t percentage);

// The percentages the run shows, in order, for the given lists: 5, 10, one per
// copied file, then 100.
std::vector<std::int16_t> progressPercentages(std::uint16_t dosFileCount,
                                              std::uint16_t windowsFileCount, bool forWindows);

// Redraws the bar filled to `percentage`; the bar never shrinks.
void showProgress(std::int16_t percentage);

// What became of a run: the files that could not be installed (DOS paths, in
// the order of the run) with why, as DOS said it (None where no DOS call
// failed), and the boot files that could not be put back to what they held
// before it.
struct InstallationOutcome {
  std::string refusal;  // why the run did not start; nothing changed
  std::vector<std::string> notInstalled;
  // Why, one for each of notInstalled: every step of a run, and the journal.
  std::array<platform::DosError, 24> reasons{};
  std::vector<std::string> notRestored;     // the system files
  std::vector<std::string> previousTextIn;  // their backups, one each
  // The undo put everything back but could not delete the journal.
  bool journalKept = false;
  // The run did everything, but its commit mark could not be made sure, nor
  // an abort mark after it: nothing was undone, and the journal stays.
  bool unsettled = false;
  // The run stands, but part of its clean-up (or the journal's delete) is
  // left to the next start.
  bool cleanUpLeft = false;
};

// Why the manifest can't serve `settings` (no DOS driver, or no Windows driver
// for the port), or empty when it can.
std::string driverRefusal(const InstallSettings& settings);

// Every step runs and the bar moves whatever a step achieved; `completed` is
// set only when every step did its job. Otherwise the whole run is undone
// (through its journal) and the outcome tells what failed. A manifest
// without the drivers the settings need is refused before the run.
InstallationOutcome runInstallation();

}  // namespace install
