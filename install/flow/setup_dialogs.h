// The five dialogs through which the user sets up the installation. Each takes
// over the screen, writes its results into installSettings and leaves its
// screen standing for the next one.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "install/events/input_event.h"
#include "install/records/install_settings.h"

namespace install {

// What a key does in the port menu: the port it leaves selected, and whether
// the menu ends (Enter chooses, F3 aborts with port 0).
struct PortMenuStep {
  PortChoice port = PortNone;
  bool ends = false;
  bool redraw = false;
};
PortMenuStep portMenuKey(PortChoice port, std::uint16_t code);

// The answer a key gives to a Y/N question; none for every other key.
std::optional<bool> yesNoKey(std::uint16_t code);

// The three settings lines of the confirmation.
std::array<std::string, 3> confirmationLines(const InstallSettings& settings);

void drawBanner();
std::uint8_t askPort();
std::uint8_t askDosDirectory();
std::uint8_t askForWindows();
std::uint8_t askWindowsDirectory();
std::uint8_t confirmSettings();

}  // namespace install
