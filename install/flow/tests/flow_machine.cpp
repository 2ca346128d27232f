#include "install/flow/tests/flow_machine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "install/events/event_ring.h"
#include "install/textui/screen.h"

namespace install::testing {

TempDrives::TempDrives() {
  std::random_device random;
  root_ = std::filesystem::temp_directory_path() /
          ("flow-test-" + std::to_string(random()) + "-" + std::to_string(random()));
  std::filesystem::create_directories(root_);
  installSettings = InstallSettings{};
  manifest = Manifest{};
}

TempDrives::~TempDrives() {
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

std::filesystem::path TempDrives::drive(char letter) {
  const std::filesystem::path directory = root_ / std::string(1, letter);
  std::filesystem::create_directories(directory);
  settings.drives[static_cast<std::size_t>(letter - 'A')].hostDirectory = directory.string();
  return directory;
}

std::filesystem::path TempDrives::path(char letter, std::string_view relative) {
  return drive(letter) / relative;
}

void TempDrives::write(char letter, std::string_view relative, std::string_view bytes) {
  const std::filesystem::path file = path(letter, relative);
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void TempDrives::makeDirectory(char letter, std::string_view relative) {
  std::filesystem::create_directories(path(letter, relative));
}

bool TempDrives::exists(char letter, std::string_view relative) {
  return std::filesystem::exists(path(letter, relative));
}

std::string TempDrives::read(char letter, std::string_view relative) {
  std::ifstream in(path(letter, relative), std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

FlowMachine::FlowMachine(TempDrives& drives, FlowMachineOptions options) {
  platform::host::HostDosOptions dosOptions;
  const auto& [cwdDrive, cwdPath] = options.currentDirectory;
  dosOptions.hostCurrentDirectory = drives.path(cwdDrive, cwdPath).string();
  if (options.programFile) {
    const auto& [letter, relative] = *options.programFile;
    dosOptions.hostProgramFile = drives.path(letter, relative).string();
  } else {
    dosOptions.hostProgramFile = "/nonexistent/driverdisk/install";
  }
  dosOptions.exitProgram = [](int status) {
    std::fflush(nullptr);
    const std::string output = ::testing::internal::GetCapturedStdout();
    std::fputs(output.c_str(), stderr);
    std::fflush(stderr);
    std::exit(status);
  };
  if (options.dosPath) {
    drives.settings.dosEnvironment["PATH"] = *options.dosPath;
  } else {
    drives.settings.dosEnvironment.erase("PATH");
  }
  platform::host::HostDosResult made = platform::host::makeHostDos(drives.settings, dosOptions);
  if (!made.dos) ADD_FAILURE() << "host DOS: " << made.error;
  dos_ = std::move(made.dos);
  options.headless.dos = dos_.get();
  pc_ = std::make_unique<platform::fake::HeadlessMachine>(options.headless);
  binding_.emplace(pc_->machine());
}

EventsRunning::EventsRunning() {
  initScreen();
  startEvents();
}

EventsRunning::~EventsRunning() { stopEvents(); }

void typeText(platform::fake::HeadlessMachine& pc, std::string_view text) {
  for (const char c : text) pc.thenKey(static_cast<unsigned char>(c));
}

void clearField(platform::fake::HeadlessMachine& pc) {
  for (int i = 0; i < 30; ++i) pc.thenKey(BackspaceKey);
}

}  // namespace install::testing
