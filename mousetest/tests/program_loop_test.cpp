/*
 * Exercises the program on a headless machine with a fake clock, speaker, screen and standard
 * output. Some tests run mouseTestMain from start to exit: they schedule mouse moves, mode
 * changes, keys and looks at the screen beforehand, because the call returns only at the end, and
 * where a driver is present they supply an Esc to end the loop. Others build a TestProgramState by
 * hand and step runTestPass, checking after each pass. Tones are compared as whole ordered lists.
 */
#include "mousetest/program_loop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mousetest/button_screen.h"
#include "mousetest/tests/start_screen.h"
#include "platform/fake/headless_machine.h"
#include "platform/fake/standard_output_dos.h"
#include "platform/keyboard.h"

namespace mousetest {
namespace {

using platform::MouseState;
using platform::ProtocolModeAnswer;
using platform::fake::HeadlessMachine;
using platform::fake::HeadlessOptions;
using platform::fake::StandardOutputDos;
using platform::fake::Tone;

constexpr std::uint16_t EscWord = platform::EscKey;

// A machine with a DOS for the program's messages, bound for the test.
struct Rig {
  explicit Rig(HeadlessOptions options = {}) : machine(withDos(options, dos)) {}
  static HeadlessOptions withDos(HeadlessOptions options, StandardOutputDos& dos) {
    options.dos = &dos;
    return options;
  }
  // Declared before machine because members are built in declaration order and destroyed in
  // reverse: machine is built from options that hold the address of dos, so dos must outlive it.
  // binding comes last since it needs a finished machine.
  StandardOutputDos dos;
  HeadlessMachine machine;
  platform::MachineBinding binding{machine.machine()};

