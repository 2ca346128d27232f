// The screens a program shows for a script, as the headless machine draws
// them: the same program code as INSTALL.EXE or MOUSETST.EXE, the installer
// over the host's DOS on the drives the environment maps (DOS_DRIVE_<L>, as
// for the host build), video memory dumped at named checkpoints. The DOSBox
// suite compares DOSBox's screen with these cell for cell.
//
// Usage: expected_screens OUTPUT colour|mono install|mousetest STEP...
// A STEP is a key ("Enter", "Up", "Down", "F3", "BSpace", "Space", "Escape",
// or one character, typed as it stands), "mouse=X,Y,BUTTONS", the driver's
// next answer to function 3, or "@NAME", a checkpoint: the screen once the
// steps before it have been taken. "@end" is the screen the program leaves
// once it has ended (by returning: the installer's exit without INSTALL.INF
// writes no dump), as is a checkpoint it never reaches while it runs.
//
// The test program's driver answers the vendor query 0x67 as DOSBox's own
// does: it does not know it, and leaves AX as it was.
//
// OUTPUT gets, for each checkpoint, "screen NAME" and 25 lines of 80 cells,
// each cell four hex digits (character, then attribute); then "status N".
// The installer's standard output goes to this program's.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "install/flow/installer_main.h"
#include "mousetest/program_loop.h"
#include "platform/fake/headless_machine.h"
#include "platform/host/dos/host_dos.h"
#include "platform/host/host_settings.h"
#include "platform/machine.h"

namespace {

// Ticks from the last key to a checkpoint's dump: the installer takes a key
// on the tick after it arrives and draws at once, so the screen then stands;
// few enough to fall inside the run's pause of 1.5 s (27 ticks) with the
// full bar.
constexpr std::uint64_t SettleTicks = 5;

// The key names of the screens' scripts.
std::optional<std::uint16_t> keyWord(std::string_view name) {
  static const std::map<std::string_view, std::uint16_t> named = {
      {"Enter", platform::EnterKey},      {"Up", platform::UpKey},
      {"Down", platform::DownKey},        {"F3", platform::F3Key},
      {"BSpace", platform::BackspaceKey}, {"Space", platform::SpaceKey},
      {"Escape", platform::EscKey}};
  if (const auto found = named.find(name); found != named.end()) return found->second;
  if (name.size() == 1 && name[0] > ' ' && name[0] < 0x7F) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(name[0]));
  }
  return std::nullopt;
}

struct Dump {
  std::string name;
  std::string cells;  // 25 lines of 80 cells in hex
};

std::string cellsOf(platform::fake::HeadlessMachine& pc) {
  std::string text;
  char hex[5];
  for (int row = 1; row <= platform::ScreenRows; ++row) {
    for (int column = 1; column <= platform::ScreenColumns; ++column) {
      const platform::Cell cell = pc.video().cell(row, column);
      std::snprintf(hex, sizeof hex, "%02X%02X", cell.character, cell.attribute);
      text += hex;
    }
    text += '\n';
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const bool mousetest = argc >= 4 && std::strcmp(argv[3], "mousetest") == 0;
  if (argc < 4 || (std::strcmp(argv[2], "colour") != 0 && std::strcmp(argv[2], "mono") != 0) ||
      (!mousetest && std::strcmp(argv[3], "install") != 0)) {
    std::fprintf(stderr, "usage: expected_screens OUTPUT colour|mono install|mousetest STEP...\n");
    return 2;
  }
  const auto settings = platform::host::hostSettingsFromEnvironment();
  if (!settings) {
    std::fprintf(stderr, "expected_screens: %s\n", settings.error().c_str());
    return 2;
  }
  // Started from A:\ as INSTALL.EXE, as the suites start the installer.
  platform::host::HostDosOptions dosOptions;
  dosOptions.hostCurrentDirectory = settings.value().drives['A' - 'A'].hostDirectory;
  dosOptions.hostProgramFile = "/nonexistent/driverdisk/INSTALL.EXE";
  auto made = platform::host::makeHostDos(settings.value(), dosOptions);
  if (!made) {
    std::fprintf(stderr, "expected_screens: %s\n", made.error().c_str());
    return 2;
  }
  platform::fake::HeadlessOptions options;
  options.videoMode =
      std::strcmp(argv[2], "mono") == 0 ? platform::MonochromeTextMode : platform::ColourTextMode;
  options.dos = made.value().get();
  if (mousetest) options.protocolMode = {0x0067, 0};
  platform::fake::HeadlessMachine pc(options);
  const platform::MachineBinding binding(pc.machine());

  std::vector<Dump> dumps;
  for (int i = 4; i < argc; ++i) {
    const std::string_view step = argv[i];
    if (step.size() > 1 && step[0] == '@') {
      const std::size_t index = dumps.size();
      dumps.push_back({std::string(step.substr(1)), {}});
      if (step == "@end") continue;
      pc.thenAction([&pc, &dumps, index] { dumps[index].cells = cellsOf(pc); }, SettleTicks);
    } else if (const auto word = keyWord(step)) {
      pc.thenKey(*word);
    } else if (unsigned x = 0, y = 0, buttons = 0;
               std::sscanf(argv[i], "mouse=%u,%u,%u", &x, &y, &buttons) == 3) {
      pc.thenMouse({static_cast<std::uint16_t>(buttons), static_cast<std::uint16_t>(x),
                    static_cast<std::uint16_t>(y)});
    } else {
      std::fprintf(stderr, "expected_screens: no key %.*s\n", static_cast<int>(step.size()),
                   step.data());
      return 2;
    }
  }
  const int status = mousetest ? mousetest::mouseTestMain() : install::installerMain();
  std::fflush(stdout);
  const std::string after = cellsOf(pc);
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 2;
  }
  for (const Dump& dump : dumps) {
    std::fprintf(out, "screen %s\n%s", dump.name.c_str(),
                 (dump.cells.empty() ? after : dump.cells).c_str());
  }
  std::fprintf(out, "status %d\n", status);
  return std::fclose(out) == 0 ? 0 : 2;
}
