#include "platform/dos/runtime/runtime.h"

#include <cstdint>
#include <new>

#include "platform/dos/runtime/dos_calls.h"
#include "platform/dos/runtime/heap.h"
#include "platform/dos/runtime/real_mode.h"
#include "platform/exit_status.h"

// What the linker script, start-up, the program's link and real_mode.S define.
extern "C" {
extern std::uint8_t __heap_start[];
extern std::uint8_t __heap_end[];
using Constructor = void (*)();
extern Constructor __init_array_start[];
extern Constructor __init_array_end[];
std::uint16_t dos_psp_segment;         // written by start-up, after the zeroing
extern const char dos_program_name[];  // "NAME.EXE", given per program at its link
extern volatile std::uint16_t dos_program_ending;
extern std::uint32_t dos_previous_break;  // in the code segment
void dos_break_entry();
void dos_critical_error_entry();
[[noreturn]] void dos_start();
DOS_STACK_ARGUMENTS [[noreturn]] void dos_end_on_break();
DOS_STACK_ARGUMENTS void dos_before_critical_abort();
}

namespace platform::dos {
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

Heap heap;

void runExitHook(Ending ending) {
  if (const ExitHook hook = exitHook) {
    exitHook = nullptr;  // a failure inside the hook must not run it again
    hook(ending);
  }
}

// Decimal digits of `value` at `to`; returns the end.
char* putDecimal(char* to, std::size_t value) {
  char digits[10];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count > 0) *to++ = digits[--count];
  return to;
}

char* putText(char* to, std::string_view text) {
  for (const char c : text) *to++ = c;
  return to;
}

// One line at the end of the heap log, when the environment names one; the
// file is made when it is not there yet. Nothing here allocates.
void appendHeapLog() {
  const std::uint16_t at = environmentValueOffset(HeapLogVariable);
  if (at == NoEnvironmentValue) return;
  char path[128];
  if (!copyEnvironmentText(at, path, sizeof path) || path[0] == '\0') return;
  Registers open = dosRequest(DosFunction::OpenFile, 1);  // write access
  open.dx = offsetOf(path);
  if (!callDos(open)) {
    open = dosRequest(DosFunction::CreateNewFile);
    open.dx = offsetOf(path);
    if (!callDos(open)) return;
  }
  const std::uint16_t handle = open.ax;
  Registers seek = dosRequest(DosFunction::SeekFile, 2);
  seek.bx = handle;
  if (callDos(seek)) {
    const HeapFigures figures = heapFigures();
    char line[64];
    char* end = putText(line, dos_program_name);
    end = putDecimal(putText(end, " peak="), figures.peakBytes);
    end = putDecimal(putText(end, " size="), figures.sizeBytes);
    end = putText(end, "\r\n");
    bool failed = false;
    writeHandle(handle, line, static_cast<std::size_t>(end - line), failed);
  }
  Registers close = dosRequest(DosFunction::CloseFile);
  close.bx = handle;
  callDos(close);
}

void* allocateOrEnd(std::size_t bytes) {
  void* pointer = heap.allocate(bytes);
  if (pointer == nullptr) endWithError("Not enough memory");
  return pointer;
}

// The Ctrl-C entry passes a break on to DOS's own handler in the one case
// where DOS is ending the program anyway; it finds it in the code segment.
void takeBreakAndCriticalErrors() {
  const std::uint32_t previous = vectorAt(0x23);
  const std::uint16_t at = offsetOf(&dos_previous_break);
  for (std::uint16_t i = 0; i < 4; ++i) {
    pokeByte(codeSegment(), static_cast<std::uint16_t>(at + i),
             static_cast<std::uint8_t>(previous >> (8 * i)));
  }
  setVectorTo(0x23, farCodeAddress(offsetOf(reinterpret_cast<const void*>(&dos_break_entry))));
  setVectorTo(0x24,
              farCodeAddress(offsetOf(reinterpret_cast<const void*>(&dos_critical_error_entry))));
}

}  // namespace

std::uint16_t pspSegment() { return dos_psp_segment; }

