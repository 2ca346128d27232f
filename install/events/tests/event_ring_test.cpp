/*
 * Drives the event layer one simulated tick at a time and compares the events that come out with
 * hand-worked sequences. A test changes the headless machine's keyboard or mouse, runs a tick so
 * that the hooked handler polls them, and reads the ring with nextEvent. The ring, its timing, the
 * hot zones and the saved vectors are globals that outlive a test, so each test that starts the
 * events also stops them before its machine goes away. The last test exchanges the simulated tick
 * for a real one on another thread, where ordering and masking matter.
 */
#include "install/events/event_ring.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "install/events/hot_zones.h"
#include "platform/fake/headless_machine.h"
#include "platform/host/pc/host_interrupts.h"
#include "platform/keyboard.h"

namespace install {
namespace {

using platform::MouseState;
using platform::fake::HeadlessMachine;

// A lower-case key word; translateKey takes 32 off its ASCII byte, 121 to 89, so it arrives as
// KeyY.
constexpr std::uint16_t KeyWordY = platform::letterKey('y');
constexpr std::uint16_t StartX = 320;
constexpr std::uint16_t StartY = 96;

class EventRingTest : public testing::Test {
 protected:
  // Zones left by an earlier test go first, then the count, so the next zone added gets id 0. The
  // mouse is placed before startEvents because restartRing takes its position and buttons as the
  // baseline; placed later, the first tick would report a move.
  void SetUp() override {
    removeHotZones(1);
    resetHotZoneCount();
    machine.mouse().set(mouse);
    startEvents();
  }
  // Runs while the machine and its binding still exist, since stopEvents writes the saved vectors
  // through them.
  void TearDown() override { stopEvents(); }

  // Empties the ring, oldest event first. NoEvent marks the end and is not part of the result.
  std::vector<InputEvent> drain() {
    std::vector<InputEvent> events;
    for (InputEvent event = nextEvent(); event.kind != NoEvent; event = nextEvent()) {
      events.push_back(event);
    }
    return events;
  }

  // One character a tick, the change made at the start of that tick:
  //   .  nothing       L/l left down/up   R/r right down/up   M/m middle down/up
  //   B/b both left and right down/up     >  pointer moves 8 units right
  //   k  the key "y"   K  the key "y" and the left button down
  //   P  the left button down and a move of 8 units right
  // Gives the events as "kind@tick", the tick counted from 0, drained every tick.
  std::string play(std::string_view script) {
    // The mouse member keeps its state from step to step: after L the button stays down until l,
    // whatever steps come between.
    std::string seen;
    int tick = 0;
    for (const char step : script) {
      switch (step) {
        case 'L':
          mouse.buttons |= platform::LeftButtonBit;
          break;
        case 'l':
          mouse.buttons &= ~platform::LeftButtonBit;
          break;
        case 'R':
          mouse.buttons |= platform::RightButtonBit;
          break;
        case 'r':
          mouse.buttons &= ~platform::RightButtonBit;
          break;
        case 'M':
          mouse.buttons |= platform::MiddleButtonBit;
          break;
        case 'm':
          mouse.buttons &= ~platform::MiddleButtonBit;
          break;
        case 'B':
          mouse.buttons |= platform::LeftButtonBit | platform::RightButtonBit;
          break;
        case 'b':
          mouse.buttons &= ~(platform::LeftButtonBit | platform::RightButtonBit);
          break;
        case '>':
          mouse.x = static_cast<std::uint16_t>(mouse.x + 8);
          break;
        case 'k':
          machine.keyboard().push(KeyWordY);
          break;
        case 'P':
          mouse.buttons |= platform::LeftButtonBit;
          mouse.x = static_cast<std::uint16_t>(mouse.x + 8);
          break;
        case 'K':
          machine.keyboard().push(KeyWordY);
          mouse.buttons |= platform::LeftButtonBit;
          break;
        default:
          break;
      }
      // Set before the tick, so the poll of this same tick sees the change: an L as first step
      // gives 1@0.
      machine.mouse().set(mouse);
      machine.runTick();
      // Reading after each tick ties an event to the tick that posted it and keeps a long script
      // from filling the ring. One tick can give two events, as B does.
      for (const InputEvent& event : drain()) {
        if (!seen.empty()) seen += ' ';
        seen += std::to_string(event.kind) + "@" + std::to_string(tick);
      }
      ++tick;
    }
    return seen;
  }

