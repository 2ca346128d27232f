#include "install/sysfiles/autoexec.h"

#include "install/records/install_settings.h"
#include "install/records/manifest.h"
#include "install/records/text.h"
#include "install/sysfiles/dos_path.h"
#include "install/sysfiles/system_file.h"
#include "platform/machine.h"

namespace install {

platform::Status updateAutoexec() {
  platform::DosServices& dos = platform::dosServices();
  const std::string_view directory = textOf(installSettings.dosDirectory);
  const std::string_view driver = textOf(manifest.dosDriver);
  const std::string head = autoexecHead(directory, driver, textOf(installSettings.portParameter));
  constexpr std::string_view File = AutoexecPath;

  platform::ErrorOr<std::unique_ptr<platform::TextReader>> opened = dos.openTextForReading(File);
  // Only a missing file is written afresh: one that is there but can't be read
  // (a directory under the name included) would lose the user's lines, so it
  // is left as it is, before anything changes.
  if (!opened && !isAbsence(opened.error())) return notInstalledError(File, opened.error());
  std::unique_ptr<platform::TextReader> old;
  if (opened) old = std::move(opened).value();
  const bool hadOld = old != nullptr;
  const platform::CodeStatus replaced = replaceSystemFile(
      dos, "C:", "AUTOEXEC.BAT", hadOld, [&](platform::TextWriter& writer) -> platform::CodeStatus {
        auto write = [&](std::string_view text) { return writer.write(text); };
        LineOutput output(write);
        output.newText(head);
        if (old) {
          platform::ErrorOr<std::unique_ptr<platform::TextReader>> behind =
              dos.openTextForReading(File);
          if (!behind) return behind.error().code();
          AutoexecScan autoexec(directory, driver);
          editLines(
              *old, *behind.value(), AutoexecLineWidth, output, autoexec.scan,
              [](const LineScan& scan) { return autoexecLineEdit(scan); },
              [] { return std::string(); });
          // Both files are closed before any name changes.
          old.reset();
        }
        return output.result();
      });
  if (!replaced) return notInstalledError(File, replaced.error());
  return {};
}

}  // namespace install
