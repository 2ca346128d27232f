// The installer's entry on DOS: the real PC runs the installer's main routine.
// INSTALL /? says which release it is and nothing else, as the host build's
// --version does; any other command line is ignored, as on the host.
#include "install/flow/installer_main.h"
#include "platform/dos/dos_machine.h"
#include "platform/dos/runtime/dos_calls.h"
#include "platform/dos/runtime/runtime.h"

namespace {

// The PSP's command tail is " /?" and a CR, as DOS's shell hands it over.
bool asksForVersion() {
  const std::uint16_t psp = platform::dos::pspSegment();
  return platform::dos::peekByte(psp, 0x80) == 3 &&
         platform::dos::peekWord(psp, 0x82) == ('?' << 8 | '/');
}

}  // namespace

int main() {
  if (asksForVersion()) {
    static constexpr char text[] = "INSTALL " DRIVERDISK_VERSION
                                   ": installs the TALVORN mouse driver from this disk.\r\n"
                                   "It takes no options: run INSTALL and answer its questions.\r\n";
    bool failed = false;
    platform::dos::writeHandle(platform::dos::StandardOutput, text, sizeof text - 1, failed);
    return failed ? 2 : 0;
  }
  return platform::dos::runOnDosMachine(&install::installerMain, "INSTALL.EXE");
}
