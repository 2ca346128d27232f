// The installer's paths and choices: one record for the whole run.
#pragma once

#include <array>
#include <cstdint>

namespace install {

using PortChoice = std::uint16_t;
inline constexpr PortChoice PortNone = 0;
inline constexpr PortChoice PortCom1 = 1;
inline constexpr PortChoice PortCom2 = 2;
inline constexpr PortChoice PortPs2 = 3;

// Texts are NUL-terminated code page 437; sizes hold the limit plus the NUL.
struct InstallSettings {
  std::array<char, 30> sourceDirectory{};   // at most 29 characters
  std::array<char, 31> windowsDirectory{};  // at most 30
  std::array<char, 31> dosDirectory{'C', ':', '\\', 'T', 'A', 'L', 'V', 'O', 'R', 'N'};
  PortChoice port = PortNone;
  std::array<char, 2> portDigit{};
  std::array<char, 4> portParameter{};  // " /1", " /2" or empty
  std::uint8_t forWindows = 0;
  std::uint8_t completed = 0;
  // The deepest DOS directory the directory checks made, empty when they made
  // none, and how many levels up to it they made (each new one sits right
  // under the one before): the installer takes them away again when no
  // installation completes.
  std::array<char, 31> createdDirectory{};
  std::uint8_t createdLevels = 0;
};

extern InstallSettings installSettings;

}  // namespace install
