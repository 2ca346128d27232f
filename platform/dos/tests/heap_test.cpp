#include "platform/dos/runtime/heap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace platform::dos {
namespace {

// A region as the linker script gives one: 4-aligned, filled with a pattern
// so that a header written outside it shows.
struct Region {
  explicit Region(std::size_t bytes) : storage(bytes / 4 + 2, 0xA5A5A5A5u) {}
  std::uint8_t* begin() { return reinterpret_cast<std::uint8_t*>(storage.data() + 1); }
  std::uint8_t* end(std::size_t bytes) { return begin() + bytes; }
  bool guardsIntact(std::size_t bytes) const {
    return storage.front() == 0xA5A5A5A5u && storage[1 + bytes / 4] == 0xA5A5A5A5u;
  }
  std::vector<std::uint32_t> storage;
};

TEST(Heap, BlocksAreDisjointInsideTheRegionAndThePeakCountsTheirHeaders) {
  constexpr std::size_t Bytes = 1024;
  Region region(Bytes);
  Heap heap;
  heap.start(region.begin(), region.end(Bytes));
  EXPECT_EQ(heap.sizeBytes(), Bytes);

  // 1 byte takes a 4-byte header and rounds to 8; 10 takes 16; 0 takes 4.
  void* a = heap.allocate(1);
  void* b = heap.allocate(10);
  void* c = heap.allocate(0);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(heap.inUseBytes(), 8u + 16u + 4u);
  EXPECT_EQ(static_cast<std::uint8_t*>(b) - static_cast<std::uint8_t*>(a), 8);
  *static_cast<std::uint8_t*>(a) = 0x22;
  std::memset(b, 0x11, 10);
  EXPECT_EQ(*static_cast<std::uint8_t*>(a), 0x22);  // b's bytes stay in b
  heap.release(b);
  EXPECT_EQ(heap.inUseBytes(), 8u + 4u);
  EXPECT_EQ(heap.peakBytes(), 8u + 16u + 4u);
  // First fit: the freed block is found again for what fits in it.
  EXPECT_EQ(heap.allocate(12), b);
  heap.release(nullptr);  // nothing
  EXPECT_TRUE(region.guardsIntact(Bytes));
}

TEST(Heap, AFullHeapAnswersNullAndFreedNeighboursMergeForALargerBlock) {
  constexpr std::size_t Bytes = 256;
  Region region(Bytes);
  Heap heap;
  heap.start(region.begin(), region.end(Bytes));
  std::vector<void*> blocks;
  while (void* block = heap.allocate(28)) {  // 32 bytes a block
    std::memset(block, 0x5A, 28);
    blocks.push_back(block);
  }
  EXPECT_EQ(blocks.size(), Bytes / 32);
  EXPECT_EQ(heap.allocate(0), nullptr);
  EXPECT_TRUE(region.guardsIntact(Bytes));

  // Three neighbours freed: a block of their size fits where one did.
  heap.release(blocks[2]);
  heap.release(blocks[3]);
  heap.release(blocks[4]);
  EXPECT_EQ(heap.allocate(3 * 32 - 4 + 1), nullptr);
  void* merged = heap.allocate(3 * 32 - 4);
  EXPECT_EQ(merged, blocks[2]);
  // And everything freed gives back the whole region as one block.
  heap.release(merged);
  for (void* block : blocks) {
    if (block != blocks[2] && block != blocks[3] && block != blocks[4]) heap.release(block);
  }
  EXPECT_EQ(heap.inUseBytes(), 0u);
  EXPECT_EQ(heap.allocate(Bytes - 4), region.begin() + 4);
  EXPECT_EQ(heap.peakBytes(), Bytes);
}

TEST(Heap, RequestsBeyondWhatASegmentHoldsFailWithoutWrapping) {
  constexpr std::size_t Bytes = 0x10000;  // more than one block can count
  Region region(Bytes);
  Heap heap;
  heap.start(region.begin(), region.end(Bytes));
  EXPECT_EQ(heap.sizeBytes(), 0xFFFCu);
  for (const std::size_t bytes : {std::size_t{0xFFE1}, std::size_t{0xFFFF}, std::size_t{0x10000},
                                  std::numeric_limits<std::size_t>::max()}) {
    SCOPED_TRACE(bytes);
    EXPECT_EQ(heap.allocate(bytes), nullptr);
  }
  EXPECT_NE(heap.allocate(0xFFE0), nullptr);
  EXPECT_TRUE(region.guardsIntact(Bytes));

  Region tiny(4);
  Heap none;
  none.start(tiny.begin(), tiny.end(4));
  EXPECT_EQ(none.allocate(0), nullptr);
}

// Random allocations and releases against a record of what is live: blocks
// never overlap, keep their contents, stay inside the region, and the figures
// add up.
TEST(Heap, RandomUseKeepsEveryLiveBlockWholeAndTheFiguresTrue) {
  constexpr std::size_t Bytes = 4096;
  Region region(Bytes);
  Heap heap;
  heap.start(region.begin(), region.end(Bytes));
  struct Live {
    std::uint8_t* data;
    std::size_t bytes;
    std::uint8_t fill;
  };
  std::vector<Live> live;
  std::mt19937 random(20261221);
  std::size_t peak = 0;
  for (int step = 0; step < 20000; ++step) {
    if (live.empty() || random() % 3 != 0) {
      const std::size_t bytes = random() % 300;
      auto* data = static_cast<std::uint8_t*>(heap.allocate(bytes));
      if (data == nullptr) continue;
      ASSERT_GE(data, region.begin() + 4);
      ASSERT_LE(data + bytes, region.end(Bytes));
      const auto fill = static_cast<std::uint8_t>(step);
      std::memset(data, fill, bytes);
      live.push_back({data, bytes, fill});
    } else {
      const std::size_t index = random() % live.size();
      const Live gone = live[index];
      ASSERT_TRUE(std::all_of(gone.data, gone.data + gone.bytes,
                              [&](std::uint8_t b) { return b == gone.fill; }))
          << "a block was written over at step " << step;
      heap.release(gone.data);
      live.erase(live.begin() + static_cast<std::ptrdiff_t>(index));
    }
    std::size_t inUse = 0;
    for (const Live& block : live) inUse += (block.bytes + 4 + 3) & ~std::size_t{3};
    ASSERT_LE(inUse, heap.inUseBytes());  // a block may carry a remainder too small to split
    ASSERT_LE(heap.inUseBytes(), inUse + 4 * live.size());
    peak = std::max(peak, heap.inUseBytes());
  }
  EXPECT_EQ(heap.peakBytes(), peak);
  EXPECT_TRUE(region.guardsIntact(Bytes));
}

}  // namespace
}  // namespace platform::dos
