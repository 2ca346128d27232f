/*
 * Runs the serial mouse driver against a pseudo-terminal instead of a real port. The fixture opens
 * the driver on the terminal side, a test writes raw packets to the controlling side, and the
 * driver's reader takes them in its own time. Tests therefore poll function 3 until the expected
 * state shows or wait on the waker's count, and use fixed sleeps where nothing signals. Besides
 * decoding, they cover register answers, line settings put back, hang-up and calls from a second
 * thread.
 */
#include "platform/host/mouse/serial_mouse.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/terminal/terminal_session.h"

namespace platform::host::mouse {
namespace {

using namespace std::chrono_literals;

// A pseudo-terminal pair: the driver opens the terminal side as its serial
// device; the test plays the mouse on the controlling side.
class PseudoTerminal {
 public:
  // A failure at any step leaves device_ empty instead of throwing, and the fixture checks for
  // that. The terminal side cannot be opened until unlockpt has run, and the name is copied
  // because ptsname may reuse its buffer.
  PseudoTerminal() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    const char* name = ::ptsname(master_);
    if (name != nullptr) device_ = name;
  }
  ~PseudoTerminal() { closeMaster(); }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  const std::string& device() const { return device_; }
  // A fatal assertion here ends only send, not the calling test, which goes on after a failed or
  // short write.
  void send(const std::vector<std::uint8_t>& bytes) const {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Closing the controlling side is what hangs up the line. Setting master_ to -1 lets the hang-up
  // test close it early and the destructor call this again without closing the descriptor twice.
  void closeMaster() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }

 private:
  int master_ = -1;
  std::string device_;
};

struct CountingWaker final : Waker {
  void wake() override { wakes.fetch_add(1); }
  // Atomic because the count rises on the driver's reader while the test thread polls it.
  std::atomic<int> wakes{0};
};

bool sameState(const MouseState& a, const MouseState& b) {
  return a.buttons == b.buttons && a.x == b.x && a.y == b.y;
}

std::string text(const MouseState& s) {
  return "{" + std::to_string(s.buttons) + ", " + std::to_string(s.x) + ", " + std::to_string(s.y) +
         "}";
}

// Function 3 until it gives `want`; the limit only ends a hang.
::testing::AssertionResult reaches(SerialMouse& mouse, const MouseState& want) {
  MouseState last{};
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < deadline) {
    // Reading is not passive: a click shorter than a poll is reported pressed once and is then
    // spent, so a state passed over in this loop may be gone for later reads.
    last = mouse.readState();
    if (sameState(last, want)) return ::testing::AssertionSuccess();
    std::this_thread::sleep_for(1ms);
  }
  return ::testing::AssertionFailure() << "last " << text(last) << ", want " << text(want);
}

class SerialMouseOnPty : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no test tries to open an empty
  // path.
  void SetUp() override { ASSERT_FALSE(pty.device().empty()) << "no pseudo-terminal"; }

  // On failure the error is recorded and null returned, so callers assert the pointer before using
  // it. An empty mode makes the protocol query unsupported; gap is the silence after which an
  // unfinished packet is given up.
  std::unique_ptr<SerialMouse> open(SerialProtocol protocol, std::optional<std::uint16_t> mode,
                                    std::chrono::milliseconds gap = 100ms) {
    SerialMouseOptions options;
    options.protocol = protocol;
    options.protocolMode = mode;
    options.packetGap = gap;
    // The driver gets a plain pointer. The waker is a fixture member and the driver a local of the
    // test body, so the driver goes first.
    options.waker = &waker;
    auto opened = openSerialMouse(pty.device(), options);
    EXPECT_TRUE(opened) << opened.error();
    if (!opened) return nullptr;
    return std::move(opened).value();
  }

  PseudoTerminal pty;
  CountingWaker waker;
};

// The state is the absolute result after all steps so far, not the change this step makes; moving
// or dropping a motion step changes what later steps must expect.
struct Step {
  const char* what;
  std::vector<std::uint8_t> bytes;
  MouseState state;
};

// Waiting for each state before sending the next packet keeps a press and its release from falling
// between the same two reads.
void runSteps(PseudoTerminal& pty, SerialMouse& mouse, const std::vector<Step>& steps) {
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    pty.send(step.bytes);
    EXPECT_TRUE(reaches(mouse, step.state));
  }
}

