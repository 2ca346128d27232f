#include "platform/host/dos/free_space.h"

#include <limits>

namespace platform::host {

DiskFree diskFreeOf(std::uint64_t freeBytes) {
  constexpr std::uint64_t MaxClusters = std::numeric_limits<std::uint32_t>::max();
  constexpr int MaxShift = 30;  // 2^15 sectors of 2^15 bytes: the largest both fields hold
  constexpr int SectorShift = 9;
  const auto fits = [freeBytes](int shift) { return (freeBytes >> shift) <= MaxClusters; };
  const auto divides = [freeBytes](int shift) {
    return (freeBytes & ((std::uint64_t{1} << shift) - 1)) == 0;
  };
  int shift = 0;
  while (shift < MaxShift && !(fits(shift) && divides(shift))) ++shift;
  if (!divides(shift)) {
    // No exact form: the smallest cluster that fits, rounding down, so that a
    // drive never reports more than it has.
    shift = 0;
    while (shift < MaxShift && !fits(shift)) ++shift;
  }
  DiskFree out;
  const std::uint64_t clusters = freeBytes >> shift;
  out.availableClusters =
      static_cast<std::uint32_t>(clusters > MaxClusters ? MaxClusters : clusters);
  // Both fields are 16-bit: past 2^24-byte clusters the sectors grow instead.
  constexpr int MaxFieldShift = 15;
  int sectorShift = shift < SectorShift ? shift : SectorShift;
  if (shift - sectorShift > MaxFieldShift) sectorShift = shift - MaxFieldShift;
  out.bytesPerSector = static_cast<std::uint16_t>(1u << sectorShift);
  out.sectorsPerCluster = static_cast<std::uint16_t>(1u << (shift - sectorShift));
  return out;
}

std::uint64_t reportedFreeBytes(std::uint64_t hostFreeBytes, std::optional<std::uint64_t> cap) {
  return cap && *cap < hostFreeBytes ? *cap : hostFreeBytes;
}

}  // namespace platform::host
