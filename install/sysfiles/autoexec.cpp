/*
 * Rewrites the boot batch file in one call: the shared records give the directory, driver and port
 * parameter, the new head lines and the scan of the old ones are built from them, and rewriteLines
 * takes both.
 */
#include "install/sysfiles/autoexec.h"

#include "install/records/install_settings.h"
#include "install/records/manifest.h"
#include "install/records/text.h"
#include "install/sysfiles/dos_path.h"
#include "install/sysfiles/system_file.h"
#include "platform/machine.h"

namespace install {

platform::Status updateAutoexec() {
  const std::string_view directory = textOf(installSettings.dosDirectory);
  const std::string_view driver = textOf(manifest.dosDriver);
  const std::string head = autoexecHead(directory, driver, textOf(installSettings.portParameter));
  // Takes the same directory and driver as the head, so old lines are judged by the names the new
  // ones carry.
  AutoexecScan autoexec(directory, driver);
  // A missing AUTOEXEC.BAT is written afresh, the driver's lines alone.
  return rewriteLines(
      platform::dosServices(), "C:", "AUTOEXEC.BAT", AutoexecLineWidth, MissingFile::Written, head,
      autoexec.scan, [](const LineScan& scan) { return autoexecLineEdit(scan); },
      [] { return std::string(); });
}

}  // namespace install
