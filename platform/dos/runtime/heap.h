// The DOS programs' heap: one region of at most 64 KB, blocks laid end to
// end, each behind a 4-byte header; first fit, and a free block merges with
// the free blocks after it when an allocation passes over them. The region is
// small (the rest of one segment), so a walk over the whole chain is quick
// enough. Pure code: the host's tests build it too.
// Thread role: program code only.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::dos {

class Heap {
 public:
  // Whole 4-byte blocks over [begin, end): begin 4-aligned, at most 0xFFFC
  // bytes (a block's size is a 16-bit count).
  void start(std::uint8_t* begin, std::uint8_t* end);
  // The block, or nullptr when no free run holds `bytes`; never ends anything.
  void* allocate(std::size_t bytes);
  void release(void* pointer);

  std::size_t sizeBytes() const { return static_cast<std::size_t>(end_ - begin_); }
  std::size_t inUseBytes() const { return inUse_; }
  // Most bytes in use at once since the start, headers included.
  std::size_t peakBytes() const { return peak_; }

 private:
  struct BlockHeader {
    std::uint16_t sizeBytes;  // header included; a multiple of 4
    std::uint16_t used;
  };
  static constexpr std::size_t HeaderBytes = sizeof(BlockHeader);
  static constexpr std::size_t LargestRequest = 0xFFE0;

  BlockHeader* first() const { return reinterpret_cast<BlockHeader*>(begin_); }
  BlockHeader* last() const { return reinterpret_cast<BlockHeader*>(end_); }
  static BlockHeader* next(BlockHeader* block) {
    return reinterpret_cast<BlockHeader*>(reinterpret_cast<std::uint8_t*>(block) +
                                          block->sizeBytes);
  }

  std::uint8_t* begin_ = nullptr;
  std::uint8_t* end_ = nullptr;
  std::size_t inUse_ = 0;
  std::size_t peak_ = 0;
};

}  // namespace platform::dos
