// The checks a typed directory must pass before a directory dialog accepts it.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/dos_services.h"

namespace install {

inline constexpr std::string_view WarningTitle = " Warning ";
inline constexpr std::string_view FloppyWarning = "Cannot install to floppy disk!";
inline constexpr std::string_view NameWarning = "The specified directory name is invalid !";
inline constexpr std::string_view CreateWarning = "Cannot create the specified directory !";
inline constexpr std::string_view SpaceWarning = "You do not have enough free disk space.";
inline constexpr std::string_view WindowsWarning =
    "The specified windows directory does not exist !";

// Pure rules, on the directory as the check sees it (trailing backslash gone).
bool breaksFloppyRule(std::string_view directory, std::string_view sourceDirectory);
bool breaksNameRule(std::string_view directory);
// The drive a directory lies on: 1 for A:, 3 for C:, 0 (current) without one.
std::uint16_t driveNumberOf(std::string_view directory);
// Whether a make-directory failure means the path or drive does not exist.
bool isMissingPath(platform::DosError error);

// Free bytes of a drive, 0 when the query fails; wide enough never to wrap.
// `clusterBytes`, when given, receives the drive's cluster size (0 then).
std::uint64_t freeDiskBytes(std::uint16_t drive, std::uint32_t* clusterBytes = nullptr);
// What the listed files take on a drive of `clusterBytes` clusters: the
// manifest's total with each file rounded up to whole clusters, as DOS
// allocates them (0: as counted).
std::uint64_t bytesNeeded(std::uint32_t clusterBytes);

// Each returns 1 when the directory is accepted; 0 after its warning was shown
// and dismissed.
std::uint8_t checkDosDirectory();
std::uint8_t checkWindowsDirectory();

// Removes every level of directory checkDosDirectory made, deepest first,
// while each is still empty; one that stood before is never touched. Those
// that stay (not empty) stay listed.
void removeCreatedDirectory();

}  // namespace install
