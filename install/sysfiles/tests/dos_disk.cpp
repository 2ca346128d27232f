/*
 * Gives a test two DOS drives backed by host directories and binds program code to a
 * fault-injecting DOS over them. Program calls pass through the binding to the faulty DOS and on
 * to the host DOS. The helpers for bytes and permissions work on the host files that hostPath
 * finds, and the stamp helpers ask the host DOS directly, so preparing and checking files uses up
 * no injected fault. The run-long records are global, so they are cleared on construction and
 * again on destruction.
 */
#include "install/sysfiles/tests/dos_disk.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "install/records/install_settings.h"
#include "install/records/manifest.h"
#include "platform/ascii.h"

namespace install::testing {
DosDisk::DosDisk() {
  installSettings = InstallSettings{};
  manifest = Manifest{};
  drives_.drive('A');
  drives_.drive('C');
  drives_.settings.defaultDirectory = "C:\\";
  auto made = drives_.makeDos();
  if (!made) ADD_FAILURE() << "host DOS: " << made.error();
  host_ = std::move(made).value();
  faulty_ = std::make_unique<platform::fake::FaultyDos>(*host_);
  platform::Machine machine;
  machine.dos = faulty_.get();
  binding_ = std::make_unique<platform::MachineBinding>(machine);
}

DosDisk::~DosDisk() {
  // The binding points at the faulty DOS, which refers to the host DOS, so they go in the reverse
  // of the order they were made.
  binding_.reset();
  faulty_.reset();
  host_.reset();
  installSettings = InstallSettings{};
  manifest = Manifest{};
}

std::filesystem::path DosDisk::hostPath(std::string_view dosPath) const {
  std::filesystem::path at = drives_.drive(platform::upperAscii(dosPath.at(0)) == 'A' ? 'A' : 'C');
  // Skips the drive letter and colon, which the path must have; a letter other than A lands on C:.
  std::string_view rest = dosPath.substr(2);
  while (!rest.empty()) {
    if (rest[0] == '\\') {
      rest.remove_prefix(1);
      continue;
    }
    const std::size_t end = rest.find('\\');
    const std::string name = platform::upperAscii(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
    std::filesystem::path next = at / name;
    std::error_code ignored;
    // A directory that can't be listed yields no entries, so the upper-case name stands: without a
    // WINDOWS directory, c:\windows\x.ini becomes WINDOWS, then X.INI, under the root of C:.
    for (const auto& entry : std::filesystem::directory_iterator(at, ignored)) {
      if (platform::upperAscii(entry.path().filename().string()) == name) next = entry.path();
    }
    at = next;
  }
  return at;
}

void DosDisk::makeDirectory(std::string_view dosPath) const {
  std::filesystem::create_directories(hostPath(dosPath));
}

void DosDisk::writeFile(std::string_view dosPath, std::string_view bytes) const {
  std::ofstream out(hostPath(dosPath), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) ADD_FAILURE() << "could not write " << dosPath;
}

std::optional<std::string> DosDisk::readFile(std::string_view dosPath) const {
  const std::filesystem::path path = hostPath(dosPath);
  if (!std::filesystem::is_regular_file(path)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void DosDisk::makeReadOnly(std::string_view dosPath) const {
  std::filesystem::permissions(hostPath(dosPath),
                               std::filesystem::perms::owner_write |
                                   std::filesystem::perms::group_write |
                                   std::filesystem::perms::others_write,
                               std::filesystem::perm_options::remove);
}

std::optional<platform::DosDateTime> DosDisk::stamp(std::string_view dosPath) {
  platform::ErrorOr<std::unique_ptr<platform::FileHandle>> handle = host_->openHandle(dosPath);
  if (!handle) return std::nullopt;
  return handle.value()->getDateTime();
}

void DosDisk::setStamp(std::string_view dosPath, platform::DosDateTime stamp) {
  platform::ErrorOr<std::unique_ptr<platform::FileHandle>> handle = host_->openHandle(dosPath);
  ASSERT_TRUE(handle) << dosPath;
  ASSERT_TRUE(handle.value()->setDateTime(stamp)) << dosPath;
}

platform::DosDateTime dosStamp(int year, int month, int day, int hours, int minutes, int seconds) {
  // Seconds are stored halved, so an odd one is lost. 17 March 1994, 10:41:58 gives the date (14
  // << 9) | (3 << 5) | 17 = 7281 and the time (10 << 11) | (41 << 5) | 29 = 21821.
  return {static_cast<std::uint16_t>(((year - 1980) << 9) | (month << 5) | day),
          static_cast<std::uint16_t>((hours << 11) | (minutes << 5) | (seconds / 2))};
}

}  // namespace install::testing
