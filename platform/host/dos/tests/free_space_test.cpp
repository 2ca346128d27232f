#include "platform/host/dos/free_space.h"

#include <gtest/gtest.h>

namespace platform::host {
namespace {

std::uint64_t bytesOf(const DiskFree& free) {
  return std::uint64_t{free.availableClusters} * free.sectorsPerCluster * free.bytesPerSector;
}

TEST(FreeSpace, CountsComeBackExactlyAndNeverWrap) {
  constexpr std::uint64_t K = 1024;
  const std::uint64_t exact[] = {
      0,
      1,
      8000,
      123457,
      0xFFFFFFFFu,
      std::uint64_t{1} << 32,  // one past 32 bits
      (std::uint64_t{1} << 32) + 4096,
      5000000000,             // 5 GB
      4096 * 1000000007ull,   // a 4 GiB+ disk of 4 KiB blocks
      2 * K * K * K * K,      // 2 TiB
      (0xFFFFFFFFull << 30),  // the largest exact count
  };
  for (const std::uint64_t bytes : exact) {
    const DiskFree free = diskFreeOf(bytes);
    EXPECT_EQ(bytesOf(free), bytes) << bytes;
    EXPECT_NE(free.sectorsPerCluster, 0) << bytes;
    EXPECT_NE(free.bytesPerSector, 0) << bytes;
  }
  // 512-byte sectors once the cluster is that large.
  EXPECT_EQ(diskFreeOf(std::uint64_t{1} << 40).bytesPerSector, 512);
  EXPECT_EQ(diskFreeOf(123457).bytesPerSector, 1);
}

TEST(FreeSpace, CountsWithoutAnExactFormRoundDown) {
  const std::uint64_t inexact[] = {
      (std::uint64_t{1} << 32) + 1,  // odd and past 32 bits
      0xFFFFFFFFFFFull,
      (0xFFFFFFFFull << 30) + 1,
  };
  for (const std::uint64_t bytes : inexact) {
    const std::uint64_t reported = bytesOf(diskFreeOf(bytes));
    EXPECT_LE(reported, bytes) << bytes;
    EXPECT_GE(reported, bytes / 2) << bytes;  // no wrap to a small number
  }
  // Beyond what the fields can count, the ceiling.
  EXPECT_EQ(bytesOf(diskFreeOf(~std::uint64_t{0})), 0xFFFFFFFFull << 30);
}

TEST(FreeSpace, TheCapLimitsOnly) {
  EXPECT_EQ(reportedFreeBytes(1000, std::nullopt), 1000u);
  EXPECT_EQ(reportedFreeBytes(1000, 10), 10u);
  EXPECT_EQ(reportedFreeBytes(1000, 5000), 1000u);
  EXPECT_EQ(reportedFreeBytes(1000, 0), 0u);
}

}  // namespace
}  // namespace platform::host
