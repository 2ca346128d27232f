/*
 * Edits the two Windows files line by line through rewriteLines, which gets a directory, a file
 * name, a scan that looks for the texts of interest, a callback that decides on each line, and one
 * that gives the text to add at the end. The driver names, the port and the directory come from
 * the global installSettings and manifest, which must be filled before a call. SYSTEM.INI gets the
 * driver of the chosen port, SETUP.INF those of all ports.
 */
#include "install/sysfiles/windows_files.h"

#include "install/records/install_settings.h"
#include "install/records/manifest.h"
#include "install/records/text.h"
#include "install/sysfiles/dos_path.h"
#include "install/sysfiles/system_file.h"
#include "platform/machine.h"

namespace install {

PathText systemIniPath() {
  return joinedPath(textOf(installSettings.windowsDirectory), "SYSTEM.INI");
}

PathText setupInfPath() {
  // Joined in two steps: "C:\WINDOWS" gives "C:\WINDOWS\SYSTEM" and then
  // "C:\WINDOWS\SYSTEM\SETUP.INF".
  return joinedPath(joinedPath(textOf(installSettings.windowsDirectory), "SYSTEM"), "SETUP.INF");
}

std::array<platform::Status, 2> updateWindowsFiles() {
  platform::Status systemIni = rewriteSystemIni();
  return {std::move(systemIni), rewriteSetupInf()};
}

platform::Status rewriteSystemIni() {
  const PortChoice port = installSettings.port;
  // The range is tested before port - 1 is used as an index: PortCom1 is 1 and takes entry 0. A
  // port outside the range and an empty manifest entry both end as an empty name.
  const std::string_view driverFile =
      port >= PortCom1 && port <= PortPs2 ? textOf(manifest.windowsDriver[port - 1]) : "";
  // Without a driver to name, "mouse.drv=" alone would leave Windows without
  // a mouse: nothing is rewritten.
  if (driverFile.empty()) return notInstalledError(systemIniPath());
  const SystemIniLines lines =
      systemIniLines(driverFile, portDescription(port, textOf(installSettings.portDigit)));
  // The Windows directory was accepted for its SYSTEM.INI: one that has gone
  // since leaves Windows without the driver.
  LineScan fileScan = systemIniScan();
  // Each SYSTEM.INI line is decided from its own scan, so nothing is pending at the end of the
  // file and the last callback adds no text.
  return rewriteLines(
      platform::dosServices(), textOf(installSettings.windowsDirectory), "SYSTEM.INI",
      SystemIniLineWidth, MissingFile::Fails, {}, fileScan,
      [&](const LineScan& scan) { return systemIniLineEdit(scan, lines); },
      [] { return std::string(); });
}

platform::Status rewriteSetupInf() {
  // The editor carries state from line to line, as the entries wait until the comments under the
  // header are past. It is made anew for each run, and end() supplies the entries when the file
  // stops before another line follows.
  SetupInfEditor editor(
      setupInfEntries({textOf(manifest.windowsDriver[0]), textOf(manifest.windowsDriver[1]),
                       textOf(manifest.windowsDriver[2])}));
  const PathText directory = joinedPath(textOf(installSettings.windowsDirectory), "SYSTEM");
  LineScan fileScan = setupInfScan();
  return rewriteLines(
      platform::dosServices(), directory, "SETUP.INF", SetupInfLineWidth, MissingFile::Done, {},
      fileScan, [&](const LineScan& scan) { return editor.line(scan); },
      [&] { return editor.end(); });
}

}  // namespace install