  // The order of these members matters: the binding is built from the machine, and being declared
  // after it is destroyed before it.
  HeadlessMachine machine;
  platform::MachineBinding binding{machine.machine()};
  MouseState mouse{0, StartX, StartY};
};

std::string quiet(int ticks) { return std::string(static_cast<std::size_t>(ticks), '.'); }

// One script for play and the exact event string it must give; what appears in the failure
// message.
struct ScriptCase {
  const char* what;
  std::string script;
  std::string events;
};

// The timing counts quiet ticks, not elapsed ones. In L...l...L.l.L the release at tick 4 records
// a hold of 3 and the press at tick 8 finds a gap of 3, both within DoubleClickTicks, so it is a
// double-click. The release at tick 10 records no hold because of the latch, so the press at tick
// 12 is plain. In L>>l.L the two moves add nothing to the quiet count, so the hold is 0.
TEST_F(EventRingTest, TickScripts) {
  const ScriptCase cases[] = {
      {"nothing for 35 ticks", quiet(35), ""},
      {"36 quiet ticks give one Idle", quiet(36), "8@35"},
      {"72 give two", quiet(72), "8@35 8@71"},
      {"press, release, press within 3 quiet ticks each; release; a fourth press", "L...l...L.l.L",
       "1@0 2@4 3@8 2@10 1@12"},
      {"release 4 quiet ticks after the press: no double-click", "L....l...L", "1@0 2@5 1@9"},
      {"press 4 quiet ticks after the release: no double-click", "L...l....L", "1@0 2@4 1@9"},
      {"press and release in consecutive ticks, press next tick", "LlL", "1@0 2@1 3@2"},
      {"a left click then a quick right press (shared timing)", "L.l.R", "1@0 2@2 6@4"},
      {"a right click then a quick left press", "R.r.L", "4@0 5@2 3@4"},
      {"movement between the release and the press", "L.l>L", "1@0 2@2 7@3 1@4"},
      {"movement while held neither counts nor prevents the double-click", "L>>l.L",
       "1@0 7@1 7@2 2@3 3@5"},
      {"a key between release and press restarts the gap count", "L.l..k..L", "1@0 2@2 9@5 3@8"},
      {"the same without the key", "L.l.....L", "1@0 2@2 1@8"},
      {"a press held through an Idle: the hold counts from the Idle", "L" + quiet(36) + "l.L",
       "1@0 8@36 2@37 3@39"},
      {"held 35 quiet ticks: too long for a double-click", "L" + quiet(35) + "l.L",
       "1@0 2@36 1@38"},
      {"a key and a mouse change in one tick: the key first, the press a tick later", "K.",
       "9@0 1@1"},
      {"both buttons in one tick: right first", "B.b", "4@0 1@0 5@2 2@2"},
      {"middle button alone posts nothing", "M..m" + quiet(30), ""},
      {"a middle change resets the quiet count", quiet(20) + "M" + quiet(36), "8@56"},
      {"a key resets the quiet count; the Idle follows 36 ticks later", quiet(20) + "k" + quiet(36),
       "9@20 8@56"},
      {"a move does not reset the quiet count", quiet(20) + ">" + quiet(16), "7@20 8@36"},
      {"a press with a move in one tick: the press, then the move a tick later", "P.", "1@0 7@1"},
  };
  for (const ScriptCase& c : cases) {
    // Restarting clears hold, gap and quiet count, so no case inherits the timing of the one
    // before. The mouse goes back first, because startEvents reads the new baseline from it.
    stopEvents();
    mouse = MouseState{0, StartX, StartY};
    machine.mouse().set(mouse);
    startEvents();
    EXPECT_EQ(play(c.script), c.events) << c.what << ": " << c.script;
  }
}

TEST_F(EventRingTest, EventsCarryPositionAndCode) {
  mouse = MouseState{0, 100, 40};
  machine.mouse().set(mouse);
  machine.runTick();
  EXPECT_EQ(drain(), (std::vector<InputEvent>{{PointerMove, 100, 40, 0}}));

  // The press carries its position but does not update the last position.
  mouse = MouseState{platform::LeftButtonBit, 108, 40};
  machine.mouse().set(mouse);
  machine.runTick();
  // The first tick reports the button and returns before the move test, leaving lastX at 100. This
  // second tick finds the buttons unchanged and x at 108, so it posts the move though the pointer
  // has stopped.
  machine.runTick();
  EXPECT_EQ(drain(),
            (std::vector<InputEvent>{{LeftPress, 108, 40, NoHotZone}, {PointerMove, 108, 40, 0}}));

  // A key keeps the last position; the Idle after it repeats the key's code.
  machine.keyboard().push(KeyWordY);
  // One tick for the key, which sets the quiet count to 0, then the 36 quiet ticks that make an
  // Idle.
  machine.runTicks(37);
  EXPECT_EQ(drain(), (std::vector<InputEvent>{{KeyPress, 108, 40, KeyY}, {Idle, 108, 40, KeyY}}));
}

// The held button is part of the baseline, so it differs from nothing until it is released. Five
// ticks are too few for an Idle.
TEST_F(EventRingTest, ButtonHeldAtStartPostsNothingUntilItChanges) {
  stopEvents();
  machine.mouse().set(MouseState{platform::LeftButtonBit, StartX, StartY});
  startEvents();
  machine.runTicks(5);
  EXPECT_TRUE(drain().empty());
  machine.mouse().set(MouseState{0, StartX, StartY});
  machine.runTick();
  const std::vector<InputEvent> events = drain();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, LeftRelease);
}

// The tick moves the key from the keyboard into the ring, and stopEvents leaves it there; it is
// the restart that sets both indices back to -1.
TEST_F(EventRingTest, StartEventsDiscardsWhatWasWaiting) {
  machine.keyboard().push(KeyWordY);
  machine.runTick();
  stopEvents();
  startEvents();
  EXPECT_EQ(nextEvent().kind, NoEvent);
}

TEST(EventHooks, StartingTwiceDoesNotChainTheHandlerToItself) {
  HeadlessMachine machine;
  platform::MachineBinding binding{machine.machine()};
  const platform::InterruptHandler original =
      machine.interrupts().getVector(platform::TimerTickVector);
  startEvents();
  startEvents();
  machine.keyboard().push(KeyWordY);
  machine.runTicks(2);  // would recurse without end if the tick passed control to itself
  EXPECT_EQ(nextEvent().kind, KeyPress);
  stopEvents();
  EXPECT_EQ(machine.interrupts().getVector(platform::TimerTickVector), original);
}

// Ten slots hold nine events: a write index one step behind the read index means full, and equal
// indices mean empty, so one slot stays unused.
TEST_F(EventRingTest, RingHoldsNineUnreadEvents) {
  for (int key = 0; key < 10; ++key) {
    // Adding to the word changes its ASCII byte, 0x61 for a, 0x62 for b; translateKey ignores the
    // scan code when that byte is not zero.
    machine.keyboard().push(static_cast<std::uint16_t>(0x1E61 + key));  // a, b, c, ...
    machine.runTick();
  }
  EXPECT_FALSE(postEvent(KeyPress, 0, 0, 1));  // full: nine waiting
  EXPECT_EQ(nextEvent().code, 'A');
  EXPECT_TRUE(postEvent(KeyPress, 1, 2, 3));  // one read makes room for one
  EXPECT_FALSE(postEvent(KeyPress, 0, 0, 4));
  std::vector<std::uint16_t> codes;
  for (InputEvent event = nextEvent(); event.kind != NoEvent; event = nextEvent()) {
    codes.push_back(event.code);
  }
  // The tenth key was dropped; the posted event follows the eight left.
  EXPECT_EQ(codes, (std::vector<std::uint16_t>{'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 3}));
  // pollInput takes a key from the keyboard before it tests for room, so the dropped tenth key is
  // not left waiting there either.
  EXPECT_EQ(machine.keyboard().waiting(), 0u);
}

// Forty events pass through ten slots, so the indices wrap several times. Reading after each third
// post keeps at most three waiting; code 40 is left for the loop after the posts.
TEST_F(EventRingTest, EventsKeepTheirOrderAcrossTheWrap) {
  std::vector<std::uint16_t> read;
  for (std::uint16_t code = 1; code <= 40; ++code) {
    ASSERT_TRUE(postEvent(KeyPress, code, 0, code));
    if (code % 3 == 0) {
      for (InputEvent event = nextEvent(); event.kind != NoEvent; event = nextEvent()) {
        read.push_back(event.code);
      }
    }
  }
  for (InputEvent event = nextEvent(); event.kind != NoEvent; event = nextEvent()) {
    read.push_back(event.code);
  }
  ASSERT_EQ(read.size(), 40u);
  for (std::uint16_t i = 0; i < 40; ++i) EXPECT_EQ(read[i], i + 1);
}

TEST_F(EventRingTest, EmptyRingGivesNoEvent) {
  EXPECT_EQ(nextEvent().kind, NoEvent);
  EXPECT_TRUE(postEvent(RightPress, 5, 6, 7));
  EXPECT_EQ(nextEvent(), (InputEvent{RightPress, 5, 6, 7}));
  EXPECT_EQ(nextEvent().kind, NoEvent);
}

TEST_F(EventRingTest, CtrlBreakIsSwallowedAndArrivesAsKey255) {
  EXPECT_EQ(machine.interrupts().getVector(platform::CtrlBreakVector), &onCtrlBreak);
  EXPECT_EQ(machine.interrupts().getVector(platform::TimerTickVector), &onTimerTick);
  // The word 0 becomes 0xFFFF, whose low byte is 255 and not 0, so translateKey returns it as a
  // plain code without the extended table.
  machine.keyboard().push(0x0000);
  machine.runTick();
  EXPECT_EQ(nextEvent().code, KeyCtrlBreak);
}

// Global because the handler takes no arguments; a test sets it to 0 before counting.
int chainedTicks = 0;
void countingTickHandler() { ++chainedTicks; }
// A handler distinct from onCtrlBreak, so that a vector put back can be told from one still
// hooked.
void previousBreakHandler() {}

TEST(EventHooks, ChainTheTickAndPutBothVectorsBack) {
  HeadlessMachine machine;
  platform::MachineBinding binding{machine.machine()};
  machine.interrupts().setVector(platform::TimerTickVector, &countingTickHandler);
  machine.interrupts().setVector(platform::CtrlBreakVector, &previousBreakHandler);
  startEvents();
  chainedTicks = 0;
  machine.keyboard().push(KeyWordY);
  // pollInput returns early on a key tick, but onTimerTick calls the previous handler after it
  // returns, so the chain does not depend on what the poll found.
  machine.runTicks(3);  // a key tick and two quiet ticks all pass control on
  EXPECT_EQ(chainedTicks, 3);
  stopEvents();
  EXPECT_EQ(machine.interrupts().getVector(platform::TimerTickVector), &countingTickHandler);
  EXPECT_EQ(machine.interrupts().getVector(platform::CtrlBreakVector), &previousBreakHandler);
  // Unread events stay after the hooks are gone, and no more arrive.
  machine.keyboard().push(KeyWordY);
  machine.runTick();
  EXPECT_EQ(nextEvent().kind, KeyPress);
  EXPECT_EQ(nextEvent().kind, NoEvent);
}

TEST(EventHooks, StopWithoutStartLeavesTheVectorsAlone) {
  HeadlessMachine machine;
  platform::MachineBinding binding{machine.machine()};
  machine.interrupts().setVector(platform::TimerTickVector, &countingTickHandler);
  machine.interrupts().setVector(platform::CtrlBreakVector, &previousBreakHandler);
  // With nothing hooked this must return before touching a vector; otherwise it would store
  // handlers saved by an earlier test, or null.
  stopEvents();
  {
    ScopedEventHooks hooks;
    EXPECT_EQ(machine.interrupts().getVector(platform::TimerTickVector), &onTimerTick);
  }
  stopEvents();  // a second stop after the guard's
  EXPECT_EQ(machine.interrupts().getVector(platform::TimerTickVector), &countingTickHandler);
  EXPECT_EQ(machine.interrupts().getVector(platform::CtrlBreakVector), &previousBreakHandler);
}

TEST_F(EventRingTest, PointerWrappersCallTheDriver) {
  showPointer();
  EXPECT_TRUE(machine.mouse().pointerVisible());
  hidePointer();
  EXPECT_FALSE(machine.mouse().pointerVisible());
}

TEST_F(EventRingTest, ButtonEventsCarryTheHotZoneUnderThePointer) {
  ASSERT_EQ(addHotZone(1, 300, 90, 340, 100), 0);
  mouse.buttons = platform::LeftButtonBit;
  machine.mouse().set(mouse);
  machine.runTick();
  // The button test comes before the move test, so this tick gives just the release, with the code
  // for its new position: findHotZone's -1 becomes 0xFFFF.
  mouse = MouseState{0, 500, 10};  // released outside the zone
  machine.mouse().set(mouse);
  machine.runTick();
  const std::vector<InputEvent> events = drain();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].code, 0);
  EXPECT_EQ(events[1].code, NoHotZone);
  removeHotZones(1);
}

using Milliseconds = std::uint64_t;

// Measures by the machine's own microsecond count rather than the time of day that
// waitMilliseconds reads, so the check also holds across midnight.
Milliseconds waited(HeadlessMachine& machine, std::int16_t ms) {
  const std::uint64_t before = machine.now_us();
  waitMilliseconds(ms);
  return (machine.now_us() - before) / 1000;
}

TEST_F(EventRingTest, WaitMillisecondsWaitsByTheClockWhileTicksGoOn) {
  // Due three ticks ahead, thus in the middle of the wait; it reaches the ring because the wait
  // halts for interrupts and the tick goes on polling.
  machine.keyAt(machine.ticks() + 3, KeyWordY);
  const Milliseconds elapsed = waited(machine, 500);
  EXPECT_GE(elapsed, 500u);
  EXPECT_LT(elapsed, 500u + 55u + 10u);  // one tick of clock resolution, one DOS hundredth
  EXPECT_EQ(nextEvent().kind, KeyPress);
}

// The elapsed time is compared before the first halt, and 0 already meets such a limit, so no tick
// passes.
TEST_F(EventRingTest, WaitMillisecondsOfZeroOrLessReturnsAtOnce) {
  const std::uint64_t ticks = machine.ticks();
  waitMilliseconds(0);
  waitMilliseconds(-1);
  waitMilliseconds(-32768);
  EXPECT_EQ(machine.ticks(), ticks);
}

TEST(WaitMilliseconds, GoesOnAcrossMidnight) {
  HeadlessMachine machine;
  platform::MachineBinding binding{machine.machine()};
  // From noon to 200 ms before midnight.
  machine.advance_us(12ull * 3600 * 1000000 - 200000);
  // The start reads 86,399,800. Once the clock reads 300 after midnight, the difference is
  // -86,399,500, and adding a day's 86,400,000 gives 500, which ends the wait.
  const Milliseconds elapsed = waited(machine, 500);
  EXPECT_GE(elapsed, 500u);
  EXPECT_LT(elapsed, 500u + 55u + 10u);
}

}  // namespace
}  // namespace install

