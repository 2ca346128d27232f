// The parsed INSTALL.INF: one record for the whole run.
#pragma once

#include <array>
#include <cstdint>

namespace install {

inline constexpr int ManifestNameLength = 14;
inline constexpr int ManifestListSize = 10;
using ManifestName = std::array<char, ManifestNameLength + 1>;  // NUL-terminated, upper case

struct Manifest {
  std::array<ManifestName, 3> windowsDriver{};  // index PortChoice - 1
  ManifestName dosDriver{};
  std::array<ManifestName, ManifestListSize> dosFiles{};
  std::uint16_t dosFileCount = 0;
  std::array<ManifestName, ManifestListSize> windowsFiles{};
  std::uint16_t windowsFileCount = 0;
  std::uint32_t totalBytes = 0;
  // Each listed file's size, for the free-space check's rounding to the
  // target's clusters: the DOS list's in place, the Windows list's after them.
  std::array<std::uint32_t, 2 * ManifestListSize> fileBytes{};
};

extern Manifest manifest;

}  // namespace install
