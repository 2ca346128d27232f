// Old SYSTEM.INI bytes through the Windows driver rewrite, on a scratch drive C.
// The first byte picks the port.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/system_file_check.h"
#include "install/records/install_settings.h"
#include "install/records/manifest.h"
#include "install/records/text.h"
#include "install/sysfiles/windows_files.h"

namespace {

bool contains(std::string_view line, std::string_view part) {
  return line.find(part) != std::string_view::npos;
}

fuzz::Expectation expectSystemIni(const fuzz::Lines& old) {
  using install::installSettings;
  const int port = installSettings.port;
  // chooseSettings keeps port within 1 to 3, so the index is 0 to 2; port 2 takes slot 1,
  // TALVSER2.DRV.
  const std::string driver(install::textOf(install::manifest.windowsDriver[port - 1]));
  const std::string description =
      port == install::PortPs2
          ? std::string("TALVORN install on PS2 Port")
          : "TALVORN install on COM" + std::string(install::textOf(installSettings.portDigit));
  fuzz::Expectation e;
  int boot = 0, bootDescription = 0;
  for (const std::string& line : old) {
    // The match is case-sensitive: MOUSE.DRV=X stays, as does a line starting with ';', while
    // mouse.drv anywhere in another line drops it.
    if (!contains(line, "mouse.drv") || line.starts_with(';')) e.kept.push_back(line);
    // The closing bracket keeps [boot.description] from matching here. Headers count wherever they
    // stand in a line, even in one that was dropped above.
    if (contains(line, "[boot]")) {
      ++boot;
    } else if (contains(line, "[boot.description]")) {
      ++bootDescription;
    }
  }
  // One new line per header seen: two [boot] lines and no [boot.description] expect the driver
  // line twice and the description line zero times.
  e.added.push_back({"mouse.drv=" + driver, boot});
  e.added.push_back({"mouse.drv=" + description, bootDescription});
  return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  fuzz::chooseSettings(data[0]);
  const fuzz::SystemFileCase c{"C:\\WINDOWS\\SYSTEM.INI", "WINDOWS/SYSTEM.INI",
                               "WINDOWS/SYSTEM.BAK",      "WINDOWS/SYSTEM.NEW",
                               expectSystemIni,           install::rewriteSystemIni};
  fuzz::runSystemFileCase(c, {reinterpret_cast<const char*>(data + 1), size - 1});
  return 0;
}
