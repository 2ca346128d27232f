/*
 * Builds one scratch DOS for the whole process and hands out its folders and services. The first
 * call of scratchDos() constructs the static Scratch, which makes the drives and then the DOS on
 * them. Later calls, and ScratchDos::dos(), reach the same object, so files one input leaves
 * behind are still there for the next.
 */
#include "fuzz/scratch_dos.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <system_error>

#include "platform/host/dos/host_dos.h"
#include "platform/host/dos/testing/temp_drives.h"

namespace fuzz {
namespace {

std::string scratchBase() {
  std::error_code error;
  if (std::filesystem::is_directory("/dev/shm", error) && access("/dev/shm", W_OK) == 0) {
    return "/dev/shm";
  }
  return {};
}

struct Scratch {
  // Declared before dos, so it is destroyed after it: the drives outlive the services working on
  // them.
  platform::host::testing::TempDrives drives{scratchBase()};
  ScratchDos paths;
  std::unique_ptr<platform::host::HostDos> dos;

  Scratch() {
    paths.driveA = drives.drive('A');
    paths.driveC = drives.drive('C');
    paths.root = paths.driveC.parent_path();
    drives.makeDirectory('C', "WINDOWS/SYSTEM");
    platform::host::HostDosOptions options;
    options.hostCurrentDirectory = paths.driveA.string();
    // No input may end the program: an end is a finding.
    options.exitProgram = [](int status) {
      std::fprintf(stderr, "the program ended with status %d\n", status);
      std::abort();
    };
    auto made = drives.makeDos(options);
    if (!made) {
      std::fprintf(stderr, "scratch DOS: %s\n", made.error().c_str());
      std::abort();
    }
    dos = std::move(made).value();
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
