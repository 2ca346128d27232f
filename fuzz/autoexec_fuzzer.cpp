// Old AUTOEXEC.BAT bytes through the boot-file rewrite, on a scratch drive C.
// The first byte picks the port and whether the manifest names a DOS driver.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/system_file_check.h"
#include "install/records/install_settings.h"
#include "install/records/manifest.h"
#include "install/records/text.h"
#include "install/sysfiles/autoexec.h"
#include "platform/ascii.h"

namespace {

// Works out which old lines must survive and which new ones must appear, from the same settings
// and manifest that chooseSettings filled, so that call has to come first.
fuzz::Expectation expectAutoexec(const fuzz::Lines& old) {
  using install::textOf;
  const std::string directory(textOf(install::installSettings.dosDirectory));
  const std::string driver(textOf(install::manifest.dosDriver));
  fuzz::Expectation e;
  for (const std::string& line : old) {
    // Only the line is folded, so directory and driver must already be in upper case to be found.
    const std::string folded = platform::upperAscii(line);
    const bool namesDirectory = folded.find(directory) != std::string::npos;
    // The empty test guards the search: find of an empty string succeeds at position 0, so without
    // a driver name each old line would count as naming it and be expected to vanish.
    const bool namesDriver = !driver.empty() && folded.find(driver) != std::string::npos;
    if (!namesDirectory && !namesDriver) e.kept.push_back(line);
  }
  e.added.push_back({"SET PATH=" + directory + ";%PATH%"});
  if (!driver.empty()) {
    e.added.push_back(
        {directory + "\\" + driver + std::string(textOf(install::installSettings.portParameter))});
  }
  return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  fuzz::chooseSettings(data[0]);
  const fuzz::SystemFileCase c{"C:\\AUTOEXEC.BAT", "AUTOEXEC.BAT", "AUTOEXEC.BAK",
                               "AUTOEXEC.NEW",     expectAutoexec, install::updateAutoexec};
  fuzz::runSystemFileCase(c, {reinterpret_cast<const char*>(data + 1), size - 1});
  return 0;
}
