// The file work on real files: a large copy, and the rewrites of large
// SYSTEM.INI and SETUP.INF files. The files come from scripts/bench-sysfiles.sh,
// which also times the host's own tools on them; SYSFILES_BENCH_DIR names the
// folder that holds the two drive directories "a" (the installer's disk) and
// "c".
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "install/records/install_settings.h"
#include "install/records/manifest.h"
#include "install/sysfiles/file_copy.h"
#include "install/sysfiles/windows_files.h"
#include "platform/host/dos/host_dos.h"
#include "platform/machine.h"

namespace {

// Cuts a value longer than N - 1 characters instead of refusing it, so the last byte stays NUL:
// the two-byte port digit holds "1" and its NUL.
template <std::size_t N>
void storeTextTo(std::array<char, N>& slot, std::string_view value) {
  slot.fill('\0');
  value.copy(slot.data(), std::min(value.size(), N - 1));
}

// The directories carry no trailing backslash, because joinedPath adds one: "A:" and "BIG.BIN"
// give A:\BIG.BIN.
void setUpRecords() {
  storeTextTo(install::installSettings.sourceDirectory, "A:");
  storeTextTo(install::installSettings.windowsDirectory, "C:\\WINDOWS");
  install::installSettings.port = install::PortCom1;
  storeTextTo(install::installSettings.portDigit, "1");
  // The index is PortChoice - 1, so PortCom1 selects entry 0.
  storeTextTo(install::manifest.windowsDriver[0], "TALV1.DRV");
  storeTextTo(install::manifest.windowsDriver[1], "TALV2.DRV");
  storeTextTo(install::manifest.windowsDriver[2], "TALVP.DRV");
}

// The bytes per pass are the registered argument, not a measured size, so it has to equal the size
// of BIG.BIN for the rate to be true.
void BM_CopyFileKeepingTime(benchmark::State& state) {
  for (auto _ : state) (void)install::copyFileKeepingTime("C:\\TALVORN", "BIG.BIN");
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

// Nothing restores the file between passes, so a later pass starts from what the one before left.
void BM_RewriteSystemIni(benchmark::State& state) {
  for (auto _ : state) (void)install::rewriteSystemIni();
}

void BM_RewriteSetupInf(benchmark::State& state) {
  for (auto _ : state) (void)install::rewriteSetupInf();
}

}  // namespace

int main(int argc, char** argv) {
  const char* folder = std::getenv("SYSFILES_BENCH_DIR");
  if (folder == nullptr) {
    std::fputs("SYSFILES_BENCH_DIR is not set: run scripts/bench-sysfiles.sh\n", stderr);
    return 2;
  }
  platform::host::HostSettings settings;
  // Drives count from A: index 0 is A, index 2 is C.
  settings.drives[0].hostDirectory = std::string(folder) + "/a";
  settings.drives[2].hostDirectory = std::string(folder) + "/c";
  settings.defaultDirectory = "C:\\";
  auto made = platform::host::makeHostDos(settings, {});
  if (!made) {
    std::fprintf(stderr, "%s\n", made.error().c_str());
    return 2;
  }
  platform::Machine machine;
  // The machine only borrows this pointer; `made` owns the services and, declared earlier,
  // outlives both the machine and the binding.
  machine.dos = made.value().get();
  platform::MachineBinding binding(machine);
  setUpRecords();

  const char* bigBytes = std::getenv("SYSFILES_BENCH_COPY_BYTES");
  // Unset, the size is taken as 10 MiB, 10485760 bytes; it reaches the copy benchmark as range(0).
  const long long copyBytes = bigBytes ? std::atoll(bigBytes) : 10 * 1024 * 1024;
  benchmark::RegisterBenchmark("copyFileKeepingTime", BM_CopyFileKeepingTime)->Arg(copyBytes);
  benchmark::RegisterBenchmark("rewriteSystemIni", BM_RewriteSystemIni);
  benchmark::RegisterBenchmark("rewriteSetupInf", BM_RewriteSetupInf);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
