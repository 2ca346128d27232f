/*
 * Gives tests DOS drives made of folders in a temporary tree. The drive table in `settings` is the
 * shared state: calls that take a letter go through drive(), so even a check or a read maps the
 * letter. makeDos hands over the table as it stands, so drives must be mapped or used before it.
 */
#include "platform/host/dos/testing/temp_drives.h"

#include <fstream>
#include <iterator>
#include <utility>

namespace platform::host::testing {

TempDrives::TempDrives(std::string_view base) : tree_(base) {}

std::filesystem::path TempDrives::drive(char letter) {
  // The letter must be a capital: 'C' gives index 2, while 'c' would give 34, past the 26 drives.
  // The reference makes the assignment below land in `settings`.
  std::string& mapped = settings.drives[static_cast<std::size_t>(letter - 'A')].hostDirectory;
  if (mapped.empty()) {
    mapped = tree_.at(std::string(1, letter));
    std::filesystem::create_directories(mapped);
  }
  return mapped;
}

std::filesystem::path TempDrives::path(char letter, std::string_view relative) {
  // A `relative` that starts with a slash would replace the drive's folder instead of being joined
  // to it.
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
  std::error_code error;
  // The link itself is looked at, not its target, so a dangling link counts as existing. With the
  // error code a failed lookup does not throw.
  return std::filesystem::exists(std::filesystem::symlink_status(path(letter, relative), error));
}

std::string TempDrives::read(char letter, std::string_view relative) {
  std::ifstream in(path(letter, relative), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void TempDrives::remove(char letter, std::string_view relative) {
  std::filesystem::remove(path(letter, relative));
}

std::filesystem::path TempDrives::outside() const {
  // Drive folders have one-letter names, so this one cannot clash with them.
  const std::filesystem::path folder = tree_.at("outside");
  std::filesystem::create_directories(folder);
  return folder;
}

ErrorOr<std::unique_ptr<HostDos>, std::string> TempDrives::makeDos(HostDosOptions options) const {
  return makeHostDos(settings, std::move(options));
}

}  // namespace platform::host::testing
