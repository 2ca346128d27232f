#include "install/sysfiles/windows_files.h"

#include "install/records/install_settings.h"
#include "install/records/manifest.h"
#include "install/records/text.h"
#include "install/sysfiles/system_file.h"
#include "platform/machine.h"

namespace install {
namespace {

// Old file first: when it can't be read no ".new" file is made at all.
bool rewrite(const SystemFileNames& names, int width, bool missingIsDone,
             const std::function<LineEdit(std::string_view)>& editLine,
             const std::function<std::string()>& tail) {
  platform::DosServices& dos = platform::dos();
  std::unique_ptr<platform::TextReader> old = dos.openTextForReading(names.file);
  if (!old) return missingIsDone && !dos.isRegularFile(names.file);
  return replaceSystemFile(dos, names, true, [&](platform::TextWriter& writer) {
           LineOutput output([&](std::string_view text) { return writer.write(text); });
           editLines(*old, width, output, editLine, tail);
           old.reset();  // both files are closed before any name changes
           return output.whole();
         }) == ReplaceResult::Replaced;
}

}  // namespace

bool updateWindowsFiles() {
  const bool systemIni = rewriteSystemIni();
  const bool setupInf = rewriteSetupInf();
  return systemIni && setupInf;
}

bool rewriteSystemIni() {
  const PortChoice port = installSettings.port;
  // Without a chosen port there is no driver to name.
  if (port < PortCom1 || port > PortPs2) return false;
  const SystemIniLines lines =
      systemIniLines(textOf(manifest.windowsDriver[port - 1]),
                     portDescription(port, textOf(installSettings.portDigit)));
  // The Windows directory was accepted for its SYSTEM.INI: one that has gone
  // since leaves Windows without the driver.
  return rewrite(
      systemFileNames(textOf(installSettings.windowsDirectory), "system", ".ini"),
      SystemIniLineWidth, false,
      [&](std::string_view line) { return systemIniLineEdit(line, lines); },
      [] { return std::string(); });
}

bool rewriteSetupInf() {
  SetupInfEditor editor(
      setupInfEntries({textOf(manifest.windowsDriver[0]), textOf(manifest.windowsDriver[1]),
                       textOf(manifest.windowsDriver[2])}));
  std::string directory(textOf(installSettings.windowsDirectory));
  directory += "\\system";
  return rewrite(
      systemFileNames(directory, "setup", ".inf"), SetupInfLineWidth, true,
      [&](std::string_view line) { return editor.line(line); }, [&] { return editor.end(); });
}

}  // namespace install