TEST_F(SerialMouseOnPty, TwoButtonMouseEveryButtonAndMotion) {
  auto mouse = open(SerialProtocol::Microsoft, 2);
  ASSERT_TRUE(mouse);
  EXPECT_EQ(mouse->reset().ax, 0xFFFF);
  // The first byte has 0x40 set, 0x20 for left, 0x10 for right, and the top two bits of y and x in
  // its low four. So 0x42, 0, 0 is x = -128, taking 336 to 208; 0x4C, 0, 0x20 is y = -32, and at
  // two mickeys a pixel 96 becomes 80. A fourth byte carries the middle button. The last step adds
  // 4 * 127 to 208, giving 716, which is clamped to 632.
  runSteps(pty, *mouse,
           {
               {"left down", {0x60, 0x00, 0x00}, {1, 320, 96}},
               {"left up", {0x40, 0x00, 0x00}, {0, 320, 96}},
               {"right down", {0x50, 0x00, 0x00}, {2, 320, 96}},
               {"right up", {0x40, 0x00, 0x00}, {0, 320, 96}},
               {"middle down", {0x40, 0x00, 0x00, 0x20}, {4, 320, 96}},
               {"middle up", {0x40, 0x00, 0x00, 0x00}, {0, 320, 96}},
               {"right 16", {0x40, 0x10, 0x00}, {0, 336, 96}},
               {"left 128", {0x42, 0x00, 0x00}, {0, 208, 96}},
               {"up 32 mickeys", {0x4C, 0x00, 0x20}, {0, 208, 80}},
               {"far right, clamped",
                {0x41, 0x3F, 0x00, 0x41, 0x3F, 0x00, 0x41, 0x3F, 0x00, 0x41, 0x3F, 0x00},
                {0, 632, 80}},
           });
  EXPECT_GT(waker.wakes.load(), 0);
  EXPECT_EQ(mouse->queryProtocolMode().ax, 0xFFFF);
  EXPECT_EQ(mouse->queryProtocolMode().bx, 2);
}

TEST_F(SerialMouseOnPty, ThreeButtonMouseEveryButtonAndMotion) {
  auto mouse = open(SerialProtocol::MouseSystems, 3);
  ASSERT_TRUE(mouse);
  const MouseReset reset = mouse->reset();
  EXPECT_EQ(reset.ax, 0xFFFF);
  EXPECT_EQ(reset.bx, 3);
  // Button bits are low when pressed: 4 left, 2 middle, 1 right, so 0x83 is left alone and 0x81
  // left and middle. Two x, y pairs follow and are summed, with positive y upward: 4, 8, 4, 8
  // moves 8 right and 16 mickeys up, which is 8 pixels, from 96 to 88. 0xF8 and 0xF0 are -8 and
  // -16 and undo it.
  runSteps(pty, *mouse,
           {
               {"left down", {0x83, 0, 0, 0, 0}, {1, 320, 96}},
               {"middle too", {0x81, 0, 0, 0, 0}, {5, 320, 96}},
               {"right only", {0x86, 0, 0, 0, 0}, {2, 320, 96}},
               {"all up", {0x87, 0, 0, 0, 0}, {0, 320, 96}},
               {"up 16 mickeys, right 8", {0x87, 4, 8, 4, 8}, {0, 328, 88}},
               {"down and left, negative", {0x87, 0xF8, 0xF0, 0x00, 0x00}, {0, 320, 96}},
           });
  EXPECT_EQ(mouse->queryProtocolMode().bx, 3);
}

TEST_F(SerialMouseOnPty, PacketsSplitAcrossReadsAndNoiseBetween) {
  auto mouse = open(SerialProtocol::Microsoft, 2);
  ASSERT_TRUE(mouse);
  // Noise, then the start of a press: that it alone changes nothing cannot be
  // seen here (no sign tells when the reader has taken the bytes); the whole
  // press below, one report with its motion, shows it was held back.
  pty.send({0x13, 0x7F, 0x60});
  std::this_thread::sleep_for(20ms);  // in separate reads
  pty.send({0x08});
  std::this_thread::sleep_for(20ms);
  pty.send({0x00});
  // 0x60 starts a packet whatever the noise seemed to begin; with 0x08 and 0x00 it means left down
  // and 8 to the right, 320 to 328.
  EXPECT_TRUE(reaches(*mouse, {1, 328, 96}));
  pty.send({0x60, 0x01, 0x40, 0x00, 0x00});  // a packet cut short by the next one
  // The 0x40 byte starts afresh. Had the 0x01 of the cut packet counted, x would be 329.
  EXPECT_TRUE(reaches(*mouse, {0, 328, 96}));
}

