// The mouse test's control: start-up checks, the polling loop and the exit.
// Thread role: program code only.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/exit_status.h"
#include "platform/mouse_driver.h"

namespace mousetest {

inline constexpr std::uint8_t EscapeKey = 27;
// The status after Esc: the program sets none, so it ends with 0 like the
// no-driver path.
inline constexpr int ExitStatusAfterEscape = platform::ExitSuccess;
inline constexpr int ExitStatusNoDriver = platform::ExitSuccess;

// Program state; all zero when the program starts.
struct TestProgramState {
  bool monochrome = false;
  std::uint16_t protocolMode = 0;  // the mode last drawn
  std::uint16_t lastButtons = 0;
  std::uint16_t lastX = 0;
  std::uint16_t lastY = 0;
  bool running = false;
};

bool driverPresent();
void showPointer();
void hidePointer();
platform::MouseState readPointer();
std::uint16_t queryProtocolMode();
bool isMonochrome();
void hideTextCursor();
void restoreTextCursor();

// One pass of the loop; true when it acted on a change or read a key, so that
// the caller may sleep after a pass in which nothing happened.
bool runTestPass(TestProgramState& state);

// The whole program; returns its exit status.
int mouseTestMain();

// Its lines on standard output: without a driver, and after Esc.
inline constexpr std::string_view NoDriverLine =
    "Mouse Driver not found, please install mouse driver first !\n";
inline constexpr std::string_view ThanksLine = "Thanks for using this mouse testing program ....\n";

}  // namespace mousetest