  // Rows 9 to 12, columns 33 to 49 (all four must agree), in picture stand-ins.
  static std::string buttons(const platform::Video& video) {
    std::string first;
    for (int row = 9; row <= 12; ++row) {
      std::string text;
      for (int column = 33; column <= 49; ++column) {
        const std::uint8_t c = video.cell(row, column).character;
        text.push_back(c == 219 ? '@' : c == 177 ? '*' : static_cast<char>(c));
      }
      // A mismatch comes back as text that equals no expected picture, so the caller's comparison
      // fails and prints both rows.
      if (row == 9)
        first = text;
      else if (text != first)
        return "rows differ: " + first + " / " + text;
    }
    return first;
  }
  std::string label() const { return machine.rowText(17, 33, 50); }
};

// Worked out apart from the program's own table, so that a change there is noticed. Button 2 gives
// 300, 200 and 150 Hz.
std::vector<Tone> pressTones(std::uint32_t button) {
  const std::uint32_t b = 50 * button;
  return {{b + 200, 50}, {b + 100, 30}, {b + 50, 10}};
}
std::vector<Tone> releaseTones(std::uint32_t button) {
  const std::uint32_t b = 50 * button;
  return {{b + 50, 10}, {b + 100, 30}, {b + 200, 50}};
}
std::vector<Tone> join(std::initializer_list<std::vector<Tone>> parts) {
  std::vector<Tone> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}
const std::vector<Tone> ExitTones{{500, 100}, {800, 100}};

TEST(TestProgram, WithoutDriverClearsSoundsTellsAndEndsWithZero) {
  HeadlessOptions options;
  options.mousePresent = false;
  Rig rig(options);
  auto& video = rig.machine.video();
  // Fills all 2000 cells, character at the even offset and attribute at the odd one, so that the
  // blank rows checked later can only come from the program's clearing.
  for (std::uint16_t offset = 0; offset < 4000; offset += 2) {
    video.writeByte(platform::ColourSegment, offset, 'X');
    video.writeByte(platform::ColourSegment, static_cast<std::uint16_t>(offset + 1), 0x1E);
  }
  const std::uint16_t cursorBefore = video.cursorShape();
  const std::uint64_t start_us = rig.machine.now_us();

  EXPECT_EQ(mouseTestMain(), 0);

  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(rig.machine.rowText(row), std::string(80, ' ')) << "row " << row;
  }
  EXPECT_EQ(rig.machine.speaker().tones(), (std::vector<Tone>{{600, 150}, {500, 100}}));
  EXPECT_EQ(rig.machine.now_us() - start_us, 270000u) << "150 ms, a 20 ms pause, 100 ms";
  EXPECT_FALSE(rig.machine.speaker().sounding());
  EXPECT_EQ(rig.dos.output(), "Mouse Driver not found, please install mouse driver first !\n");
  EXPECT_EQ(video.cursorShape(), cursorBefore) << "the text cursor is never touched";
  EXPECT_EQ(video.videoMode(), platform::ColourTextMode);
}

TEST(TestProgram, StartScreenExactInColourAndMonochrome) {
  for (const bool monochrome : {false, true}) {
    SCOPED_TRACE(monochrome ? "monochrome" : "colour");
    HeadlessOptions options;
    options.videoMode = monochrome ? platform::MonochromeTextMode : platform::ColourTextMode;
    Rig rig(options);
    // A copy of the video taken in mid-run, since the exit clears the screen before mouseTestMain
    // returns.
    platform::Video seen;
    bool pointerShown = false;
    rig.machine.at(2, [&] {
      seen = rig.machine.video();
      pointerShown = rig.machine.mouse().pointerVisible();
    });
    rig.machine.keyAt(3, EscWord);

    EXPECT_EQ(mouseTestMain(), ExitStatusAfterEscape);

    EXPECT_TRUE(testing::screenMatches(seen, testing::startScreenText(),
                                       testing::startScreenRoles(), screenAttributes(monochrome)));
    EXPECT_FALSE(seen.cursorVisible());
    EXPECT_EQ(seen.cursorShape(), 0x2000);
    EXPECT_TRUE(pointerShown);
  }
}

TEST(TestProgram, EscapeRunsTheExitSequence) {
  Rig rig;
  rig.machine.mouseAt(2, MouseState{0, 100, 50});
  rig.machine.keyAt(4, EscWord);
  std::uint64_t escapeRead_us = 0;
  rig.machine.at(5, [&] { escapeRead_us = rig.machine.now_us(); });

  EXPECT_EQ(mouseTestMain(), 0);

  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      // The attribute is compared as well, so a cleared cell that kept the colour of the banner or
      // position line would fail. ASSERT stops at the first such cell instead of reporting up to
      // 2000.
      ASSERT_EQ(rig.machine.video().cell(row, column), (platform::Cell{' ', 0x07}))
          << row << "," << column;
    }
  }
  EXPECT_EQ(rig.dos.output(), "Thanks for using this mouse testing program ....\n");
  EXPECT_EQ(rig.machine.speaker().tones(), ExitTones);
  EXPECT_EQ(rig.machine.video().cursorShape(), 0x0C0D);
  EXPECT_FALSE(rig.machine.mouse().pointerVisible());
  // One show and one hide for the whole run although the mouse moved: the position readout is
  // updated without hiding the pointer around it.
  EXPECT_EQ(rig.machine.mouse().showCalls(), 1);
  EXPECT_EQ(rig.machine.mouse().hideCalls(), 1);
}

TEST(TestProgram, ExitTonesAreSpacedByFiftyMilliseconds) {
  Rig rig;
  // Queued before the start so that the first pass finds it. The exact total below also requires
  // start-up, drawing and clearing to take no time on the fake clock.
  rig.machine.keyboard().push(EscWord);
  const std::uint64_t start_us = rig.machine.now_us();
  EXPECT_EQ(mouseTestMain(), 0);
  // Esc is read in the first pass; then 100 ms, 50 ms, 100 ms.
  EXPECT_EQ(rig.machine.now_us() - start_us, 250000u);
  EXPECT_EQ(rig.machine.speaker().tones(), ExitTones);
}

