#include "install/sysfiles/windows_files.h"

#include "install/records/install_settings.h"
#include "install/records/manifest.h"
#include "install/records/text.h"
#include "install/sysfiles/dos_path.h"
#include "install/sysfiles/system_file.h"
#include "platform/machine.h"

namespace install {
namespace {

// Old file first: when it can't be read no ".new" file is made at all.
platform::Status rewrite(std::string_view directory, std::string_view name, int width,
                         bool missingIsDone, LineScan scan,
                         FunctionRef<LineEdit(const LineScan&)> editLine,
                         FunctionRef<std::string()> tail) {
  platform::DosServices& dos = platform::dosServices();
  const std::string file = joinedPath(directory, name);
  platform::ErrorOr<std::unique_ptr<platform::TextReader>> opened = dos.openTextForReading(file);
  if (!opened) {
    // Only a file that is not there at all is no failure; one DOS could not
    // open (a directory under the name, an I/O error) is.
    if (missingIsDone && isAbsence(opened.error())) return {};
    return notInstalledError(file, opened.error());
  }
  std::unique_ptr<platform::TextReader> old = std::move(opened).value();
  const platform::CodeStatus replaced = replaceSystemFile(
      dos, directory, name, true, [&](platform::TextWriter& writer) -> platform::CodeStatus {
        auto write = [&](std::string_view text) { return writer.write(text); };
        LineOutput output(write);
        platform::ErrorOr<std::unique_ptr<platform::TextReader>> behind =
            dos.openTextForReading(file);
        if (!behind) return behind.error().code();
        editLines(*old, *behind.value(), width, output, scan, editLine, tail);
        old.reset();  // both files are closed before any name changes
        return output.result();
      });
  if (!replaced) return notInstalledError(file, replaced.error());
  return {};
}

}  // namespace

std::string systemIniPath() {
  return joinedPath(textOf(installSettings.windowsDirectory), "SYSTEM.INI");
}

std::string setupInfPath() {
  return joinedPath(joinedPath(textOf(installSettings.windowsDirectory), "SYSTEM"), "SETUP.INF");
}

std::array<platform::Status, 2> updateWindowsFiles() {
  platform::Status systemIni = rewriteSystemIni();
  return {std::move(systemIni), rewriteSetupInf()};
}

platform::Status rewriteSystemIni() {
  const PortChoice port = installSettings.port;
  const std::string_view driverFile =
      port >= PortCom1 && port <= PortPs2 ? textOf(manifest.windowsDriver[port - 1]) : "";
  // Without a driver to name, "mouse.drv=" alone would leave Windows without
  // a mouse: nothing is rewritten.
  if (driverFile.empty()) return notInstalledError(systemIniPath());
  const SystemIniLines lines =
      systemIniLines(driverFile, portDescription(port, textOf(installSettings.portDigit)));
  // The Windows directory was accepted for its SYSTEM.INI: one that has gone
  // since leaves Windows without the driver.
  return rewrite(
      textOf(installSettings.windowsDirectory), "SYSTEM.INI", SystemIniLineWidth, false,
      systemIniScan(), [&](const LineScan& scan) { return systemIniLineEdit(scan, lines); },
      [] { return std::string(); });
}

platform::Status rewriteSetupInf() {
  SetupInfEditor editor(
      setupInfEntries({textOf(manifest.windowsDriver[0]), textOf(manifest.windowsDriver[1]),
                       textOf(manifest.windowsDriver[2])}));
  const std::string directory = joinedPath(textOf(installSettings.windowsDirectory), "SYSTEM");
  return rewrite(
      directory, "SETUP.INF", SetupInfLineWidth, true, setupInfScan(),
      [&](const LineScan& scan) { return editor.line(scan); }, [&] { return editor.end(); });
}

}  // namespace install
