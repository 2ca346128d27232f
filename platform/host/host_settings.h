// The host machine's settings, all from the environment, one variable each (see
// the README's table). Parsing is pure; checking that mapped directories exist
// is the host's start-up.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error_or.h"

namespace platform::host {

enum class VideoSetting : std::uint8_t { Auto, Colour, Monochrome };
enum class MouseSetting : std::uint8_t { Terminal, None, Serial };
enum class SerialProtocol : std::uint8_t { Microsoft, MouseSystems };

struct DriveSetting {
  std::string hostDirectory;                  // empty: the drive is not mapped
  std::optional<std::uint64_t> freeBytesCap;  // DOS_FREE_<L>
  std::optional<std::uint32_t> clusterBytes;  // DOS_CLUSTER_<L>: a power of two
};

struct HostSettings {
  std::array<DriveSetting, 26> drives;                        // DOS_DRIVE_A .. DOS_DRIVE_Z
  std::optional<std::string> defaultDirectory;                // DOS_CWD, a DOS path
  std::map<std::string, std::string> dosEnvironment;          // DOS_ENV_<NAME>, names upper case
  VideoSetting video = VideoSetting::Auto;                    // DOS_VIDEO
  MouseSetting mouse = MouseSetting::Terminal;                // DOS_MOUSE
  std::string serialDevice;                                   // DOS_MOUSE_DEVICE
  SerialProtocol serialProtocol = SerialProtocol::Microsoft;  // DOS_MOUSE_PROTOCOL
  std::optional<std::uint16_t> protocolMode = 3;  // DOS_MOUSE_MODE; none: query unsupported
  bool speaker = true;                            // DOS_SPEAKER
};

// Looks a host environment variable up; none when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view)>;

// Reads every setting. `names` lists the host environment's variable names, so
// that DOS_ENV_* can be found. The error is one line for standard error, about
// the first setting that can't be used.
ErrorOr<HostSettings, std::string> parseHostSettings(const EnvironmentLookup& lookup,
                                                     const std::vector<std::string>& names);

// The process's own environment.
ErrorOr<HostSettings, std::string> hostSettingsFromEnvironment();

}  // namespace platform::host
