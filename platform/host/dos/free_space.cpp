/*
 * Turns a count of free bytes into clusters, sectors per cluster and bytes per sector, and applies
 * a drive's cap to the host's figure.
 */
#include "platform/host/dos/free_space.h"

#include <limits>

namespace platform::host {

DiskFree diskFreeOf(std::uint64_t freeBytes, std::uint64_t clusterBytes) {
  constexpr std::uint64_t MaxClusters = std::numeric_limits<std::uint32_t>::max();
  constexpr std::uint64_t SectorBytes = 512;
  // Starting at 1 keeps the division below valid when clusterBytes is 0.
  std::uint64_t cluster = 1;
  while (cluster * 2 <= clusterBytes && cluster * 2 <= MaxClusterBytes) cluster *= 2;
  const std::uint64_t clusters = freeBytes / cluster;
  DiskFree out;
  out.availableClusters =
      static_cast<std::uint32_t>(clusters > MaxClusters ? MaxClusters : clusters);
  // A 4096-byte cluster gives 8 sectors of 512; a 256-byte one gives 1 sector of 256.
  out.bytesPerSector = static_cast<std::uint16_t>(cluster < SectorBytes ? cluster : SectorBytes);
  out.sectorsPerCluster = static_cast<std::uint16_t>(cluster / out.bytesPerSector);
  return out;
}

std::uint64_t reportedFreeBytes(std::uint64_t hostFreeBytes, std::optional<std::uint64_t> cap) {
  return cap && *cap < hostFreeBytes ? *cap : hostFreeBytes;
}

}  // namespace platform::host
