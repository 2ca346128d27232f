// What the mouse test shows and sounds: the test screen with its banner and
// picture of the device, the protocol-mode picture, the button blocks with
// their tones, and the position readout. Each operation sets its own attribute
// from the monochrome flag it is given.
// Thread role: program code only.
#pragma once

#include <cstdint>

namespace mousetest {

// Attribute bytes: background in the high nibble, text colour in the low one,
// bit 7 blink.
struct ScreenAttributes {
  std::uint8_t banner;
  std::uint8_t picture;   // device picture, mode picture and button blocks
  std::uint8_t position;  // position line and value
  std::uint8_t prompt;
  std::uint8_t modeLabel;
};

inline constexpr ScreenAttributes ColourAttributes{0x1B, 0x3F, 0x74, 0x8E, 0x5F};
inline constexpr ScreenAttributes MonochromeAttributes{0x07, 0x07, 0x70, 0x87, 0x07};

inline constexpr std::uint16_t MouseSystemsMode = 3;
inline constexpr std::uint16_t TwoButtonMode = 2;

inline constexpr const ScreenAttributes& screenAttributes(bool monochrome) {
  return monochrome ? MonochromeAttributes : ColourAttributes;
}

void drawTestScreen(bool monochrome);
void drawModePicture(bool monochrome, std::uint16_t mode);
// Buttons 1 to 3. In the two-button layout (mode 2) button 3 has no block of
// its own on the picture; it lights the gap between the two buttons instead
// (columns 40 to 42), so that a middle click is still seen.
void drawButtonPress(bool monochrome, std::uint16_t button, std::uint16_t mode);
void drawButtonRelease(bool monochrome, std::uint16_t button, std::uint16_t mode);
void showPosition(bool monochrome, std::uint16_t x, std::uint16_t y);

}  // namespace mousetest
