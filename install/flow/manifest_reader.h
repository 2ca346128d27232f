// Reading INSTALL.INF into the manifest record.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/dos_services.h"

namespace install {

enum class ManifestSection : std::uint8_t {
  WindowsCom1,
  WindowsCom2,
  WindowsPs2,
  WindowsApp,
  DosDrv,
  DosApp
};

// Why a manifest is refused: it would not fit the record, it names a file
// outside the installer's own directory, or a name holds a blank or a control
// character (it would not name the file it seems to in AUTOEXEC.BAT).
enum class ManifestProblem : std::uint8_t { ListFull, NameTooLong, NotBareName, NotPlainName };

struct ManifestRefusal {
  ManifestProblem problem = ManifestProblem::ListFull;
  int line = 0;  // 1-based line of INSTALL.INF that was refused
};

// The piece up to its first control character (0x00 to 0x1F, 0x7F): its line
// end, a tab (a comment follows it), a NUL.
std::string_view cutAtLineEnd(std::string_view piece);

// What the start says when INSTALL.INF is missing, and before it reads it.
inline constexpr std::string_view MissingManifestLine =
    "INSTALL files missing. Run INSTALL from original disk.\n";
inline constexpr std::string_view ReadingManifestLine = "Reading INSTALL.INF ....\n";
// The section a piece opens, when it is exactly one of the six headers.
std::optional<ManifestSection> sectionOfHeader(std::string_view piece);
// A bare file name: no directory, drive or wildcard part, and not "." or "..".
bool isBareFileName(std::string_view name);

// A name without blanks and control characters (0x00-0x20, 0x7F).
bool isPlainFileName(std::string_view name);

// Size of the ordinary file `name` in sourceDirectory, 0 when there is none.
std::uint32_t manifestFileSize(std::string_view name);

// Fills `manifest` from an open INSTALL.INF. On a problem the manifest is left
// partly filled and must not be used.
platform::ErrorOr<void, ManifestRefusal> readManifestFrom(platform::TextReader& input);

// The console message for a refused manifest, line end included.
std::string refusalMessage(const ManifestRefusal& refusal);

// Reads sourceDirectory\INSTALL.INF, writing its progress line; ends the
// program when the manifest is missing (status 0) or refused (status 1).
void readManifest();

}  // namespace install
