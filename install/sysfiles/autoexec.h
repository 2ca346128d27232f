// The boot batch file: the DOS directory on the search path and the DOS driver
// started with its port parameter, ahead of the old lines that name neither.
#pragma once

namespace install {

// Rewrites "c:\autoexec.bat" from `installSettings` and `manifest`, keeping the
// previous file as "c:\autoexec.bak". Shows nothing; a failure leaves the old
// file as it was.
void updateAutoexec();

}  // namespace install
