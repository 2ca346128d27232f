// The Windows files that name the mouse driver: SYSTEM.INI in the Windows
// directory and SETUP.INF in its SYSTEM directory.
#pragma once

namespace install {

// Each returns true when it did its job, false when the file kept its old text.

// rewriteSystemIni, then rewriteSetupInf whatever became of the first.
bool updateWindowsFiles();

// Points the mouse.drv keys of [boot] and [boot.description] at the driver of
// the chosen port; the previous file stays as "system.bak".
bool rewriteSystemIni();

// Lists the driver under [pointing.device] once for each port; the previous
// file stays as "setup.bak". A Windows without SETUP.INF has nothing to list
// the driver in: that is no failure.
bool rewriteSetupInf();

}  // namespace install
