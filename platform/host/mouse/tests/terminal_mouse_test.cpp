#include "platform/host/mouse/terminal_mouse.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/pc/host_interrupts.h"

namespace platform::host::mouse {
namespace {

std::string describe(const MouseState& s) {
  return "{buttons " + std::to_string(s.buttons) + ", x " + std::to_string(s.x) + ", y " +
         std::to_string(s.y) + "}";
}

struct ReportCase {
  const char* name;
  std::vector<MouseReport> reports;  // fed before the first read
  std::vector<MouseState> reads;     // successive function-3 answers
};

TEST(TerminalMouse, ReportSequencesGiveDriverUnits) {
  const std::vector<ReportCase> cases = {
      {"motion", {{0, 10, 5}}, {{0, 80, 40}}},
      {"press at the origin", {{LeftButtonBit, 0, 0}}, {{1, 0, 0}, {1, 0, 0}}},
      {"drag with the left button",
       {{LeftButtonBit, 1, 1}, {LeftButtonBit, 3, 2}, {LeftButtonBit, 5, 2}},
       {{1, 40, 16}}},
      {"two buttons at the far corner",
       {{LeftButtonBit, 79, 24}, {LeftButtonBit | RightButtonBit, 79, 24}},
       {{3, 632, 192}}},
      // A report with no buttons is all up, even when a release was never sent.
      {"both released in one report",
       {{LeftButtonBit | RightButtonBit, 7, 7}, {0, 7, 7}},
       {{3, 56, 56}, {0, 56, 56}}},
      {"middle button", {{MiddleButtonBit, 40, 12}}, {{4, 320, 96}}},
      {"cells beyond the screen are clamped", {{0, 120, 60}}, {{0, 632, 192}}},
      {"negative cells are clamped", {{0, -3, -1}}, {{0, 0, 0}}},
      {"bits beyond the three buttons are dropped", {{0xFF, 2, 3}}, {{7, 16, 24}}},
      // Pressed and let go between two polls: seen pressed once, then up.
      {"click shorter than a poll",
       {{RightButtonBit, 4, 4}, {0, 4, 4}},
       {{2, 32, 32}, {0, 32, 32}}},
      {"second button tapped while the first is held",
       {{LeftButtonBit, 4, 4}, {LeftButtonBit | RightButtonBit, 4, 4}, {LeftButtonBit, 4, 4}},
       {{3, 32, 32}, {1, 32, 32}}},
  };
  for (const ReportCase& c : cases) {
    TerminalMouse mouse;
    mouse.reset();
    for (const MouseReport& report : c.reports) mouse.onReport(report);
    for (std::size_t i = 0; i < c.reads.size(); ++i) {
      const MouseState got = mouse.readState();
      EXPECT_EQ(describe(got), describe(c.reads[i])) << c.name << ", read " << i + 1;
    }
  }
}

TEST(TerminalMouse, PointerStartsInTheMiddleUntilReported) {
  TerminalMouse mouse;
  EXPECT_EQ(describe(mouse.readState()), describe({0, 320, 96}));
}

TEST(TerminalMouse, FunctionAnswers) {
  struct Case {
    const char* name;
    TerminalMouseOptions options;
    MouseReset reset;
    ProtocolModeAnswer afterReset;  // 0x67 right after function 0
    ProtocolModeAnswer afterRead;   // 0x67 right after function 3 read buttons 1
  };
  const std::vector<Case> cases = {
      {"mode 3", {true, 3}, {0xFFFF, 3}, {0xFFFF, 3}, {0xFFFF, 3}},
      {"mode 2", {true, 2}, {0xFFFF, 3}, {0xFFFF, 2}, {0xFFFF, 2}},
      {"odd mode passed as it is", {true, 0x1234}, {0xFFFF, 3}, {0xFFFF, 0x1234}, {0xFFFF, 0x1234}},
      // Unsupported: AX as sent, BX as the previous call left it.
      {"unsupported", {true, std::nullopt}, {0xFFFF, 3}, {0x67, 3}, {0x67, 1}},
      // No driver: nothing answers, so no register changes.
      {"no driver", {false, 3}, {0, 0}, {0x67, 0}, {0x67, 0}},
  };
  for (const Case& c : cases) {
    TerminalMouse mouse(c.options);
    const MouseReset reset = mouse.reset();
    EXPECT_EQ(reset.ax, c.reset.ax) << c.name;
    EXPECT_EQ(reset.bx, c.reset.bx) << c.name;
    ProtocolModeAnswer mode = mouse.queryProtocolMode();
    EXPECT_EQ(mode.ax, c.afterReset.ax) << c.name;
    EXPECT_EQ(mode.bx, c.afterReset.bx) << c.name;
    mouse.onReport({LeftButtonBit, 1, 1});
    const MouseState state = mouse.readState();
    mode = mouse.queryProtocolMode();
    EXPECT_EQ(mode.ax, c.afterRead.ax) << c.name;
    EXPECT_EQ(mode.bx, c.afterRead.bx) << c.name;
    if (!c.options.present) {
      EXPECT_EQ(describe(state), describe({})) << c.name << ": no driver reports nothing";
    }
  }
}

TEST(TerminalMouse, ShowCounterAndPointerCell) {
  TerminalMouse mouse;
  EXPECT_FALSE(mouse.pointerCell()) << "a driver starts with the pointer hidden";
  mouse.reset();
  EXPECT_FALSE(mouse.pointerCell());
  mouse.showPointer();
  ASSERT_TRUE(mouse.pointerCell());
  EXPECT_EQ(*mouse.pointerCell(), (PointerCell{13, 41}));
  mouse.onReport({0, 10, 5});
  EXPECT_EQ(*mouse.pointerCell(), (PointerCell{6, 11}));
  mouse.onReport({0, 79, 24});
  EXPECT_EQ(*mouse.pointerCell(), (PointerCell{25, 80}));

  // Shows beyond 0 do not count: one hide hides again.
  mouse.showPointer();
  mouse.hidePointer();
  EXPECT_FALSE(mouse.pointerCell());
  // Hides do count: two hides need two shows.
  mouse.hidePointer();
  mouse.showPointer();
  EXPECT_FALSE(mouse.pointerCell());
  mouse.showPointer();
  EXPECT_TRUE(mouse.pointerCell());
  // Reset hides it again.
  mouse.reset();
  EXPECT_FALSE(mouse.pointerCell());
}

TEST(TerminalMouse, NoDriverNeverShowsAPointer) {
  TerminalMouse mouse({false, 3});
  mouse.reset();
  mouse.showPointer();
  mouse.onReport({LeftButtonBit, 3, 3});
  EXPECT_FALSE(mouse.pointerCell());
}

TEST(TerminalMouse, EachCallerKeepsItsOwnRegisters) {
  TerminalMouse mouse({true, std::nullopt});
  mouse.onReport({RightButtonBit, 2, 2});
  std::uint16_t tickBx = 0;
  std::thread tick([&] {
    mouse.readState();  // leaves BX = 2 in this caller
    tickBx = mouse.queryProtocolMode().bx;
  });
  tick.join();
  EXPECT_EQ(tickBx, 2);
  mouse.reset();  // BX = 3 for program code
  mouse.onReport({LeftButtonBit, 2, 2});
  std::thread again([&] { tickBx = mouse.queryProtocolMode().bx; });
  again.join();
  EXPECT_EQ(tickBx, 0) << "a new caller starts with its own registers";
  EXPECT_EQ(mouse.queryProtocolMode().bx, 3) << "program code's BX is untouched by the tick";
}

// A waiting program takes its ticks on its own thread: the handler's function-3
// call there keeps registers apart from program code's, as a PC's handler
// saves and restores them.
TerminalMouse* handlerMouse = nullptr;
std::atomic<int> tickReads{0};
void readingTick() {
  handlerMouse->readState();  // BX = the buttons, in the handler's registers
  ++tickReads;
}

TEST(TerminalMouse, AHandlerOnTheProgramsThreadLeavesItsRegisters) {
  TerminalMouse mouse({true, std::nullopt});
  handlerMouse = &mouse;
  pc::HostInterrupts interrupts;
  interrupts.setVector(TimerTickVector, &readingTick);
  mouse.reset();  // BX = 3 for program code
  mouse.onReport({RightButtonBit, 2, 2});
  tickReads = 0;
  interrupts.startTick();
  while (tickReads.load() < 3) interrupts.waitForInterrupt();
  interrupts.stopTick();
  handlerMouse = nullptr;
  EXPECT_EQ(mouse.queryProtocolMode().bx, 3) << "program code's BX after the ticks";
}

// Function 3 from a "tick" thread while program code shows and hides and the
// input thread reports; run under ThreadSanitizer.
TEST(TerminalMouse, ConcurrentCallersStayConsistent) {
  TerminalMouse mouse;
  mouse.reset();
  std::atomic<bool> done{false};
  std::atomic<int> badReads{0};
  std::thread input([&] {
    for (int i = 0; i < 20000; ++i) {
      mouse.onReport({static_cast<std::uint16_t>(i & 3), i % 80, i % 25});
    }
  });
  std::thread tick([&] {
    while (!done.load()) {
      const MouseState s = mouse.readState();
      if (s.x % 8 != 0 || s.x > MaxX || s.y % 8 != 0 || s.y > MaxY || s.buttons > 7) ++badReads;
      if (const auto cell = mouse.pointerCell(); cell && (cell->column > 80 || cell->row > 25)) {
        ++badReads;
      }
    }
  });
  for (int i = 0; i < 20000; ++i) {
    mouse.showPointer();
    mouse.hidePointer();
  }
  input.join();
  done = true;
  tick.join();
  EXPECT_EQ(badReads.load(), 0);
  EXPECT_FALSE(mouse.pointerCell()) << "balanced show/hide pairs leave the reset level";
  mouse.showPointer();
  EXPECT_TRUE(mouse.pointerCell());
}

// The installer's arrangement: function 3 from the timer tick, nested in
// program code's functions 1, 2 and 0x67 issued with interrupts enabled.
TerminalMouse* tickMouse = nullptr;
std::atomic<int> tickPolls{0};
std::atomic<int> tickBadReads{0};
void pollFromTick() {
  const MouseState s = tickMouse->readState();
  if ((s.buttons & ~LeftButtonBit) != 0 || s.x > MaxX || s.y > MaxY) ++tickBadReads;
  ++tickPolls;
}

TEST(TerminalMouse, FunctionThreeFromTheTickBesideProgramCalls) {
  TerminalMouse mouse({true, std::nullopt});
  tickMouse = &mouse;
  tickPolls = 0;
  tickBadReads = 0;
  pc::HostInterrupts interrupts;
  mouse.reset();  // program code's BX is now 3
  interrupts.setVector(TimerTickVector, &pollFromTick);
  std::atomic<bool> done{false};
  std::thread input([&] {
    for (int i = 0; !done.load(); ++i) {
      mouse.onReport({static_cast<std::uint16_t>(i & 1), i % 80, i % 25});
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  interrupts.startTick();
  int leakedBx = 0;
  while (tickPolls.load() < 8) {
    mouse.showPointer();
    if (mouse.queryProtocolMode().bx != 3) ++leakedBx;  // the tick's BX is its own
    mouse.hidePointer();
  }
  interrupts.stopTick();
  done = true;
  input.join();
  tickMouse = nullptr;
  EXPECT_EQ(leakedBx, 0);
  EXPECT_EQ(tickBadReads.load(), 0);
  EXPECT_FALSE(mouse.pointerCell());
}

}  // namespace
}  // namespace platform::host::mouse
