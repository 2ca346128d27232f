#include "install/flow/target_checks.h"

#include <string>

#include "install/records/install_settings.h"
#include "install/records/manifest.h"
#include "install/records/text.h"
#include "install/textui/message_box.h"
#include "platform/machine.h"

namespace install {
namespace {

constexpr int MaxComponentLength = 8;

template <std::size_t N>
void dropTrailingBackslash(std::array<char, N>& directory) {
  const std::string_view text = textOf(directory);
  if (!text.empty() && text.back() == '\\') directory[text.size() - 1] = '\0';
}

bool isFloppyLetter(char c) { return c == 'A' || c == 'B'; }

// The path without its last level ("C:" for "C:\\A").
std::string_view parentOf(std::string_view path) {
  const std::size_t cut = path.rfind('\\');
  return std::string_view(path.data(), cut == std::string_view::npos ? 0 : cut);
}

// A directory the check just made. Those made for earlier answers go while
// they are empty; one that is not holds the new one, which then extends them
// when it lies right under the deepest. Anywhere else they are forgotten, so
// that no level the check did not make is ever taken for one.
void keepCreatedLevel(std::string_view directory) {
  removeCreatedDirectory();
  if (parentOf(directory) != textOf(installSettings.createdDirectory)) {
    installSettings.createdLevels = 0;
  }
  installSettings.createdDirectory = installSettings.dosDirectory;
  ++installSettings.createdLevels;
}

std::uint8_t refuse(std::string_view warning) {
  messageBox(WarningTitle, warning);
  return 0;
}

}  // namespace

bool breaksFloppyRule(std::string_view directory, std::string_view sourceDirectory) {
  const bool hasDrive = directory.size() >= 2 && directory[1] == ':';
  if (hasDrive && isFloppyLetter(directory[0])) return true;
  // Without a drive letter the directory lies on the installer's own drive.
  const bool sourceOnFloppy = !sourceDirectory.empty() && isFloppyLetter(sourceDirectory[0]);
  return sourceOnFloppy && !hasDrive;
}

bool breaksNameRule(std::string_view directory) {
  // Only a full path will do: AUTOEXEC.BAT drops every line that contains the
  // directory's text ("C" or "TALVORN" would take nearly all of them) and its
  // new lines must name the driver wherever the machine boots from. So a drive
  // letter, a colon, a backslash and at least one name.
  const bool letter = !directory.empty() && ((directory[0] >= 'A' && directory[0] <= 'Z') ||
                                             (directory[0] >= 'a' && directory[0] <= 'z'));
  if (!letter || directory.size() < 4 || directory[1] != ':' || directory[2] != '\\') return true;
  // Only one trailing backslash is dropped before the rules run; a second one
  // is two backslashes in a row like any other.
  if (directory.back() == '\\') return true;
  // COMMAND.COM reads "/T" in "C:\\D/T\\TALVMOUS.COM" as a switch: the driver
  // line would start no driver.
  if (directory.find('/') != std::string_view::npos) return true;
  int component = 0;
  int backslashes = 0;
  bool lastWasDot = false;
  for (const char c : directory) {
    if (c == '\\') {
      component = 0;
      ++backslashes;
    } else if (c == '.' && (component == 0 || lastWasDot)) {
      // "." and ".." lead somewhere else than the text says.
      return true;
    } else {
      ++component;
      backslashes = 0;
    }
    if (component > MaxComponentLength || backslashes >= 2) return true;
    lastWasDot = c == '.';
  }
  return false;
}

std::uint16_t driveNumberOf(std::string_view directory) {
  if (directory.size() >= 2 && directory[1] == ':') {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(directory[0]) - 64);
  }
  return 0;
}

bool isMissingPath(platform::DosError error) {
  switch (error) {
    case platform::DosError::FileNotFound:
    case platform::DosError::PathNotFound:
    case platform::DosError::InvalidDrive:
    case platform::DosError::NoMoreFiles:
      return true;
    default:
      return false;
  }
}

std::uint64_t freeDiskBytes(std::uint16_t drive, std::uint32_t* clusterBytes) {
  const std::optional<platform::DiskFree> free = platform::dosServices().freeSpace(drive);
  const std::uint32_t cluster =
      free ? std::uint32_t{free->sectorsPerCluster} * free->bytesPerSector : 0;
  if (clusterBytes) *clusterBytes = cluster;
  return free ? std::uint64_t{free->availableClusters} * cluster : 0;
}

std::uint64_t bytesNeeded(std::uint32_t clusterBytes) {
  std::uint64_t needed = manifest.totalBytes;
  if (clusterBytes == 0) return needed;
  for (const std::uint32_t size : manifest.fileBytes) {
    const std::uint32_t tail = size % clusterBytes;
    if (tail != 0) needed += clusterBytes - tail;
  }
  return needed;
}

std::uint8_t checkDosDirectory() {
  dropTrailingBackslash(installSettings.dosDirectory);
  const std::string_view directory = textOf(installSettings.dosDirectory);
  if (breaksFloppyRule(directory, textOf(installSettings.sourceDirectory))) {
    return refuse(FloppyWarning);
  }
  if (breaksNameRule(directory)) return refuse(NameWarning);
  const platform::Status made = platform::dosServices().makeDirectory(directory);
  if (made) keepCreatedLevel(directory);
  if (!made && isMissingPath(made.error().code())) return refuse(CreateWarning);
  // "Access denied" is also what an existing name gives: only a directory
  // will take the files (and one DOS can't say is one is none).
  if (!made) {
    const platform::ErrorOr<platform::Answer, platform::DosError> directoryThere =
        platform::dosServices().isDirectory(directory);
    if (!directoryThere || directoryThere.value() != platform::Answer::Yes)
      return refuse(CreateWarning);
  }
  // A disk that passes must hold the files: each takes whole clusters.
  std::uint32_t cluster = 0;
  if (freeDiskBytes(driveNumberOf(directory), &cluster) < bytesNeeded(cluster)) {
    return refuse(SpaceWarning);
  }
  return 1;
}

void removeCreatedDirectory() {
  // DOS removes only an empty directory: one that holds anything stays, and
  // the levels above it stay listed.
  std::array<char, 31>& created = installSettings.createdDirectory;
  for (; installSettings.createdLevels > 0; --installSettings.createdLevels) {
    const std::string_view level = textOf(created);
    if (!platform::dosServices().removeDirectory(level)) return;
    created[parentOf(level).size()] = '\0';
  }
}

std::uint8_t checkWindowsDirectory() {
  dropTrailingBackslash(installSettings.windowsDirectory);
  std::string path(textOf(installSettings.windowsDirectory));
  path += "\\system.ini";
  if (!platform::dosServices().openTextForReading(path).hasValue()) return refuse(WindowsWarning);
  return 1;
}

}  // namespace install
