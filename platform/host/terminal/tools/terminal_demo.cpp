// A small host program for the terminal suites and the measuring script: it
// draws a colour screen with the pointer shown and waits for keys, logging
// each key word (hex) to $DEMO_KEYLOG. Keys: q returns normally, x ends
// through the DOS exit with status 3, s crashes with SIGSEGV, o writes to
// standard output, r recolours two 28-cell menu items (and nothing else, so
// that the measuring script sees its cost alone), m switches to mode 7, v
// shows the cursor. With DEMO_DEFAULT_BREAK set, Ctrl-Break keeps the default
// handler, which ends the program.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/host/host_machine.h"
#include "platform/machine.h"

namespace {

std::FILE* keyLog = nullptr;
bool itemsSwapped = false;

void ignoreBreak() {}

void drawItems() {
  platform::Video& v = platform::video();
  const char* items[2] = {" Serial port COM1           ", " Serial port COM2           "};
  for (int i = 0; i < 2; ++i) {
    const bool lit = (i == 0) != itemsSwapped;
    v.setTextAttribute(lit ? 0x47 : 0x38);
    v.setTextPosition(10 + i, 26);
    v.writeText(items[i]);
  }
}

void drawScreen() {
  platform::Video& v = platform::video();
  v.setTextAttribute(0x07);
  v.clear(platform::ClearArea::WholeScreen);
  v.setTextAttribute(0x1B);
  v.setTextPosition(1, 1);
  std::string top = "\xC9" + std::string(78, '\xCD') + "\xBB";
  v.writeText(top);
  v.setTextPosition(2, 1);
  v.writeText("\xBA" + std::string(29, ' ') + "TERMINAL DEMO READY" + std::string(30, ' ') +
              "\xBA");
  v.setTextPosition(3, 1);
  v.writeText("\xC8" + std::string(78, '\xCD') + "\xBC");
  v.setTextAttribute(0x3F);
  v.setTextPosition(5, 21);
  v.writeText("\xB0\xB1\xB2\xDB \x01\x02\x03 \x7F \xFE caf\x82 \xE1\xE6");
  drawItems();
  v.setTextAttribute(0x8E);
  v.setTextPosition(25, 26);
  v.writeText(">>>> Press q to quit <<<<");
}

void showKey(std::uint16_t word) {
  char text[32];
  std::snprintf(text, sizeof text, "key %04X", word);
  if (keyLog != nullptr) {
    std::fprintf(keyLog, "%04X\n", word);
    std::fflush(keyLog);
  }
  platform::Video& v = platform::video();
  v.setTextAttribute(0x70);
  v.setTextPosition(20, 30);
  v.writeText(text);
}

int demo() {
  if (const char* path = std::getenv("DEMO_KEYLOG")) keyLog = std::fopen(path, "a");
  if (std::getenv("DEMO_DEFAULT_BREAK") == nullptr) {
    platform::interrupts().setVector(platform::CtrlBreakVector, &ignoreBreak);
  }
  platform::video().setCursorShape(0x2001);
  drawScreen();
  platform::mouse().reset();
  platform::mouse().showPointer();
  while (true) {
    platform::interrupts().waitForInterrupt();
    while (const auto key = platform::keyboard().peekKey()) {
      const std::uint16_t word = platform::keyboard().readKey();
      if ((word & 0xFF) != 'r') showKey(word);
      switch (word & 0xFF) {
        case 'q':
          platform::mouse().hidePointer();
          return 0;
        case 'x':
          platform::dosServices().exitProgram(3);
          break;
        case 's':
          std::raise(SIGSEGV);
          break;
        case 'o':
          platform::dosServices().writeStandardOutput("demo output\n");
          break;
        case 'r':
          itemsSwapped = !itemsSwapped;
          drawItems();
          break;
        case 'm':
          platform::video().setMonochromeMode();
          drawScreen();
          break;
        case 'v':
          platform::video().setCursorShape(0x0607);
          break;
        default:
          break;
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  constexpr platform::host::HostProgram Demo{
      "terminal_demo", "The host terminal's demo screen.", {}, &demo};
  return platform::host::runHostProgram(Demo, argc, argv);
}
