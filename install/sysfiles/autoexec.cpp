#include "install/sysfiles/autoexec.h"

#include "install/records/install_settings.h"
#include "install/records/manifest.h"
#include "install/records/text.h"
#include "install/sysfiles/system_file.h"
#include "platform/machine.h"

namespace install {

bool updateAutoexec() {
  platform::DosServices& dos = platform::dos();
  const std::string_view directory = textOf(installSettings.dosDirectory);
  const std::string_view driver = textOf(manifest.dosDriver);
  const std::string head = autoexecHead(directory, driver, textOf(installSettings.portParameter));
  const SystemFileNames names{"c:\\autoexec.bat", "c:\\autoexec.new", "c:\\autoexec.bak"};

  std::unique_ptr<platform::TextReader> old = dos.openTextForReading(names.file);
  // Only a missing file is written afresh: one that is there but can't be read
  // would lose the user's lines, so it is left as it is.
  if (!old && dos.isRegularFile(names.file)) return false;
  return replaceSystemFile(dos, names, old != nullptr, [&](platform::TextWriter& writer) {
           LineOutput output([&](std::string_view text) { return writer.write(text); });
           output.newText(head);
           if (old) {
             editLines(
                 *old, AutoexecLineWidth, output,
                 [&](std::string_view line) { return autoexecLineEdit(line, directory, driver); },
                 [] { return std::string(); });
             old.reset();  // both files are closed before any name changes
           }
           return output.whole();
         }) == ReplaceResult::Replaced;
}

}  // namespace install
