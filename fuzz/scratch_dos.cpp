#include "fuzz/scratch_dos.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <system_error>

#include "platform/host/dos/host_dos.h"

namespace fuzz {
namespace {

std::filesystem::path scratchBase() {
  std::error_code error;
  if (std::filesystem::is_directory("/dev/shm", error) && access("/dev/shm", W_OK) == 0) {
    return "/dev/shm";
  }
  return std::filesystem::temp_directory_path();
}

struct Scratch {
  ScratchDos paths;
  std::unique_ptr<platform::host::HostDos> dos;

  Scratch() {
    std::string pattern = (scratchBase() / "driverdisk-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    paths.root = pattern;
    paths.driveA = paths.root / "a";
    paths.driveC = paths.root / "c";
    std::filesystem::create_directories(paths.driveA);
    std::filesystem::create_directories(paths.driveC / "WINDOWS" / "SYSTEM");

    platform::host::HostSettings settings;
    settings.drives[0].hostDirectory = paths.driveA.string();
    settings.drives[2].hostDirectory = paths.driveC.string();
    platform::host::HostDosOptions options;
    options.hostCurrentDirectory = paths.driveA.string();
    // No input may end the program: an end is a finding.
    options.exitProgram = [](int status) {
      std::fprintf(stderr, "the program ended with status %d\n", status);
      std::abort();
    };
    platform::host::HostDosResult made = platform::host::makeHostDos(settings, options);
    if (!made.dos) {
      std::fprintf(stderr, "scratch DOS: %s\n", made.error.c_str());
      std::abort();
    }
    dos = std::move(made.dos);
  }
  ~Scratch() {
    dos.reset();
    std::error_code ignored;
    std::filesystem::remove_all(paths.root, ignored);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
};

Scratch& scratch() {
  static Scratch made;
  return made;
}

}  // namespace

platform::DosServices& ScratchDos::dos() { return *scratch().dos; }

ScratchDos& scratchDos() { return scratch().paths; }

}  // namespace fuzz
