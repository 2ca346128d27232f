#include "platform/host/dos/free_space.h"

#include <gtest/gtest.h>

namespace platform::host {
namespace {

TEST(FreeSpace, WholeClustersOfTheDrivesSizeRoundedDown) {
  constexpr std::uint64_t K = 1024;
  const struct {
    std::uint64_t bytes;
    std::uint64_t cluster;
    std::uint32_t clusters;
    std::uint16_t sectors;
    std::uint16_t sectorBytes;
  } rows[] = {
      {0, 2048, 0, 4, 512},
      {40 * K, 2048, 20, 4, 512},
      {40 * K + 1, 2048, 20, 4, 512},  // the odd byte is no cluster
      {40 * K - 1, 2048, 19, 4, 512},
      {2047, 2048, 0, 4, 512},
      {123457, 1, 123457, 1, 1},   // 1-byte clusters: the count as it is
      {123457, 256, 482, 1, 256},  // below a sector: one sector of the cluster
      {5000000000, 512, 9765625, 1, 512},
      {100 * K, 4096, 25, 8, 512},
      {100 * K, 32 * K, 3, 64, 512},
      {100 * K, 3000, 50, 4, 512},                     // no power of two: 2048
      {1ull << 40, 1ull << 30, 65536, 32768, 512},     // past the largest: 16 MiB
      {~std::uint64_t{0}, 4096, 0xFFFFFFFFu, 8, 512},  // past 2^32 - 1 clusters
      {1 << 20, 0, 1 << 20, 1, 1},                     // no size: bytes
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.bytes << " bytes, clusters of " << r.cluster);
    const DiskFree free = diskFreeOf(r.bytes, r.cluster);
    EXPECT_EQ(free.availableClusters, r.clusters);
    EXPECT_EQ(free.sectorsPerCluster, r.sectors);
    EXPECT_EQ(free.bytesPerSector, r.sectorBytes);
  }
}

TEST(FreeSpace, TheCapLimitsOnly) {
  EXPECT_EQ(reportedFreeBytes(1000, std::nullopt), 1000u);
  EXPECT_EQ(reportedFreeBytes(1000, 10), 10u);
  EXPECT_EQ(reportedFreeBytes(1000, 5000), 1000u);
  EXPECT_EQ(reportedFreeBytes(1000, 0), 0u);
}

}  // namespace
}  // namespace platform::host
