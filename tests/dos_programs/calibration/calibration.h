// The DOSBox suites' calibration program (a DOS program of the dos preset,
// CALIBRAT.EXE); its layout is also known to tests/harness/dosbox_screen.py.
#pragma once

#include <cstdint>

namespace calibration {

inline constexpr int ColourCellsStart = 320;  // row 5, column 1
inline constexpr std::uint8_t HalfBlock = 221;

// Draws the calibration screen and waits for Space; returns status 0.
int calibrationMain();

}  // namespace calibration
