// The Windows files that name the mouse driver: SYSTEM.INI in the Windows
// directory and SETUP.INF in its SYSTEM directory.
#pragma once

namespace install {

// rewriteSystemIni, then rewriteSetupInf whatever became of the first.
void updateWindowsFiles();

// Points the mouse.drv keys of [boot] and [boot.description] at the driver of
// the chosen port; the previous file stays as "system.bak".
void rewriteSystemIni();

// Lists the driver under [pointing.device] once for each port; the previous
// file stays as "setup.bak".
void rewriteSetupInf();

}  // namespace install