// A key word holds the character in its low byte and the scan code in its high byte. When the low
// byte is 0, the key takes two passes: 0x1B00 gives 0 and then 27, which ends the loop, while
// 0x3B00 gives 0 and then 0x3B, and the third pass finds no key.
TEST(TestProgram, KeysAreReadOneBytePerPassAndOnlyEscEnds) {
  struct Row {
    const char* what;
    std::vector<std::uint16_t> words;
    std::vector<bool> runningAfterPass;
  };
  const std::vector<Row> table{
      {"Esc", {EscWord}, {false}},
      {"letter then Esc", {0x1E61, EscWord}, {true, false}},
      {"extended key with scan code 27 ends too", {0x1B00}, {true, false}},
      {"F1 is two bytes, neither ends", {0x3B00}, {true, true, true}},
      {"Ctrl-[ gives 27", {0x1A1B}, {false}},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.what);
    Rig rig;
    for (const std::uint16_t word : row.words) rig.machine.keyboard().push(word);
    TestProgramState state;
    // Does by hand what the start-up would have done: running is false by default, and mode 2
    // equals what a fresh machine reports, so no pass redraws the picture.
    state.running = true;
    state.protocolMode = 2;
    for (std::size_t pass = 0; pass < row.runningAfterPass.size(); ++pass) {
      runTestPass(state);
      EXPECT_EQ(state.running, row.runningAfterPass[pass]) << "after pass " << pass + 1;
    }
  }
}

TEST(TestProgram, ButtonsChangingInOnePassAreTakenInButtonOrder) {
  Rig rig;
  drawTestScreen(false);
  drawModePicture(false, 3);
  TestProgramState state;
  state.running = true;
  state.protocolMode = 3;
  // The driver must report the mode already held in the state; otherwise the first pass would see
  // a change and redraw the form over the pressed blocks.
  rig.machine.mouse().setProtocolMode(ProtocolModeAnswer{0xFFFF, 3});

  // Bit 0 is button 1, bit 1 button 2 and bit 2 button 3, so 3 means the outer two and 4 the
  // middle one alone. Going from 3 to 4 changes all three bits, which gives two releases and a
  // press in one pass.
  rig.machine.mouse().set(MouseState{3, 0, 0});
  EXPECT_TRUE(runTestPass(state));
  EXPECT_EQ(Rig::buttons(rig.machine.video()), "@@@    ***    @@@");
  EXPECT_EQ(rig.machine.speaker().tones(), join({pressTones(1), pressTones(2)}));

  rig.machine.mouse().set(MouseState{4, 0, 0});  // 1 and 2 up, 3 down
  EXPECT_TRUE(runTestPass(state));
  EXPECT_EQ(Rig::buttons(rig.machine.video()), "***    @@@    ***");
  EXPECT_EQ(rig.machine.speaker().tones(),
            join({pressTones(1), pressTones(2), releaseTones(1), releaseTones(2), pressTones(3)}));
  EXPECT_EQ(state.lastButtons, 4);

  EXPECT_FALSE(runTestPass(state)) << "nothing changed";
}

// The program's mode starts at 0, and a pass handles buttons before the mode. The press therefore
// fills columns 33 to 35, over a form whose left block is 35 to 38. The same pass then finds mode
// 2, and drawModePicture rewrites the whole area. By the release the mode is 2, so it writes shade
// where shade already stands.
TEST(TestProgram, ButtonHeldAtStartIsDrawnInThreeButtonLayoutThenCoveredByTheForm) {
  Rig rig;  // the driver reports mode 2
  rig.machine.mouse().set(MouseState{platform::LeftButtonBit, 0, 0});
  std::string duringPress, afterPass;
  rig.machine.at(1, [&] { duringPress = Rig::buttons(rig.machine.video()); });
  rig.machine.at(4, [&] { afterPass = Rig::buttons(rig.machine.video()); });
  rig.machine.mouseAt(5, MouseState{0, 0, 0});
  std::string afterRelease;
  rig.machine.at(8, [&] { afterRelease = Rig::buttons(rig.machine.video()); });
  rig.machine.keyAt(9, EscWord);

  EXPECT_EQ(mouseTestMain(), 0);

  EXPECT_EQ(duringPress, "@@@***     ****  ") << "mode 0 at the first press";
  EXPECT_EQ(afterPass, "  ****     ****  ") << "held, but shown released";
  EXPECT_EQ(afterRelease, "  ****     ****  ");
  EXPECT_EQ(rig.machine.speaker().tones(), join({pressTones(1), releaseTones(1), ExitTones}));
}

