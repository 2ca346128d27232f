// The whole installation run of a full manifest (10 DOS and 10 Windows files)
// on real files through the host DOS, on the headless machine, whose virtual
// clock lets the run's fixed 1.5 s pause pass without waiting: what remains is
// the run's own work (AUTOEXEC.BAT, SYSTEM.INI and SETUP.INF rewritten, 20
// copies, 23 redraws of the bar). The files lie in a fresh folder under the
// system's temporary directory.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "install/events/event_ring.h"
#include "install/flow/installation_run.h"
#include "install/records/install_settings.h"
#include "install/records/manifest.h"
#include "install/records/text.h"
#include "install/textui/screen.h"
#include "platform/fake/headless_machine.h"
#include "platform/host/dos/host_dos.h"
#include "platform/machine.h"

namespace {

namespace fs = std::filesystem;

// The folders are made first because an ofstream creates none, and binary mode keeps each \r\n as
// written on any host.
void writeFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// A driver disk of 20 files of 1 to 20 KiB and a C: with Windows.
fs::path layOut() {
  std::random_device random;
  const fs::path root = fs::temp_directory_path() / ("flow-bench-" + std::to_string(random()));
  for (int i = 0; i < 20; ++i) {
    // FILE0.DRV is 1024 bytes of 'A' and FILE19.DRV 20480 bytes of 'T', 210 KiB in all.
    writeFile(root / "a" / ("FILE" + std::to_string(i) + ".DRV"),
              std::string(static_cast<std::size_t>(1024 * (i + 1)), static_cast<char>('A' + i)));
  }
  std::string autoexec = "@ECHO OFF\r\nPROMPT $P$G\r\nPATH C:\\WINDOWS;C:\\DOS\r\n";
  std::string systemIni = "[boot]\r\nmouse.drv=mouse.drv\r\n";
  for (int i = 0; i < 60; ++i) systemIni += "key" + std::to_string(i) + "=value\r\n";
  systemIni += "[boot.description]\r\nmouse.drv=Standard\r\n";
  writeFile(root / "c" / "AUTOEXEC.BAT", autoexec);
  writeFile(root / "c" / "WINDOWS" / "SYSTEM.INI", systemIni);
  writeFile(root / "c" / "WINDOWS" / "SYSTEM" / "SETUP.INF",
            "[pointing.device]\r\nps2 = 1:mouse.drv, \"PS/2\", x:*vmd\r\n[next]\r\n");
  // The DOS target that fillRecords names; the dialogs that ask for it do not run here.
  fs::create_directories(root / "c" / "TALVORN");
  return root;
}

// Fills the global records that the dialogs and the manifest reader otherwise provide.
// driverRefusal needs a DOS driver and, for COM2, a name in windowsDriver[1]; without them the run
// ends before its first step.
void fillRecords() {
  using namespace install;
  storeText(installSettings.sourceDirectory, "A:");
  storeText(installSettings.dosDirectory, "C:\\TALVORN");
  storeText(installSettings.windowsDirectory, "C:\\WINDOWS");
  installSettings.port = PortCom2;
  storeText(installSettings.portDigit, "2");
  installSettings.forWindows = 1;
  for (int i = 0; i < 10; ++i) {
    storeText(manifest.dosFiles[static_cast<std::size_t>(i)], "FILE" + std::to_string(i) + ".DRV");
    storeText(manifest.windowsFiles[static_cast<std::size_t>(i)],
              "FILE" + std::to_string(i + 10) + ".DRV");
  }
  // With 20 files the step is 90 / 20 = 4, so the bar goes 5, 10, 14 and on to 90, then 100.
  manifest.dosFileCount = 10;
  manifest.windowsFileCount = 10;
  storeText(manifest.dosDriver, "FILE0.DRV");
  storeText(manifest.windowsDriver[0], "FILE10.DRV");
  storeText(manifest.windowsDriver[1], "FILE11.DRV");
  storeText(manifest.windowsDriver[2], "FILE12.DRV");
}

void BM_RunInstallationOfTwentyFiles(benchmark::State& state) {
  const fs::path root = layOut();
  platform::host::HostSettings settings;
  // Index 0 is drive A: and index 2 is C:, matching the paths in fillRecords.
  settings.drives[0].hostDirectory = (root / "a").string();
  settings.drives[2].hostDirectory = (root / "c").string();
  platform::host::HostDosOptions options;
  options.hostCurrentDirectory = (root / "a").string();
  auto made = platform::host::makeHostDos(settings, options);
  if (!made) {
    state.SkipWithError(made.error().c_str());
    return;
  }
  platform::fake::HeadlessOptions headless;
  // A borrowed pointer: `made` keeps ownership and is declared before `pc`, so it outlives the
  // machine.
  headless.dos = made.value().get();
  platform::fake::HeadlessMachine pc(headless);
  {
    // Bound before the calls below, which take no machine argument.
    const platform::MachineBinding binding(pc.machine());
    fillRecords();
    install::initScreen();
    const install::ScopedEventHooks hooks;
    std::uint64_t virtual_us = 0;
    // The files are laid out once, outside the timed loop, so from the second pass on the run
    // meets boot files and copies that an earlier pass left.
    for (auto _ : state) {
      // Cleared so that the check below can't pass on an earlier run's 1.
      install::installSettings.completed = 0;
      const std::uint64_t start_us = pc.now_us();
      install::runInstallation();
      virtual_us += pc.now_us() - start_us;
      if (install::installSettings.completed != 1) state.SkipWithError("the run did not complete");
    }
    // Mean virtual time of one run: 15,000,000 us over 10 runs would read 1500 ms.
    state.counters["virtual_ms"] = benchmark::Counter(static_cast<double>(virtual_us) / 1000.0 /
                                                      static_cast<double>(state.iterations()));
  }
  std::error_code ignored;
  // The overload with an error code doesn't throw when the folder can't be deleted.
  fs::remove_all(root, ignored);
}
// Wall time also counts the waits for the disk, which CPU time would leave out.
BENCHMARK(BM_RunInstallationOfTwentyFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
