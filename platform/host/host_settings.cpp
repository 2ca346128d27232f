/*
 * Turns environment variables into a HostSettings, or into one line of error.
 * hostSettingsFromEnvironment() collects the variable names and hands them, with a getenv()
 * lookup, to parseHostSettings(), which reads values through that lookup alone and so also works
 * on made-up variables. A bad value doesn't end the parse: the remaining settings are still read,
 * and the result is given up at the end. The mouse settings depend on order, since the mode answer
 * follows from the mouse and protocol read before it.
 */
#include "platform/host/host_settings.h"

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <vector>

#include "platform/ascii.h"
#include "platform/host/dos/free_space.h"

extern char** environ;

namespace platform::host {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  // tolower() is undefined for negative values other than EOF, and a plain char above 127 may be
  // negative, hence the cast to unsigned char.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Accepts plain decimal digits only. A sign, a blank or a 0x prefix fails, "12k" fails because
// parsing stops before the end, and a number above 64 bits comes back as a range error.
std::optional<std::uint64_t> parseCount(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

}  // namespace

ErrorOr<HostSettings, std::string> parseHostSettings(const EnvironmentLookup& lookup,
                                                     const std::vector<std::string>& names) {
  HostSettings s;
  std::string error;
  // Keeps the first message and drops later ones; it doesn't leave the function, so parsing goes
  // on after it.
  auto fail = [&error](std::string message) {
    if (error.empty()) error = std::move(message);
  };

  for (int i = 0; i < 26; ++i) {
    const char letter = static_cast<char>('A' + i);
    const std::string drive = std::string("DOS_DRIVE_") + letter;
    // An empty value counts as not set, so the drive stays unmapped.
    if (auto dir = lookup(drive); dir && !dir->empty()) s.drives[i].hostDirectory = *dir;
    const std::string free = std::string("DOS_FREE_") + letter;
    if (auto cap = lookup(free)) {
      // 0 is a valid cap, but an empty value is an error here, since parseCount() finds no digits
      // in it.
      s.drives[i].freeBytesCap = parseCount(*cap);
      if (!s.drives[i].freeBytesCap) fail(free + " must be a count of bytes, not \"" + *cap + "\"");
    }
    const std::string cluster = std::string("DOS_CLUSTER_") + letter;
    if (auto size = lookup(cluster)) {
      const std::optional<std::uint64_t> bytes = parseCount(*size);
      // A power of two has a single bit set, so clearing its lowest set bit leaves nothing: 512 &
      // 511 is 0, while 6 & 5 is 4. Zero would pass that test and is ruled out first.
      if (bytes && *bytes != 0 && *bytes <= MaxClusterBytes && (*bytes & (*bytes - 1)) == 0) {
        s.drives[i].clusterBytes = static_cast<std::uint32_t>(*bytes);
      } else {
        fail(cluster + " must be a power of two of bytes up to " + std::to_string(MaxClusterBytes) +
             ", not \"" + *size + "\"");
      }
    }
  }
  if (auto cwd = lookup("DOS_CWD"); cwd && !cwd->empty()) s.defaultDirectory = *cwd;

  constexpr std::string_view envPrefix = "DOS_ENV_";
  for (const std::string& name : names) {
    // A variable named just DOS_ENV_ would give an empty DOS name and is skipped. Names that
    // differ only in case end up as one entry, and the later one in `names` wins.
    if (name.size() > envPrefix.size() && name.starts_with(envPrefix)) {
      if (auto value = lookup(name))
        s.dosEnvironment[upperAscii(name.substr(envPrefix.size()))] = *value;
    }
  }
  // Filled in after the loop so that the user's values come first; one set to an empty string
  // counts as present and stays empty.
  if (!s.dosEnvironment.contains("PATH")) s.dosEnvironment["PATH"] = "C:\\WINDOWS;C:\\DOS";
  if (!s.dosEnvironment.contains("COMSPEC")) s.dosEnvironment["COMSPEC"] = "C:\\COMMAND.COM";

  if (auto video = lookup("DOS_VIDEO")) {
    const std::string v = lower(*video);
    if (v == "auto" || v.empty())
      s.video = VideoSetting::Auto;
    else if (v == "colour" || v == "color")
      s.video = VideoSetting::Colour;
    else if (v == "mono" || v == "monochrome")
      s.video = VideoSetting::Monochrome;
    else
      fail("DOS_VIDEO must be auto, colour or mono, not \"" + *video + "\"");
  }
  if (auto mouse = lookup("DOS_MOUSE")) {
    const std::string v = lower(*mouse);
    if (v == "terminal" || v.empty())
      s.mouse = MouseSetting::Terminal;
    else if (v == "none")
      s.mouse = MouseSetting::None;
    else if (v == "serial")
      s.mouse = MouseSetting::Serial;
    else
      fail("DOS_MOUSE must be terminal, none or serial, not \"" + *mouse + "\"");
  }
  if (auto device = lookup("DOS_MOUSE_DEVICE")) s.serialDevice = *device;
  // Asked only once both variables are read, and only for a serial mouse; otherwise the device
  // name may be missing.
  if (s.mouse == MouseSetting::Serial && s.serialDevice.empty()) {
    fail("DOS_MOUSE=serial needs DOS_MOUSE_DEVICE, the mouse's serial device");
  }
  if (auto protocol = lookup("DOS_MOUSE_PROTOCOL")) {
    const std::string v = lower(*protocol);
    if (v == "microsoft" || v == "ms" || v.empty())
      s.serialProtocol = SerialProtocol::Microsoft;
    else if (v == "mousesystems" || v == "msc")
      s.serialProtocol = SerialProtocol::MouseSystems;
    else
      fail("DOS_MOUSE_PROTOCOL must be microsoft or mousesystems, not \"" + *protocol + "\"");
  }
  // A serial mouse answers with its protocol's mode, other choices keep the default 3. This has to
  // come before DOS_MOUSE_MODE, which overrides it.
  if (s.mouse == MouseSetting::Serial) {
    s.protocolMode = s.serialProtocol == SerialProtocol::Microsoft ? 2 : 3;
  }
  if (auto mode = lookup("DOS_MOUSE_MODE")) {
    if (lower(*mode) == "unsupported") {
      s.protocolMode.reset();
    } else if (auto value = parseCount(*mode); value && *value <= 0xFFFF) {
      // The range is tested before narrowing, so 65536 is refused instead of turning into 0.
      s.protocolMode = static_cast<std::uint16_t>(*value);
    } else {
      fail("DOS_MOUSE_MODE must be a number 0-65535 or unsupported, not \"" + *mode + "\"");
    }
  }
  if (auto speaker = lookup("DOS_SPEAKER")) {
    const std::string v = lower(*speaker);
    if (v == "on" || v == "1" || v.empty())
      s.speaker = true;
    else if (v == "off" || v == "0")
      s.speaker = false;
    else
      fail("DOS_SPEAKER must be on or off, not \"" + *speaker + "\"");
  }
  if (!error.empty()) return Failure{std::move(error)};
  return s;
}

ErrorOr<HostSettings, std::string> hostSettingsFromEnvironment() {
  std::vector<std::string> names;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view pair(*entry);
    // For an entry without '=', find() gives npos and the whole entry is taken as the name.
    names.emplace_back(pair.substr(0, pair.find('=')));
  }
  return parseHostSettings(
      [](std::string_view name) -> std::optional<std::string> {
        // getenv() needs a terminated string, which a string_view doesn't promise, hence the
        // temporary copy.
        const char* value = std::getenv(std::string(name).c_str());
        if (value == nullptr) return std::nullopt;
        return std::string(value);
      },
      names);
}

}  // namespace platform::host
