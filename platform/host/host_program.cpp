#include "platform/host/host_program.h"

#ifndef DRIVERDISK_VERSION
#define DRIVERDISK_VERSION "0.0"
#endif
#ifndef DRIVERDISK_DOC_DIR
#define DRIVERDISK_DOC_DIR "share/doc/driverdisk"
#endif

namespace platform::host {

CommandLineRequest commandLineRequest(int argc, const char* const* argv) {
  CommandLineRequest request = CommandLineRequest::Run;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument(argv[i]);
    if (argument == "--help") return CommandLineRequest::Help;
    if (argument == "--version") request = CommandLineRequest::Version;
  }
  return request;
}

std::string usageText(const HostProgram& program) {
  std::string text = "Usage: " + std::string(program.name) + " [--help | --version]\n";
  text += program.purpose;
  text +=
      "\n\n"
      "It runs on a DOS PC made of host directories, set up from the environment:\n"
      "  DOS_DRIVE_<L>=DIR      host directory of DOS drive L (A-Z)\n"
      "  DOS_FREE_<L>=BYTES     the most free bytes drive L reports\n"
      "  DOS_CWD=PATH           the DOS current directory, e.g. A:\\\n"
      "  DOS_ENV_<NAME>=TEXT    DOS environment variable NAME (PATH, COMSPEC)\n"
      "  DOS_VIDEO=auto|colour|mono\n"
      "  DOS_MOUSE=terminal|none|serial, DOS_MOUSE_DEVICE=PATH,\n"
      "    DOS_MOUSE_PROTOCOL=microsoft|mousesystems, DOS_MOUSE_MODE=N|unsupported\n"
      "  DOS_SPEAKER=on|off\n"
      "  ESCDELAY=MS            how long a lone Esc waits (1-1000, default 25)\n"
      "Keys are the PC's; Ctrl-C is Ctrl-Break.\n"
      "\n"
      "  --help     show this help and exit\n"
      "  --version  show the version and exit\n"
      "\n"
      "More in driverdisk(1) and README.md (" DRIVERDISK_DOC_DIR ").\n";
  return text;
}

std::string versionText(const HostProgram& program) {
  return std::string(program.name) + " (driverdisk) " DRIVERDISK_VERSION "\n";
}

}  // namespace platform::host
