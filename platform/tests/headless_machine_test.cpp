/*
 * Tests the simulated PC through the same accessors that program code uses. Each test makes a
 * machine and binds it for its own scope, so the binding ends before the machine does. Time moves
 * only by runTick() and pauses, which makes key arrival and tone lengths exact.
 */
#include "platform/fake/headless_machine.h"

#include <gtest/gtest.h>

namespace platform::fake {
namespace {

// A handler is a bare function pointer without a context, so the count must be a global, set to 0
// by the test that uses it.
int ticksSeen = 0;
void countTick() { ++ticksSeen; }

TEST(HeadlessMachine, ScriptRunsAtItsTicksBeforeTheTickHandler) {
  HeadlessMachine pc;
  MachineBinding bound(pc.machine());
  ticksSeen = 0;
  interrupts().setVector(TimerTickVector, &countTick);
  pc.keyAt(2, platform::EnterKey);
  // The key is due at tick 2, so after this first tick nothing may be waiting.
  pc.runTick();
  EXPECT_FALSE(keyboard().peekKey());
  pc.runTick();
  EXPECT_EQ(keyboard().peekKey(), platform::EnterKey);
  EXPECT_EQ(ticksSeen, 2);
}

TEST(HeadlessMachine, PausesAdvanceTheClockAndRecordTones) {
  HeadlessMachine pc;
  MachineBinding bound(pc.machine());
  const TimeOfDay start = clock().timeOfDay();
  speaker().soundOn(600);
  clock().pauseMilliseconds(150);
  speaker().soundOff();
  clock().pauseMilliseconds(20);
  speaker().soundOn(500);
  clock().pauseMilliseconds(100);
  speaker().soundOff();
  // A tone's length is the time paused between soundOn and soundOff; the silent 20 ms leave no
  // entry.
  EXPECT_EQ(pc.speaker().tones(), (std::vector<Tone>{{600, 150}, {500, 100}}));
  const TimeOfDay end = clock().timeOfDay();
  // All pauses count, tone or not: 150 + 20 + 100 = 270. Differences of both fields are needed
  // because the seconds may turn over on the way.
  EXPECT_EQ((end.seconds - start.seconds) * 1000 + end.milliseconds - start.milliseconds, 270u);
}

TEST(HeadlessMachine, ConsoleGivesZeroThenScanCodeForExtendedKeys) {
  HeadlessMachine pc;
  MachineBinding bound(pc.machine());
  // F3 is the word 0x3D00: its low byte 0 comes first and 0x3D is held for the next read. Esc is
  // 0x011B, so it gives 27 and nothing after it.
  pc.keyboard().push(F3Key);
  pc.keyboard().push(EscKey);
  EXPECT_TRUE(console().keyWaiting());
  EXPECT_EQ(console().readByte(), 0);
  EXPECT_EQ(console().readByte(), 0x3D);
  EXPECT_EQ(console().readByte(), 27);
  EXPECT_FALSE(console().keyWaiting());
}

TEST(HeadlessMachine, AbsentMouseAnswersNoDriver) {
  HeadlessMachine pc(HeadlessOptions{.mousePresent = false});
  MachineBinding bound(pc.machine());
  EXPECT_EQ(mouse().reset().ax, 0);
  // Buttons are set on the simulated mouse to show that an absent driver still reports none.
  pc.mouse().set({3, 100, 50});
  EXPECT_EQ(mouse().readState().buttons, 0);
  EXPECT_NE(mouse().queryProtocolMode().ax, 0xFFFF);
}

}  // namespace
}  // namespace platform::fake
