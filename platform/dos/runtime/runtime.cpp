#include "platform/dos/runtime/runtime.h"

#include <bits/functexcept.h>

#include <cstdarg>
#include <cstdint>
#include <new>

#include "platform/dos/runtime/real_mode.h"

// What the linker script and start-up define.
extern "C" {
extern std::uint8_t __heap_start[];
extern std::uint8_t __heap_end[];
using Constructor = void (*)();
extern Constructor __init_array_start[];
extern Constructor __init_array_end[];
std::uint16_t dos_psp_segment;  // written by start-up, after the zeroing
[[noreturn]] void dos_start();
}

namespace platform::dospc {
namespace {

ExitHook exitHook = nullptr;

// Static destructors, run last first at the end.
struct Destructor {
  void (*function)(void*);
  void* object;
};
constexpr int MaxDestructors = 32;
Destructor destructors[MaxDestructors];
int destructorCount = 0;

// The heap: blocks laid end to end, each behind a header; a free block merges
// with the free blocks after it when an allocation passes over them. The heap
// is small (one segment), so first fit over the whole chain is quick enough.
struct BlockHeader {
  std::uint16_t sizeBytes;  // header included; a multiple of 4
  std::uint16_t used;
};
constexpr std::size_t HeaderBytes = sizeof(BlockHeader);
std::size_t heapInUse = 0;
std::size_t heapPeak = 0;

BlockHeader* firstBlock() { return reinterpret_cast<BlockHeader*>(__heap_start); }
BlockHeader* heapEnd() { return reinterpret_cast<BlockHeader*>(__heap_end); }
BlockHeader* nextBlock(BlockHeader* block) {
  return reinterpret_cast<BlockHeader*>(reinterpret_cast<std::uint8_t*>(block) + block->sizeBytes);
}

void startHeap() {
  BlockHeader* whole = firstBlock();
  whole->sizeBytes = static_cast<std::uint16_t>(__heap_end - __heap_start);
  whole->used = 0;
}

void* allocate(std::size_t bytes) {
  if (bytes > 0xFFE0) return nullptr;
  std::size_t need = (bytes + HeaderBytes + 3) & ~std::size_t{3};
  for (BlockHeader* block = firstBlock(); block < heapEnd(); block = nextBlock(block)) {
    if (block->used != 0) continue;
    for (BlockHeader* after = nextBlock(block); after < heapEnd() && after->used == 0;
         after = nextBlock(block)) {
      block->sizeBytes = static_cast<std::uint16_t>(block->sizeBytes + after->sizeBytes);
    }
    if (block->sizeBytes < need) continue;
    if (block->sizeBytes - need >= 2 * HeaderBytes) {
      BlockHeader* rest =
          reinterpret_cast<BlockHeader*>(reinterpret_cast<std::uint8_t*>(block) + need);
      rest->sizeBytes = static_cast<std::uint16_t>(block->sizeBytes - need);
      rest->used = 0;
      block->sizeBytes = static_cast<std::uint16_t>(need);
    }
    block->used = 1;
    heapInUse += block->sizeBytes;
    if (heapInUse > heapPeak) heapPeak = heapInUse;
    return block + 1;
  }
  return nullptr;
}

void release(void* pointer) {
  if (pointer == nullptr) return;
  BlockHeader* block = static_cast<BlockHeader*>(pointer) - 1;
  heapInUse -= block->sizeBytes;
  block->used = 0;
}

void* allocateOrEnd(std::size_t bytes) {
  void* pointer = allocate(bytes);
  if (pointer == nullptr) endWithError("Not enough memory");
  return pointer;
}

void writeHandle(std::uint16_t handle, std::string_view text) {
  Registers r;
  r.ax = 0x4000;
  r.bx = handle;
  r.cx = static_cast<std::uint16_t>(text.size());
  r.dx = offsetOf(text.data());
  dosCall(r);
}

}  // namespace

std::uint16_t pspSegment() { return dos_psp_segment; }

void setExitHook(ExitHook hook) { exitHook = hook; }

void endProgram(int status) {
  if (const ExitHook hook = exitHook) {
    exitHook = nullptr;  // a failure inside the hook must not run it again
    hook();
  }
  while (destructorCount > 0) {
    const Destructor& last = destructors[--destructorCount];
    last.function(last.object);
  }
  Registers r;
  r.ax = static_cast<std::uint16_t>(0x4C00 | (status & 0xFF));
  dosCall(r);
  for (;;) {
  }
}

void endWithError(std::string_view message) {
  writeHandle(2, message);
  writeHandle(2, "\r\n");
  endProgram(255);
}

HeapFigures heapFigures() {
  return HeapFigures{static_cast<std::size_t>(__heap_end - __heap_start), heapPeak};
}

}  // namespace platform::dospc

extern "C" [[noreturn]] void dos_start() {
  platform::dospc::startHeap();
  for (Constructor* constructor = __init_array_start; constructor != __init_array_end;
       ++constructor) {
    (*constructor)();
  }
  platform::dospc::endProgram(main());
}

// The C++ ABI's few needs.
extern "C" {
void* __dso_handle = &__dso_handle;

int __cxa_atexit(void (*function)(void*), void* object, void*) {
  using platform::dospc::destructorCount;
  // Beyond the table a destructor is not run; DOS frees our memory anyway.
  if (destructorCount == platform::dospc::MaxDestructors) return 0;
  platform::dospc::destructors[destructorCount++] = {function, object};
  return 0;
}

[[noreturn]] void __cxa_pure_virtual() { platform::dospc::endWithError("Pure virtual call"); }
}

namespace std {
const nothrow_t nothrow{};

void __throw_bad_alloc() { platform::dospc::endWithError("Not enough memory"); }
void __throw_bad_array_new_length() { platform::dospc::endWithError("Not enough memory"); }
void __throw_bad_function_call() { platform::dospc::endWithError("Empty function called"); }
void __throw_length_error(const char* what) { platform::dospc::endWithError(what); }
void __throw_logic_error(const char* what) { platform::dospc::endWithError(what); }
void __throw_out_of_range_fmt(const char* what, ...) { platform::dospc::endWithError(what); }
}  // namespace std

void* operator new(std::size_t bytes) { return platform::dospc::allocateOrEnd(bytes); }
void* operator new[](std::size_t bytes) { return platform::dospc::allocateOrEnd(bytes); }
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept {
  return platform::dospc::allocate(bytes);
}
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept {
  return platform::dospc::allocate(bytes);
}
void operator delete(void* pointer) noexcept { platform::dospc::release(pointer); }
void operator delete[](void* pointer) noexcept { platform::dospc::release(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { platform::dospc::release(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { platform::dospc::release(pointer); }