TEST_F(SerialMouseOnPty, SilenceResynchronisesTheThreeButtonStream) {
  auto mouse = open(SerialProtocol::MouseSystems, 3, 30ms);
  ASSERT_TRUE(mouse);
  pty.send({0x87, 0x10});  // a packet that never ends
  // Five times the 30 ms gap. Without a resynchronisation the decoder would still want three bytes
  // and take 0x83, 0, 0 as motion, so the press would not show.
  std::this_thread::sleep_for(150ms);
  pty.send({0x83, 0, 0, 0, 0});
  EXPECT_TRUE(reaches(*mouse, {1, 320, 96})) << "the press is a new packet, not motion";
}

TEST_F(SerialMouseOnPty, ClickBetweenTwoPollsIsSeenOnce) {
  auto mouse = open(SerialProtocol::Microsoft, 2);
  ASSERT_TRUE(mouse);
  // The driver wakes the program after each report it has taken: the press,
  // then the release, with no poll between them.
  const auto wokenAfter = [&](int wakes) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (waker.wakes.load() <= wakes) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(1ms);
    }
    return true;
  };
  // Taken before sending, since the wake may come before the next statement runs.
  const int before = waker.wakes.load();
  pty.send({0x60, 0x00, 0x00});
  ASSERT_TRUE(wokenAfter(before)) << "the press";
  const int pressed = waker.wakes.load();
  pty.send({0x40, 0x00, 0x00});
  ASSERT_TRUE(wokenAfter(pressed)) << "the release";
  // The press is held over for one read although the button is already up; the second read gives
  // the current state.
  EXPECT_EQ(mouse->readState().buttons, 1);
  EXPECT_EQ(mouse->readState().buttons, 0);
}

TEST_F(SerialMouseOnPty, ResetCentresAndPointerCellFollowsShowAndHide) {
  auto mouse = open(SerialProtocol::Microsoft, 2);
  ASSERT_TRUE(mouse);
  mouse->reset();
  EXPECT_FALSE(mouse->pointerCell()) << "hidden after a reset";
  mouse->showPointer();
  mouse->showPointer();  // the counter stops at 0
  // Cells count from 1, row first: 96 / 8 + 1 = 13 and 320 / 8 + 1 = 41.
  EXPECT_EQ(mouse->pointerCell(), (PointerCell{13, 41}));
  // Each packet moves 127 right and 64 mickeys down. Four give x = 828 and y = 96 + 128 = 224,
  // clamped to 632 and 192, the last cell of the screen.
  pty.send({0x45, 0x3F, 0x00, 0x45, 0x3F, 0x00, 0x45, 0x3F, 0x00, 0x45, 0x3F, 0x00});
  EXPECT_TRUE(reaches(*mouse, {0, 632, 192}));
  EXPECT_EQ(mouse->pointerCell(), (PointerCell{25, 80}));
  mouse->hidePointer();
  EXPECT_FALSE(mouse->pointerCell());
  mouse->reset();
  EXPECT_TRUE(sameState(mouse->readState(), {0, 320, 96}));
}

TEST_F(SerialMouseOnPty, UnsupportedModeQueryKeepsTheCallersBx) {
  auto mouse = open(SerialProtocol::Microsoft, std::nullopt);
  ASSERT_TRUE(mouse);
  pty.send({0x50, 0x00, 0x00});
  ASSERT_TRUE(reaches(*mouse, {2, 320, 96}));
  // The read above left 2, the right button, in this thread's BX, and an unsupported query hands
  // that back.
  const ProtocolModeAnswer answer = mouse->queryProtocolMode();
  EXPECT_NE(answer.ax, 0xFFFF);
  EXPECT_EQ(answer.bx, 2) << "BX as function 3 left it";
  // Starts at a value the query should not give, so the 0 expected below must come from the call.
  std::uint16_t otherThreadsBx = 99;
  std::thread([&] { otherThreadsBx = mouse->queryProtocolMode().bx; }).join();
  EXPECT_EQ(otherThreadsBx, 0) << "another caller's registers are its own";
}

