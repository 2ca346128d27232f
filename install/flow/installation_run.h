// The installation run under its progress window: AUTOEXEC.BAT, the Windows
// files when chosen, then every listed file, with a 30-cell progress bar.
#pragma once

#include <cstdint>
#include <vector>

namespace install {

inline constexpr int ProgressBarCells = 30;

// Full cells of the bar at a percentage.
int progressCells(std::int16_t percentage);

// The percentages the run shows, in order, for the given lists: 5, 10, one per
// copied file, then 100.
std::vector<std::int16_t> progressPercentages(std::uint16_t dosFileCount,
                                              std::uint16_t windowsFileCount,
                                              bool forWindows);

// Redraws the bar filled to `percentage`; the bar never shrinks.
void showProgress(std::int16_t percentage);

void runInstallation();

}  // namespace install