TEST(TestProgram, ModeChangeRedrawsThePictureInTheSamePass) {
  Rig rig;
  std::vector<std::pair<std::string, std::string>> seen;
  const auto look = [&] { seen.emplace_back(Rig::buttons(rig.machine.video()), rig.label()); };
  rig.machine.mouseAt(3, MouseState{platform::LeftButtonBit, 0, 0});
  rig.machine.at(6, look);  // held in the two-button layout
  rig.machine.at(7, [&] { rig.machine.mouse().setProtocolMode({0xFFFF, 3}); });
  rig.machine.at(9, look);  // the new form covers the held block
  rig.machine.mouseAt(10, MouseState{0, 0, 0});
  rig.machine.at(13, look);
  rig.machine.at(14, [&] { rig.machine.mouse().setProtocolMode({0x0000, 0}); });
  rig.machine.at(16, look);  // unsupported query: mode 2
  rig.machine.at(17, [&] { rig.machine.mouse().setProtocolMode({0xFFFF, 1}); });
  // Button 2 fills columns 47 to 49 while the form's right block spans 44 to 47, which leaves
  // three shaded cells beside the three full ones.
  rig.machine.mouseAt(19, MouseState{platform::RightButtonBit, 0, 0});
  rig.machine.at(22, look);  // mode 1: the two-button form, three-button presses
  rig.machine.keyAt(23, EscWord);

  EXPECT_EQ(mouseTestMain(), 0);

  const std::vector<std::pair<std::string, std::string>> want{
      {"  @@@@     ****  ", "  Microsoft Mode  "}, {"***    ***    ***", "Mouse Systems Mode"},
      {"***    ***    ***", "Mouse Systems Mode"}, {"  ****     ****  ", "  Microsoft Mode  "},
      {"  ****     ***@@@", "  Microsoft Mode  "},
  };
  EXPECT_EQ(seen, want);
}

// The readout is written only when the position differs from the last one, which starts at (0, 0).
// The first look therefore still finds the placeholder, while the later return to (0, 0) is
// printed: ten characters over the eleven of the step before, so one old bracket remains.
TEST(TestProgram, PositionReadoutFollowsThePointer) {
  Rig rig;
  std::vector<std::string> seen;
  const auto look = [&] { seen.push_back(rig.machine.rowText(22, 48, 59)); };
  rig.machine.at(3, look);
  rig.machine.mouseAt(4, MouseState{0, 320, 96});
  rig.machine.at(6, look);
  rig.machine.mouseAt(7, MouseState{0, 1000, 8});
  rig.machine.at(9, look);
  rig.machine.mouseAt(10, MouseState{0, 0, 0});
  rig.machine.at(12, look);
  rig.machine.keyAt(13, EscWord);

  EXPECT_EQ(mouseTestMain(), 0);

  const std::vector<std::string> want{
      "[xxx, yyy]  ",  // at (0, 0) the placeholder stays
      "[320,  96]  ",
      "[1000,   8] ",
      "[  0,   0]] ",
  };
  EXPECT_EQ(seen, want);
  EXPECT_TRUE(rig.machine.speaker().tones() == ExitTones) << "moves are silent";
}

}  // namespace
}  // namespace mousetest