TEST_F(SerialMouseOnPty, LineIsSetForTheProtocolAndRestoredAfter) {
  // Terminal settings belong to the device, not to one descriptor, so this second descriptor sees
  // what the driver sets and still works after the driver has closed its own.
  const int watcher = ::open(pty.device().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(watcher, 0);
  termios before{};
  ASSERT_EQ(::tcgetattr(watcher, &before), 0);
  for (const auto protocol : {SerialProtocol::Microsoft, SerialProtocol::MouseSystems}) {
    SCOPED_TRACE(protocol == SerialProtocol::Microsoft ? "two-button" : "three-button");
    {
      // The inner scope destroys the driver before the settings are read again, so the comparison
      // below tests what its destructor put back.
      auto mouse = open(protocol, protocolModeOf(protocol));
      ASSERT_TRUE(mouse);
      termios during{};
      ASSERT_EQ(::tcgetattr(watcher, &during), 0);
      // A pseudo-terminal keeps eight bits whatever is asked (the decoder of the
      // 7-bit protocol drops the eighth), so only the three-button size shows.
      if (protocol == SerialProtocol::MouseSystems) {
        EXPECT_EQ(during.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
      }
      EXPECT_EQ(during.c_cflag & (PARENB | CSTOPB), 0u);
      EXPECT_EQ(::cfgetispeed(&during), static_cast<speed_t>(B1200));
      // With ICANON off bytes arrive without waiting for a line end; with ECHO off the terminal
      // does not send the packets back to the mouse's side.
      EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u);
    }
    termios after{};
    ASSERT_EQ(::tcgetattr(watcher, &after), 0);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
  }
  ::close(watcher);
}

// The ways out that skip the destructor (signal handlers, Ctrl-Break) put the
// line back through the terminal session; once the driver is closed they
// leave the device alone, whoever has it by then.
TEST_F(SerialMouseOnPty, RestoreNowPutsTheOpenLineBackAndForgetsAClosedOne) {
  const int watcher = ::open(pty.device().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(watcher, 0);
  termios before{};
  ASSERT_EQ(::tcgetattr(watcher, &before), 0);
  // Compares the four flag words and the input speed; the control characters are not compared.
  auto same = [](const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && ::cfgetispeed(&a) == ::cfgetispeed(&b);
  };
  termios now{};
  {
    auto mouse = open(SerialProtocol::MouseSystems, 3);
    ASSERT_TRUE(mouse);
    pty.send({0x82, 0, 0, 0, 0});  // the reader busy meanwhile
    ASSERT_EQ(::tcgetattr(watcher, &now), 0);
    // The driver must have changed the line first, or the restore would prove nothing.
    ASSERT_FALSE(same(now, before));
    terminal::TerminalSession::restoreNow();
    ASSERT_EQ(::tcgetattr(watcher, &now), 0);
    EXPECT_TRUE(same(now, before));
  }
  // Opened now, it takes the lowest free number: the closed driver's.
  const int reused = ::open(pty.device().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(reused, 0);
  // Raw settings set this line apart from before: if the closed driver's record were still kept,
  // restoreNow would write the old settings through the reused number and the watcher would see
  // them.
  termios other = before;
  ::cfmakeraw(&other);
  ASSERT_EQ(::tcsetattr(reused, TCSANOW, &other), 0);
  terminal::TerminalSession::restoreNow();
  ASSERT_EQ(::tcgetattr(watcher, &now), 0);
  EXPECT_TRUE(same(now, other));
  ::close(reused);
  ::close(watcher);
}

TEST_F(SerialMouseOnPty, HangUpKeepsTheLastStateAndShutsDownCleanly) {
  auto mouse = open(SerialProtocol::Microsoft, 2);
  ASSERT_TRUE(mouse);
  pty.send({0x60, 0x08, 0x00});
  ASSERT_TRUE(reaches(*mouse, {1, 328, 96}));
  // Nothing tells when the reader has seen the hang-up; a reader that did not
  // stop watching the dead line would spin on it, which the CPU time shows.
  const auto cpuTime = [] {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
  };
  // The process clock counts all threads, so the reader's time is in it while the sleeping test
  // adds next to none. A spin lasting the 100 ms would go well past the 30 ms limit.
  const auto cpuBefore = cpuTime();
  pty.closeMaster();
  std::this_thread::sleep_for(100ms);
  EXPECT_LT(cpuTime() - cpuBefore, 30ms) << "the reader spins on the hung-up line";
  EXPECT_TRUE(sameState(mouse->readState(), {1, 328, 96}));
  // The smart pointer's own reset, which destroys the driver, not the driver's function 0 reached
  // with an arrow.
  mouse.reset();  // joins the reader
}

TEST_F(SerialMouseOnPty, FunctionThreeFromAnotherThreadWhilePacketsArrive) {
  auto mouse = open(SerialProtocol::Microsoft, 2);
  ASSERT_TRUE(mouse);
  std::atomic<bool> stop{false};
  std::thread tick([&] {
    while (!stop.load()) {
      const MouseState s = mouse->readState();
      EXPECT_LE(s.x, 632);
      EXPECT_LE(s.y, 192);
    }
  });
  for (int i = 0; i < 50; ++i) pty.send({0x61, 0x3F, 0x00});  // right 127 each
  // The third packet already passes the edge, 320 + 3 * 127 = 701, and the rest leave x at 632. A
  // fatal assertion here would return with the thread still joinable, which ends the process.
  EXPECT_TRUE(reaches(*mouse, {1, 632, 96}));
  stop.store(true);
  tick.join();
}

TEST_F(SerialMouseOnPty, HostSettingsChooseProtocolAndModeAnswer) {
  struct Row {
    SerialProtocol protocol;
    std::optional<std::uint16_t> mode;  // as the settings give it
    std::uint16_t buttonCount;
    std::vector<std::uint8_t> leftDown;
  };
  // The button count follows the protocol and the mode answer follows the setting: mode 7 still
  // resets with 3 buttons, and an empty mode must leave AX other than 0xFFFF.
  const std::vector<Row> table{
      {SerialProtocol::Microsoft, 2, 2, {0x60, 0, 0}},
      {SerialProtocol::MouseSystems, 3, 3, {0x83, 0, 0, 0, 0}},
      {SerialProtocol::MouseSystems, 7, 3, {0x83, 0, 0, 0, 0}},  // DOS_MOUSE_MODE=7
      {SerialProtocol::Microsoft, std::nullopt, 2, {0x60, 0, 0}},
  };
  for (const Row& row : table) {
    HostSettings settings;
    settings.mouse = MouseSetting::Serial;
    settings.serialDevice = pty.device();
    settings.serialProtocol = row.protocol;
    settings.protocolMode = row.mode;
    auto opened = openSerialMouse(settings);
    ASSERT_TRUE(opened) << opened.error();
    // This overload takes only the settings, so the waker is handed over once the driver is
    // already open.
    opened.value()->setWaker(&waker);
    EXPECT_EQ(opened.value()->reset().bx, row.buttonCount);
    const ProtocolModeAnswer answer = opened.value()->queryProtocolMode();
    EXPECT_EQ(answer.ax == 0xFFFF, row.mode.has_value());
    if (row.mode) {
      EXPECT_EQ(answer.bx, *row.mode);
    }
    const int before = waker.wakes.load();
    pty.send(row.leftDown);
    EXPECT_TRUE(reaches(*opened.value(), {1, 320, 96}));
    EXPECT_GT(waker.wakes.load(), before) << "the waker set after opening is woken";
    pty.send(row.protocol == SerialProtocol::Microsoft
                 ? std::vector<std::uint8_t>{0x40, 0, 0}
                 : std::vector<std::uint8_t>{0x87, 0, 0, 0, 0});
    EXPECT_TRUE(reaches(*opened.value(), {0, 320, 96}));
  }
}

TEST(SerialMouseOpen, DeviceThatCannotBeOpenedGivesOneLine) {
  const auto opened = openSerialMouse("/nonexistent/ttyS9", SerialMouseOptions{});
  ASSERT_FALSE(opened);
  EXPECT_NE(opened.error().find("/nonexistent/ttyS9"), std::string::npos) << opened.error();
  EXPECT_NE(opened.error().find("No such file or directory"), std::string::npos) << opened.error();
  // The error has no line break, so a caller can print it as a single message.
  EXPECT_EQ(opened.error().find('\n'), std::string::npos);
}

}  // namespace
}  // namespace platform::host::mouse