namespace install {
namespace {

// The host's tick runs the handler on its own thread: keys pushed and buttons
// changed by the test (masked, as the host's input side does), posts and reads
// by program code, hot zones added and removed meanwhile.
TEST(EventRingOnTheHostTick, EverythingArrivesInOrderWithoutRaces) {
  HeadlessMachine headless;
  platform::host::pc::HostInterrupts interrupts;
  platform::Machine bound = headless.machine();
  // Exchanged before the binding, so startEvents hooks the vectors of the controller whose tick
  // really runs; keyboard and mouse stay the headless ones.
  bound.interrupts = &interrupts;
  platform::MachineBinding binding(bound);
  startEvents();
  interrupts.startTick();

  constexpr int Keys = 12;
  int pushed = 0, keysSeen = 0, posted = 0, postsSeen = 0, buttonEvents = 0;
  std::uint16_t nextKey = 'A';
  bool ordered = true;
  std::uint16_t buttons = 0;
  const auto drainAll = [&] {
    for (InputEvent event = nextEvent(); event.kind != NoEvent; event = nextEvent()) {
      // Code 1 marks the test's own posts. The pushed letters arrive as 65 to 76, so the two
      // cannot be confused.
      if (event.kind == KeyPress && event.code == 1) {
        ++postsSeen;
      } else if (event.kind == KeyPress) {
        ordered = ordered && event.code == nextKey;
        ++nextKey;
        ++keysSeen;
      } else if (event.kind == LeftPress || event.kind == LeftRelease ||
                 event.kind == LeftDoubleClick) {
        ++buttonEvents;
      }
    }
  };
  // The limit on rounds lets the test end with a failed count instead of hanging if keys stop
  // arriving.
  for (int round = 0; keysSeen < Keys && round < 400; ++round) {
    {
      // Masked so that the tick cannot poll between the key and the button change, or while either
      // is being written.
      platform::InterruptsOff masked(interrupts);
      // The next key waits until the tick has taken the last one, so at most one is in the
      // keyboard at a time.
      if (pushed < Keys && headless.keyboard().waiting() == 0) {
        headless.keyboard().push(static_cast<std::uint16_t>(0x1E00 | ('a' + pushed)));
        ++pushed;
      }
      buttons ^= platform::LeftButtonBit;
      headless.mouse().set({buttons, 320, 96});
    }
    // Unmasked here, so the tick may be searching the zones meanwhile. Removing the zone at the
    // end of the round keeps the table from filling.
    addHotZone(5, 300, 90, 340, 100);
    // A full ring refuses the post, so it counts only when stored; the final comparison then
    // expects each counted post to be read.
    if (postEvent(KeyPress, 0, 0, 1)) ++posted;
    drainAll();
    interrupts.waitForInterrupt();
    removeHotZones(5);
  }
  // The tick stops before the hooks go, so nothing is added after that, and the last drain finds
  // what was still unread.
  interrupts.stopTick();
  stopEvents();
  drainAll();
  EXPECT_EQ(keysSeen, Keys);
  EXPECT_TRUE(ordered);
  EXPECT_EQ(postsSeen, posted);
  EXPECT_GT(buttonEvents, 0);
}

}  // namespace
}  // namespace install
