// The boot batch file: the DOS directory on the search path and the DOS driver
// started with its port parameter, ahead of the old lines that name neither.
#pragma once

namespace install {

// Rewrites "c:\autoexec.bat" from `installSettings` and `manifest`, keeping the
// previous file as "c:\autoexec.bak". Shows nothing; true when the new text
// stands, false when it does not (the old file then stays as it was).
bool updateAutoexec();

}  // namespace install
