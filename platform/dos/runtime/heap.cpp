/*
 * Serves allocations from a chain of blocks in which each header's size leads to the next, up to
 * end_. start must run first to lay one free block over the region; allocate then merges, splits
 * and marks blocks, while release just clears the mark.
 */
#include "platform/dos/runtime/heap.h"

namespace platform::dos {

void Heap::start(std::uint8_t* begin, std::uint8_t* end) {
  begin_ = begin;
  constexpr std::ptrdiff_t Largest = 0xFFFC;
  const std::ptrdiff_t bytes = end - begin < Largest ? end - begin : Largest;
  end_ = begin + (bytes & ~std::ptrdiff_t{3});
  inUse_ = 0;
  peak_ = 0;
  if (end_ - begin_ < static_cast<std::ptrdiff_t>(2 * HeaderBytes)) {
    end_ = begin_;  // too small for a block: every allocation fails
    return;
  }
  first()->sizeBytes = static_cast<std::uint16_t>(end_ - begin_);
  first()->used = 0;
}

void* Heap::allocate(std::size_t bytes) {
  if (bytes > LargestRequest) return nullptr;
  // Rounds up to whole 4-byte units, header included: 5 bytes need 12. LargestRequest keeps the
  // result within 16 bits.
  const std::size_t need = (bytes + HeaderBytes + 3) & ~std::size_t{3};
  for (BlockHeader* block = first(); block < last(); block = next(block)) {
    if (block->used != 0) continue;
    for (BlockHeader* after = next(block); after < last() && after->used == 0;
         after = next(block)) {
      block->sizeBytes = static_cast<std::uint16_t>(block->sizeBytes + after->sizeBytes);
    }
    if (block->sizeBytes < need) continue;
    // A smaller remainder stays in the block, so inUse_ counts it and release subtracts the same
    // size.
    if (block->sizeBytes - need >= 2 * HeaderBytes) {
      auto* rest = reinterpret_cast<BlockHeader*>(reinterpret_cast<std::uint8_t*>(block) + need);
      rest->sizeBytes = static_cast<std::uint16_t>(block->sizeBytes - need);
      rest->used = 0;
      block->sizeBytes = static_cast<std::uint16_t>(need);
    }
    block->used = 1;
    inUse_ += block->sizeBytes;
    if (inUse_ > peak_) peak_ = inUse_;
    return block + 1;
  }
  return nullptr;
}

void Heap::release(void* pointer) {
  if (pointer == nullptr) return;
  BlockHeader* block = static_cast<BlockHeader*>(pointer) - 1;
  inUse_ -= block->sizeBytes;
  block->used = 0;
}

}  // namespace platform::dos
