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
  std::string& mapped = settings.drives[static_cast<std::size_t>(letter - 'A')].hostDirectory;
  // A test may map a drive elsewhere (onto another drive's folder) first.
  if (mapped.empty()) {
    const std::filesystem::path directory = root_ / std::string(1, letter);
    std::filesystem::create_directories(directory);
    mapped = directory.string();
  }
  return mapped;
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

void TempDrives::remove(char letter, std::string_view relative) {
  std::filesystem::remove(path(letter, relative));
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
  if (options.observer && dos_) {
    observing_ = std::make_unique<platform::fake::ObservingDos>(*dos_, options.observer);
    options.headless.dos = observing_.get();
  }
  pc_ = std::make_unique<platform::fake::HeadlessMachine>(options.headless);
  binding_.emplace(pc_->machine());
}

EventsRunning::EventsRunning() {
  initScreen();
  startEvents();
}

EventsRunning::~EventsRunning() { stopEvents(); }

std::string screenPicture(platform::fake::HeadlessMachine& pc, int firstRow, int lastRow) {
  std::string picture;
  for (int row = firstRow; row <= lastRow; ++row) {
    for (int column = 1; column <= platform::ScreenColumns; ++column) {
      const std::uint8_t c = pc.video().cell(row, column).character;
      switch (c) {
        case 176: picture += "\u2591"; break;  // light shade
        case 186: picture += "\u2551"; break;
        case 187: picture += "\u2557"; break;
        case 188: picture += "\u255D"; break;
        case 200: picture += "\u255A"; break;
        case 201: picture += "\u2554"; break;
        case 205: picture += "\u2550"; break;
        case 219: picture += "\u2588"; break;  // full block
        case 220: picture += "\u2584"; break;  // lower half
        case 223: picture += "\u2580"; break;  // upper half
        case 254: picture += "\u25A0"; break;  // small square
        default:
          picture += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
      }
    }
    picture += '\n';
  }
  return picture;
}

std::string attributePicture(platform::fake::HeadlessMachine& pc, std::string_view legend,
                             int firstRow, int lastRow, int firstColumn, int lastColumn) {
  std::string picture;
  for (int row = firstRow; row <= lastRow; ++row) {
    for (int column = firstColumn; column <= lastColumn; ++column) {
      const std::uint8_t attribute = pc.video().cell(row, column).attribute;
      char letter = '?';
      for (std::size_t i = 0; i + 1 < legend.size(); i += 2) {
        if (static_cast<std::uint8_t>(legend[i]) == attribute) letter = legend[i + 1];
      }
      picture += letter;
    }
    picture += '\n';
  }
  return picture;
}

std::string colourLegend() {
  // desktop, dialog panel, frame, block shadow, title, highlighted item,
  // notice panel, blinking prompt, confirmation question, notice title and its
  // shadow, a dimmed dialog cell.
  return std::string{'\x07', '.', '\x38', 'd', '\x31', 'f', '\x01', 's', '\x13', 't',
                     '\x47', 'h', '\x4E', 'n', '\xC7', 'b', '\x34', 'r',
                     '\x20', 'g', '\x48', 'k', '\x00', 'z'};
}

void typeText(platform::fake::HeadlessMachine& pc, std::string_view text) {
  for (const char c : text) pc.thenKey(static_cast<unsigned char>(c));
}

void clearField(platform::fake::HeadlessMachine& pc) {
  for (int i = 0; i < 30; ++i) pc.thenKey(BackspaceKey);
}

}  // namespace install::testing
