#include "platform/host/pc/host_interrupts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

namespace platform::host::pc {
namespace {

using std::chrono::milliseconds;
using SteadyClock = std::chrono::steady_clock;

// Handlers are plain functions, as interrupt vectors are: their state is here.
HostInterrupts* current = nullptr;
InterruptHandler previousTick = nullptr;
std::atomic<int> ownTicks{0};
std::atomic<int> chainedTicks{0};
// Touched by program code only between CLI and STI, and by the handler: plain
// on purpose, so that ThreadSanitizer checks that the mask really excludes.
bool programInsideCli = false;
int overlaps = 0;
int handlerRuns = 0;

void countingChain() { ++chainedTicks; }
void countingTick() {
  ++ownTicks;
  previousTick();  // every tick passes control on to the saved handler
}
void checkingTick() {
  if (programInsideCli) ++overlaps;
  ++handlerRuns;
}
void tickThatMasks() {
  // The handler runs masked already: these must neither block nor unmask.
  current->disableInterrupts();
  current->enableInterrupts();
  current->disableInterrupts();
  ++ownTicks;
}
std::atomic<int> ownCtrlBreaks{0};
void swallowCtrlBreak() { ++ownCtrlBreaks; }

template <typename Predicate>
bool eventually(Predicate done, milliseconds limit = milliseconds(3000)) {
  const auto until = SteadyClock::now() + limit;
  while (!done()) {
    if (SteadyClock::now() > until) return false;
    std::this_thread::sleep_for(milliseconds(1));
  }
  return true;
}

// Runs `trial` (true: it showed what it looks for) until it has shown it
// `wanted` times, at most `trials` times. For what shows only as a time (a
// wait that ends before its bound): a trial that a loaded machine made late
// is only not counted, and a fault shows in every trial.
template <typename Trial>
bool shownInTrials(int wanted, int trials, Trial trial) {
  int shown = 0;
  for (int i = 0; i < trials && shown < wanted; ++i) {
    if (trial()) ++shown;
  }
  return shown == wanted;
}

void waitTicks(HostInterrupts& interrupts, std::uint64_t count) {
  const std::uint64_t until = interrupts.ticks() + count;
  while (interrupts.ticks() < until) interrupts.waitForInterrupt();
}

struct CountingIdleHook final : IdleHook {
  void beforeSleep() override { ++calls; }
  int calls = 0;
};

TEST(HostInterrupts, DefaultVectorsAndRestoringThem) {
  HostInterrupts interrupts;
  const InterruptHandler biosTick = interrupts.getVector(TimerTickVector);
  ASSERT_NE(biosTick, nullptr);
  biosTick();  // the default returns at once
  ASSERT_NE(interrupts.getVector(CtrlBreakVector), nullptr);
  EXPECT_NE(interrupts.getVector(CtrlBreakVector), biosTick) << "1Bh has the host's action";

  interrupts.setVector(TimerTickVector, &countingTick);
  EXPECT_EQ(interrupts.getVector(TimerTickVector), &countingTick);
  interrupts.setVector(TimerTickVector, biosTick);
  EXPECT_EQ(interrupts.getVector(TimerTickVector), biosTick);
  interrupts.setVector(0x60, nullptr);
  EXPECT_NE(interrupts.getVector(0x60), nullptr) << "an empty vector still returns";

  // Null gives each vector back the machine's own handler, 1Bh's action included.
  const InterruptHandler hostBreak = interrupts.getVector(CtrlBreakVector);
  interrupts.setVector(CtrlBreakVector, &countingTick);
  interrupts.setVector(CtrlBreakVector, nullptr);
  EXPECT_EQ(interrupts.getVector(CtrlBreakVector), hostBreak);
  interrupts.setVector(TimerTickVector, &countingTick);
  interrupts.setVector(TimerTickVector, nullptr);
  EXPECT_EQ(interrupts.getVector(TimerTickVector), biosTick);
}

TEST(HostInterrupts, TickRunsTheChainAtTheTimerRate) {
  HostInterrupts interrupts;
  interrupts.setVector(TimerTickVector, &countingChain);
  previousTick = interrupts.getVector(TimerTickVector);
  interrupts.setVector(TimerTickVector, &countingTick);
  ownTicks = 0;
  chainedTicks = 0;
  interrupts.startTick();
  waitTicks(interrupts, 1);
  const auto first = SteadyClock::now();
  waitTicks(interrupts, 10);
  const auto elapsed = SteadyClock::now() - first;
  interrupts.stopTick();
  EXPECT_GE(ownTicks.load(), 11);
  EXPECT_EQ(chainedTicks.load(), ownTicks.load());
  // Ten periods are 549 ms; the tick may be late (a loaded machine), never
  // early. The rate itself: TickSchedule.WithNothingTypedTheTimersRate.
  EXPECT_GE(elapsed, 9 * TickPeriod);
}

TEST(HostInterrupts, TickNeverRunsWhileProgramCodeMasks) {
  HostInterrupts interrupts;
  interrupts.setVector(TimerTickVector, &checkingTick);
  overlaps = 0;
  handlerRuns = 0;
  interrupts.startTick();
  // Masked stretches until a few ticks have run between them: they delay
  // the tick, they do not lose it (the limit only ends a hang).
  const auto limit = SteadyClock::now() + milliseconds(30000);
  int runs = 0;
  while (runs < 5 && SteadyClock::now() < limit) {
    interrupts.disableInterrupts();
    programInsideCli = true;
    std::this_thread::sleep_for(milliseconds(3));  // ticks fall due in here
    programInsideCli = false;
    runs = handlerRuns;  // the handler's counter, read masked
    interrupts.enableInterrupts();
    std::this_thread::sleep_for(milliseconds(1));
  }
  interrupts.stopTick();
  interrupts.disableInterrupts();
  EXPECT_EQ(overlaps, 0);
  EXPECT_GE(handlerRuns, 5) << "masked stretches delay the tick, they do not lose it";
  interrupts.enableInterrupts();
}

TEST(HostInterrupts, CliIsNotCountedAndHandlersMaskFreely) {
  HostInterrupts interrupts;
  current = &interrupts;
  ownTicks = 0;
  interrupts.setVector(TimerTickVector, &tickThatMasks);
  interrupts.disableInterrupts();
  interrupts.disableInterrupts();  // a second CLI changes nothing
  interrupts.enableInterrupts();   // one STI unmasks
  interrupts.enableInterrupts();   // and a spare one is harmless
  interrupts.startTick();
  EXPECT_TRUE(eventually([] { return ownTicks.load() >= 3; }));
  interrupts.stopTick();
  current = nullptr;
}

TEST(HostInterrupts, StoppingWhileProgramCodeMasksDoesNotHang) {
  HostInterrupts interrupts;
  ownTicks = 0;
  previousTick = interrupts.getVector(TimerTickVector);
  interrupts.setVector(TimerTickVector, &countingTick);
  interrupts.startTick();
  interrupts.disableInterrupts();
  // Two periods: a tick has fallen due, however late this thread runs again.
  std::this_thread::sleep_for(2 * TickPeriod);
  EXPECT_EQ(ownTicks.load(), 0) << "no tick runs while program code masks";
  // A stop that waited for the mask would never return: the case would hang,
  // and the test's time limit end it. (Program code stops the tick itself,
  // on its own thread, as here.)
  interrupts.stopTick();
  interrupts.enableInterrupts();
  EXPECT_LE(ownTicks.load(), 1) << "at most the tick that waited runs, and none after the stop";
}

TEST(HostInterrupts, CtrlBreakRunsTheHostActionOrTheProgramsHandler) {
  std::atomic<int> hostActions{0};
  std::atomic<bool> onTickThread{false};
  const auto testThread = std::this_thread::get_id();
  HostInterrupts interrupts([&] {
    ++hostActions;
    onTickThread = std::this_thread::get_id() != testThread;
  });
  interrupts.startTick();
  interrupts.raiseCtrlBreak();
  ASSERT_TRUE(eventually([&] { return hostActions.load() == 1; }));
  EXPECT_TRUE(onTickThread.load()) << "handlers run on the tick thread only";

  const InterruptHandler saved = interrupts.getVector(CtrlBreakVector);
  interrupts.setVector(CtrlBreakVector, &swallowCtrlBreak);
  ownCtrlBreaks = 0;
  interrupts.raiseCtrlBreak();
  ASSERT_TRUE(eventually([] { return ownCtrlBreaks.load() == 1; }));
  EXPECT_EQ(hostActions.load(), 1) << "a program's own handler replaces the host's";
  interrupts.setVector(CtrlBreakVector, saved);
  interrupts.raiseCtrlBreak();
  EXPECT_TRUE(eventually([&] { return hostActions.load() == 2; }));
  interrupts.stopTick();
}

TEST(HostInterrupts, WaitReturnsOnTheNextTick) {
  HostInterrupts interrupts;
  CountingIdleHook idle;
  interrupts.setIdleHook(&idle);
  interrupts.startTick();
  for (int i = 0; i < 5; ++i) {
    const std::uint64_t before = interrupts.ticks();
    interrupts.waitForInterrupt();
    EXPECT_GT(interrupts.ticks(), before) << "wait " << i;
  }
  interrupts.stopTick();
  EXPECT_EQ(idle.calls, 5) << "the view flushes before every sleep";
}

TEST(HostInterrupts, WakeEndsTheWait) {
  // No tick: a wait ends at its bound, two periods, unless a wake ends it
  // first. A wait shorter than its bound was ended by the wake; one that a
  // loaded machine made as long proves nothing and the trial is repeated.
  HostInterrupts interrupts;
  const auto endedEarly = [&](bool wakeFirst) {
    return shownInTrials(1, 50, [&] {
      const auto start = SteadyClock::now();
      std::thread input;
      if (wakeFirst) {
        interrupts.wake();  // input that came while the program was busy
      } else {
        input = std::thread([&] {
          std::this_thread::sleep_for(milliseconds(10));  // into the wait
          interrupts.wake();
        });
      }
      interrupts.waitForInterrupt();
      const auto elapsed = SteadyClock::now() - start;
      if (input.joinable()) input.join();
      return elapsed < 2 * TickPeriod;
    });
  };
  EXPECT_TRUE(endedEarly(false)) << "the wait ran to its bound, woken while it waited";
  EXPECT_TRUE(endedEarly(true)) << "a wake before the wait did not end it at once";
}

TEST(HostInterrupts, WaitingDoesNotSpin) {
  HostInterrupts interrupts;
  interrupts.startTick();
  timespec cpuBefore{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuBefore);
  const auto start = SteadyClock::now();
  waitTicks(interrupts, 10);
  const auto wall = SteadyClock::now() - start;
  timespec cpuAfter{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuAfter);
  interrupts.stopTick();
  const double cpu_ms = static_cast<double>(cpuAfter.tv_sec - cpuBefore.tv_sec) * 1e3 +
                        static_cast<double>(cpuAfter.tv_nsec - cpuBefore.tv_nsec) / 1e6;
  const double wall_ms = std::chrono::duration<double, std::milli>(wall).count();
  // A spinning wait would use about all of the wall time.
  EXPECT_LT(cpu_ms, wall_ms * 0.05) << cpu_ms << " ms of CPU in " << wall_ms << " ms";
}

TEST(TickSchedule, TicksKeepTheTimersGridHoweverLateEachIsTaken) {
  const TickSchedule::TimePoint start{};
  TickSchedule schedule(start);
  EXPECT_FALSE(schedule.take(start + TickPeriod - std::chrono::microseconds(1)));
  EXPECT_TRUE(schedule.take(start + TickPeriod + milliseconds(3)));  // taken late
  EXPECT_EQ(schedule.due(), start + 2 * TickPeriod) << "the next keeps its place";
  EXPECT_FALSE(schedule.take(start + TickPeriod + milliseconds(4))) << "one tick a period";
  EXPECT_TRUE(schedule.take(start + 3 * TickPeriod));  // a period missed: taken now...
  EXPECT_TRUE(schedule.take(start + 3 * TickPeriod));  // ...and the next, still due
  EXPECT_EQ(schedule.due(), start + 4 * TickPeriod);
}

TEST(TickSchedule, WithNothingTypedTheTimersRate) {
  const TickSchedule::TimePoint start{};
  TickSchedule schedule(start);
  int ticks = 0;
  for (auto now = start; now < start + std::chrono::seconds(10); now += milliseconds(1)) {
    if (schedule.take(now)) ++ticks;
  }
  EXPECT_EQ(ticks, 182) << "18.2 a second";
}

TEST(TickSchedule, AKeyBringsTheNextTickForwardAndItsPeriodRestarts) {
  const TickSchedule::TimePoint start{};
  TickSchedule schedule(start);
  ASSERT_TRUE(schedule.take(start + TickPeriod));
  const auto key = start + TickPeriod + milliseconds(20);  // between two ticks
  schedule.bringForward(key);
  EXPECT_EQ(schedule.due(), key);
  EXPECT_TRUE(schedule.take(key)) << "the key's tick comes at once";
  // The ticks after it are a whole period apart: a quiet tick is never short.
  EXPECT_FALSE(schedule.take(key + TickPeriod - std::chrono::microseconds(1)));
  EXPECT_TRUE(schedule.take(key + TickPeriod));
  // A tick already due stays where it is.
  const auto late = key + 3 * TickPeriod;
  schedule.bringForward(late);
  EXPECT_EQ(schedule.due(), key + 2 * TickPeriod);
}

TEST(TickSchedule, AfterASuspendTheTicksGoOnFromNow) {
  const TickSchedule::TimePoint start{};
  TickSchedule schedule(start);
  const auto resumed = start + 50 * TickPeriod;
  EXPECT_TRUE(schedule.take(resumed));
  EXPECT_EQ(schedule.due(), resumed + TickPeriod) << "no catching up on lost ticks";
}

std::atomic<int> ticksOnTheTestThread{0};
std::atomic<int> ticksElsewhere{0};
std::thread::id testThread;
void placeRecordingTick() {
  ++(std::this_thread::get_id() == testThread ? ticksOnTheTestThread : ticksElsewhere);
}

TEST(HostInterrupts, AWaitingProgramTakesTheTicksABusyOneGetsThemAnyway) {
  HostInterrupts interrupts;
  testThread = std::this_thread::get_id();
  ticksOnTheTestThread = 0;
  ticksElsewhere = 0;
  interrupts.setVector(TimerTickVector, &placeRecordingTick);
  interrupts.startTick();
  // A loaded machine may wake the program too late for a tick now and then,
  // and the tick thread then takes it; but a waiting program takes ticks.
  const auto limit = SteadyClock::now() + milliseconds(30000);
  while (ticksOnTheTestThread.load() < 3 && SteadyClock::now() < limit) waitTicks(interrupts, 1);
  EXPECT_GE(ticksOnTheTestThread.load(), 3) << "the waiting program takes its ticks";
  ticksElsewhere = 0;
  // Busy (no HLT) until the tick thread has taken three.
  EXPECT_TRUE(eventually([] { return ticksElsewhere.load() >= 3; }, milliseconds(30000)))
      << "ticks go on while program code runs";
  interrupts.stopTick();
}

TEST(HostInterrupts, ATickWhileTheProgramWorksEndsItsNextWaitAtOnce) {
  // What that tick posted may have come just after program code last looked,
  // so the wait does not sleep on to the next tick.
  // A wait that slept on would take the next tick itself, on this thread.
  HostInterrupts interrupts;
  testThread = std::this_thread::get_id();
  interrupts.setVector(TimerTickVector, &placeRecordingTick);
  interrupts.startTick();
  waitTicks(interrupts, 1);
  const std::uint64_t first = interrupts.ticks();
  // Working (no HLT) until the tick thread has taken two.
  ASSERT_TRUE(eventually([&] { return interrupts.ticks() >= first + 2; }, milliseconds(30000)));
  const int taken = ticksOnTheTestThread.load();
  interrupts.waitForInterrupt();
  EXPECT_EQ(ticksOnTheTestThread.load(), taken) << "the wait slept until the next tick";
  interrupts.stopTick();
}

TEST(HostInterrupts, EachKeyThatArrivesGetsATickOfItsOwnAtOnce) {
  // Each key comes just after a tick, when the timer's next is a period
  // away: its own tick in less than half a period is the key's. A key that a
  // loaded machine served late is not counted; without the key's tick none
  // would be quick. (Where the tick goes: TickSchedule's cases.)
  HostInterrupts interrupts;
  interrupts.startTick();
  waitTicks(interrupts, 1);
  constexpr int Keys = 20;
  std::atomic<bool> done{false};
  std::atomic<int> quick{0};
  std::atomic<int> keys{0};
  const std::uint64_t before = interrupts.ticks();
  std::thread input([&] {
    for (int i = 0; i < 20 * Keys && quick.load() < Keys; ++i) {
      const std::uint64_t seen = interrupts.ticks();
      const auto pressed = SteadyClock::now();
      interrupts.keyArrived();
      ++keys;
      while (interrupts.ticks() == seen) std::this_thread::sleep_for(milliseconds(1));
      if (SteadyClock::now() - pressed < TickPeriod / 2) ++quick;
    }
    done = true;
    interrupts.wake();
  });
  while (!done.load()) interrupts.waitForInterrupt();
  input.join();
  interrupts.stopTick();
  EXPECT_EQ(quick.load(), Keys) << "of " << keys.load() << " keys";
  EXPECT_GE(interrupts.ticks() - before, static_cast<std::uint64_t>(keys.load()));
}

TEST(HostClock, TimeOfDayInHundredthsAndMonotonic) {
  HostClock clock;
  auto asMs = [](TimeOfDay t) { return std::uint64_t{t.seconds} * 1000 + t.milliseconds; };
  TimeOfDay previous = clock.timeOfDay();
  bool sawMilliseconds = false;
  for (int i = 0; i < 40; ++i) {
    std::this_thread::sleep_for(milliseconds(3));
    const TimeOfDay now = clock.timeOfDay();
    EXPECT_LT(now.seconds, 86400u);
    EXPECT_LT(now.milliseconds, 1000);
    EXPECT_EQ(now.milliseconds % 10, 0) << "DOS gives hundredths";
    if (now.milliseconds != 0) sawMilliseconds = true;
    if (now.seconds != 0 || previous.seconds < 86399) {  // not across midnight
      EXPECT_GE(asMs(now), asMs(previous));
    }
    previous = now;
  }
  EXPECT_TRUE(sawMilliseconds);

  const std::time_t host = std::time(nullptr);
  std::tm local{};
  localtime_r(&host, &local);
  const auto expected =
      static_cast<std::uint32_t>(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
  const std::uint32_t got = clock.timeOfDay().seconds;
  EXPECT_LE((got + 86400 - expected) % 86400, 2u) << "local time of day";
}

TEST(HostClock, PauseSleepsAfterTheViewFlushes) {
  HostClock clock;
  CountingIdleHook idle;
  clock.setIdleHook(&idle);
  const auto start = SteadyClock::now();
  clock.pauseMilliseconds(30);
  EXPECT_GE(SteadyClock::now() - start, milliseconds(30));
  EXPECT_EQ(idle.calls, 1);
}

}  // namespace
}  // namespace platform::host::pc
