#include "tests/dos_programs/error_paths/paths.h"

#include <new>
#include <string_view>

#include "platform/dos/runtime/dos_calls.h"
#include "platform/dos/runtime/real_mode.h"
#include "platform/dos/runtime/runtime.h"
#include "platform/machine.h"

namespace error_paths {
namespace {

volatile unsigned ticks = 0;
platform::InterruptHandler previousTick = nullptr;

void onTick() {
  ticks = ticks + 1;
  previousTick();
}

void report(std::string_view name, std::uint32_t value) {
  char line[24] = {};
  std::size_t used = name.copy(line, 16);
  line[used++] = '=';
  line[used++] = static_cast<char>('0' + (value & 7));
  line[used++] = '\n';
  platform::dosServices().writeStandardOutput(std::string_view(line, used));
}

std::uint32_t breakSetting() {
  using namespace platform::dos;
  Registers r = dosRequest(DosFunction::BreakCheck, 0);
  dosCall(r);
  return r.dx & 0xFF;
}

}  // namespace

int pathsMain() {
  char buffer[128];
  const std::string_view way = platform::dos::commandTail(buffer);
  previousTick = platform::interrupts().getVector(platform::TimerTickVector);
  platform::interrupts().setVector(platform::TimerTickVector, &onTick);
  const std::uint16_t cursorFound = platform::video().cursorShape();
  constexpr std::uint16_t HiddenCursor = 0x2000;
  platform::video().setCursorShape(HiddenCursor);
  platform::video().setTextAttribute(0x1F);
  platform::video().clear(platform::ClearArea::WholeScreen);
  platform::video().writeText("PATHS: the machine taken");
  platform::mouse().reset();
  platform::mouse().showPointer();
  platform::speaker().soundOn(440);
  while (ticks < 2) platform::interrupts().waitForInterrupt();
  if (way == "return") report("hooked-break", breakSetting());

  if (way == "fatal") {
    // More than the heap holds, with a plain new: no way to say no.
    void* volatile block = ::operator new(0xF000);
    static_cast<void>(block);
  } else if (way == "no-room") {
    // The heap filled with what nothrow new gives, then a new file asked
    // for: no stream, no file left behind, and the program goes on.
    void* blocks[64] = {};
    for (std::size_t size = 0x4000, i = 0; size >= 4 && i < 64;) {
      blocks[i] = ::operator new(size, std::nothrow);
      if (blocks[i] == nullptr) {
        size /= 2;
      } else {
        ++i;
      }
    }
    const bool none = !platform::dosServices().createTextFile("C:\\ROOM.TXT").hasValue();
    report(none ? "stream-none" : "stream-made", 1);
    for (void* block : blocks) ::operator delete(block);
  } else if (way == "critical-fail") {
    constexpr std::uint32_t RetryIgnoreFail = 0x38;
    report("answer", platform::dos::dos_raise_critical_error(RetryIgnoreFail));
  } else if (way == "critical-abort") {
    constexpr std::uint32_t RetryIgnore = 0x30;
    report("answer", platform::dos::dos_raise_critical_error(RetryIgnore));
    // DOS ends the program on Abort, through none of our way out.
    platform::dos::Registers end =
        platform::dos::dosRequest(platform::dos::DosFunction::EndProgram, 0);
    platform::dos::dosCall(end);
  }
  // A normal end: the program's own restoring.
  platform::speaker().soundOff();
  platform::mouse().hidePointer();
  platform::interrupts().setVector(platform::TimerTickVector, previousTick);
  platform::video().setCursorShape(cursorFound);
  if (way == "return") report("unhooked-break", breakSetting());
  return 0;
}

}  // namespace error_paths