void setExitHook(ExitHook hook) { exitHook = hook; }

void endProgram(int status) {
  dos_program_ending = 1;  // a break from here on is ignored
  runExitHook(Ending::Normal);
  while (destructorCount > 0) {
    const Destructor& last = destructors[--destructorCount];
    last.function(last.object);
  }
  appendHeapLog();
  Registers r = dosRequest(DosFunction::EndProgram, static_cast<std::uint8_t>(status));
  dosCall(r);
  for (;;) {
  }
}

void endWithError(std::string_view message) {
  dos_program_ending = 1;
  runExitHook(Ending::Fatal);
  writeDosText(StandardError, message);
  writeDosText(StandardError, "\n");
  endProgram(platform::ExitFatal);
}

HeapFigures heapFigures() { return HeapFigures{heap.sizeBytes(), heap.peakBytes()}; }

}  // namespace platform::dos

extern "C" [[noreturn]] void dos_start() {
  platform::dos::heap.start(__heap_start, __heap_end);
  platform::dos::takeBreakAndCriticalErrors();
  for (Constructor* constructor = __init_array_start; constructor != __init_array_end;
       ++constructor) {
    (*constructor)();
  }
  platform::dos::endProgram(main());
}

// A break that no handler of the program takes ends it as DOS's own handler
// would, but through our way out: hooks, cursor and pointer put back.
extern "C" DOS_STACK_ARGUMENTS void dos_end_on_break() {
  platform::dos::endProgram(platform::ExitBreak);
}

extern "C" DOS_STACK_ARGUMENTS void dos_before_critical_abort() {
  dos_program_ending = 1;
  platform::dos::runExitHook(platform::dos::Ending::CriticalAbort);
}

// The C++ ABI's few needs.
extern "C" {
void* __dso_handle = &__dso_handle;

int __cxa_atexit(void (*function)(void*), void* object, void*) {
  using platform::dos::destructorCount;
  // Beyond the table a destructor is not run; DOS frees our memory anyway.
  if (destructorCount == platform::dos::MaxDestructors) return 0;
  platform::dos::destructors[destructorCount++] = {function, object};
  return 0;
}

[[noreturn]] void __cxa_pure_virtual() { platform::dos::endWithError("Pure virtual call"); }
}

// The C++ library's failure hooks, declared here as the library declares them
// (without exceptions its containers call these instead of throwing).
namespace std {
[[noreturn]] void __throw_bad_alloc();
[[noreturn]] void __throw_bad_array_new_length();
[[noreturn]] void __throw_bad_function_call();
[[noreturn]] void __throw_length_error(const char* what);
[[noreturn]] void __throw_logic_error(const char* what);
[[noreturn]] void __throw_out_of_range_fmt(const char* what, ...);

const nothrow_t nothrow{};

void __throw_bad_alloc() { platform::dos::endWithError("Not enough memory"); }
void __throw_bad_array_new_length() { platform::dos::endWithError("Not enough memory"); }
void __throw_bad_function_call() { platform::dos::endWithError("Empty function called"); }
void __throw_length_error(const char* what) { platform::dos::endWithError(what); }
void __throw_logic_error(const char* what) { platform::dos::endWithError(what); }
void __throw_out_of_range_fmt(const char* what, ...) { platform::dos::endWithError(what); }
}  // namespace std

// Plain new has no way to report a failure without exceptions, so it ends the
// program (endWithError); code that can meet a full heap asks with nothrow
// and takes nullptr as a failed step.
void* operator new(std::size_t bytes) { return platform::dos::allocateOrEnd(bytes); }
void* operator new[](std::size_t bytes) { return platform::dos::allocateOrEnd(bytes); }
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept {
  return platform::dos::heap.allocate(bytes);
}
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept {
  return platform::dos::heap.allocate(bytes);
}
void operator delete(void* pointer) noexcept { platform::dos::heap.release(pointer); }
void operator delete[](void* pointer) noexcept { platform::dos::heap.release(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { platform::dos::heap.release(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept {
  platform::dos::heap.release(pointer);
}
